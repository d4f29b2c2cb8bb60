/*
 * Generates a reproducible random stream of frames, predicts which of them the relay loses, and
 * checks the real output against that prediction. MakeMixedStream records for each frame where it
 * lies in the stream and whether it should come back. ModelDrops replays those offsets on a clock
 * of byte times and marks the frames that were overwritten before the loop was free. CheckRelayed
 * then matches the output to the stream type by type, accepting a gap only where the caller's drop
 * list allows one.
 */
#include "relay_stream.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <random>

#include "protocol/wire.h"

namespace kqfw {
namespace {

using namespace kq::wire;

// ModelDrops uses the position in this table as the priority, so the order must stay that of
// CHeck.
constexpr uint8_t kRelayedTypes[] = {FT_ACC, FT_GYR, FT_EULER, FT_QUAT};

// Valid for relayed types only; callers pick the type from the table or test it with IsRelayedType
// first.
int FixedLength(uint8_t type) { return type == FT_QUAT ? 8 : 6; }

bool IsRelayedType(uint8_t type) {
  for (uint8_t t : kRelayedTypes) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace

// The same seed gives the same stream with one standard library, but uniform_int_distribution may
// map the generator's values differently in another.
Stream MakeMixedStream(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto random_bytes = [&](int n) {
    Bytes b;
    for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(uniform(0, 255)));
    return b;
  };
  Stream s;
  auto add = [&](uint8_t type, Bytes frame, bool relayed, bool writes) {
    StreamFrame f;
    f.type = type;
    // Data begins after two head bytes, the type and the length. The offset must be taken before
    // the frame is appended.
    f.data_start = s.bytes.size() + 4;
    s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    f.end = s.bytes.size();
    f.bytes = std::move(frame);
    f.relayed = relayed;
    f.writes_buffer = writes;
    s.frames.push_back(std::move(f));
  };
  int made = 0;
  uint8_t burst_type = 0;
  while (made < count) {
    const int roll = uniform(0, 99);
    ++made;
    // A pending burst overrides the roll, so the next entry is a valid frame of the same type.
    // Such back-to-back frames are what make "latest wins" losses likely.
    if (burst_type != 0 || roll < 56) {  // a valid frame of a relayed type
      const uint8_t type = burst_type != 0 ? burst_type : kRelayedTypes[uniform(0, 3)];
      add(type, Frame(type, random_bytes(FixedLength(type))), true, true);
      burst_type = uniform(0, 99) < 20 ? type : 0;  // one more of the same type next
    } else if (roll < 64) {                         // relayed type, wrong sum
      const uint8_t type = kRelayedTypes[uniform(0, 3)];
      // A frame with a wrong sum is not relayed but still writes the type's buffer, so it can
      // displace a good frame that is waiting there.
      add(type, BadSum(Frame(type, random_bytes(FixedLength(type)))), false, true);
    } else if (roll < 67) {  // relayed type, too long for its buffer: counted, dropped
      const uint8_t type = kRelayedTypes[uniform(0, 3)];
      add(type, Frame(type, random_bytes(uniform(FixedLength(type) + 1, 24))), false, false);
    } else if (roll < 74) {
      add(FT_MAG, Frame(FT_MAG, random_bytes(6)), false, false);
    } else if (roll < 78) {
      add(FT_STATUS, Frame(FT_STATUS, random_bytes(8)), false, false);
    } else if (roll < 82) {
      add(FT_RANGE, Frame(FT_RANGE, random_bytes(6)), false, false);
    } else if (roll < 85) {
      add(FT_PID, Frame(FT_PID, random_bytes(18)), false, false);
    } else if (roll < 90) {  // a type nobody knows
      uint8_t type = 0;
      do {
        // 0x5A is excluded as a type because tests elsewhere treat a third head byte as the type,
        // which makes the following byte a length.
        type = static_cast<uint8_t>(uniform(0, 255));
      } while (IsRelayedType(type) || type == kHead);
      add(type, Frame(type, random_bytes(uniform(0, 12))), false, false);
    } else {  // stray bytes between frames: never a lone 0x5A
      // Stray bytes are not a frame, so the count is taken back and the stream still ends with
      // exactly `count` frames.
      --made;
      if (uniform(0, 1) == 0) {
        // The 00 after the 5A matters: a lone 5A directly before a frame would pair with its first
        // head byte and shift the frame by one.
        s.bytes.push_back(0x5A);
        s.bytes.push_back(0x00);
      } else {
        for (int k = uniform(1, 3); k > 0; --k) {
          uint8_t b = 0;
          do {
            b = static_cast<uint8_t>(uniform(0, 255));
          } while (b == kHead);
          s.bytes.push_back(b);
        }
      }
    }
  }
  return s;
}

// Example with lag 0: an 11-byte EULER frame at offset 0 is complete at t = 11 and is taken at
// once. With send_cost 1 the loop is busy until t = 22, with send_cost 2 until t = 33. A second
// EULER frame completed in that time waits, and is lost if a third starts writing data before the
// loop is free.
std::vector<bool> ModelDrops(const Stream& stream, size_t lag, size_t send_cost) {
  constexpr int kTypes = 4;  // in CHeck's priority order
  auto slot = [](uint8_t type) {
    for (int k = 0; k < kTypes; ++k) {
      if (kRelayedTypes[k] == type) return k;
    }
    return -1;
  };
  // Byte p of the stream has arrived at time p + 1 (in byte times).
  std::map<size_t, size_t> ends;         // stream offset just past a frame -> frame
  std::map<size_t, size_t> data_starts;  // offset of a buffer writer's first data byte
  for (size_t f = 0; f < stream.frames.size(); ++f) {
    const StreamFrame& fr = stream.frames[f];
    if (!fr.writes_buffer) continue;
    ends[fr.end] = f;
    data_starts[fr.data_start] = f;
  }
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t pending[kTypes] = {kNone, kNone, kNone, kNone};  // flagged frame of each type
  std::vector<size_t> ready_at(stream.frames.size(), 0);
  std::vector<bool> mixed(stream.frames.size(), false);
  std::vector<bool> sent(stream.frames.size(), false);
  size_t free_at = 0;  // the loop is sending until then
  for (size_t t = 1;; ++t) {
    const size_t p = t - 1;
    if (p < stream.bytes.size()) {
      if (auto w = data_starts.find(p); w != data_starts.end()) {
        const size_t& old = pending[slot(stream.frames[w->second].type)];
        // The mark is set at the first data byte, not at the frame's end, because from then on the
        // buffer holds parts of two frames. A frame already taken is no longer pending and is not
        // affected.
        if (old != kNone) mixed[old] = true;  // the newer frame writes over it
      }
      if (auto e = ends.find(p + 1); e != ends.end()) {
        pending[slot(stream.frames[e->second].type)] = e->second;  // latest wins
        ready_at[e->second] = t;
      }
    } else if (t >= free_at && std::all_of(std::begin(pending), std::end(pending),
                                           [&](size_t f) { return f == kNone; })) {
      break;
    }
    // The arrival at time t is handled before the loop takes anything. Frames with a bad sum or
    // mixed data cost no sending time, so several can be taken within one t; a sent frame moves
    // free_at on and ends this loop.
    while (t >= free_at) {
      int take = -1;
      for (int k = 0; k < kTypes && take < 0; ++k) {
        if (pending[k] != kNone && ready_at[pending[k]] + lag <= t) take = k;
      }
      if (take < 0) break;
      const size_t f = pending[take];
      pending[take] = kNone;
      if (stream.frames[f].relayed && !mixed[f]) {
        sent[f] = true;
        free_at = t + stream.frames[f].bytes.size() * send_cost;
      }
    }
  }
  std::vector<bool> drops(stream.frames.size(), false);
  for (size_t f = 0; f < stream.frames.size(); ++f) {
    drops[f] = stream.frames[f].relayed && !sent[f];
  }
  return drops;
}

// Only the order within a type is checked, since priority may legitimately reorder frames of
// different types. Any mismatch returns early with `ok` still false and the reason in `error`.
StreamCheck CheckRelayed(const Stream& stream, const Bytes& output,
                         const std::vector<bool>& may_drop) {
  StreamCheck r;
  // The output, cut into frames.
  std::map<uint8_t, std::vector<Bytes>> out_by_type;
  for (size_t pos = 0; pos < output.size();) {
    // Five bytes is the shortest possible frame, so the length byte can be read safely before the
    // full size is checked.
    if (output.size() - pos < 5 || output[pos] != kHead || output[pos + 1] != kHead) {
      r.error = "output is not a sequence of 0x5A frames at offset " + std::to_string(pos);
      return r;
    }
    const uint8_t type = output[pos + 2];
    const size_t n = output[pos + 3];
    if (!IsRelayedType(type) || n != static_cast<size_t>(FixedLength(type)) ||
        output.size() - pos < n + 5) {
      r.error = "bad frame in the output at offset " + std::to_string(pos);
      return r;
    }
    Bytes f(output.begin() + static_cast<long>(pos),
            output.begin() + static_cast<long>(pos + n + 5));
    if (Sum8(f.data(), static_cast<int>(n + 4)) != f.back()) {
      r.error = "output frame with a wrong sum at offset " + std::to_string(pos);
      return r;
    }
    out_by_type[type].push_back(std::move(f));
    pos += n + 5;
  }

  for (uint8_t type : kRelayedTypes) {
    const std::vector<Bytes>& out = out_by_type[type];
    size_t o = 0;
    for (size_t k = 0; k < stream.frames.size(); ++k) {
      const StreamFrame& f = stream.frames[k];
      if (f.type != type || !f.relayed) continue;
      ++r.expected;
      // Both lists are walked in order. For input A, B, C and output A, C, frame A matches, B must
      // be allowed by may_drop, and C matches: 3 expected, 2 relayed, 1 dropped.
      if (o < out.size() && out[o] == f.bytes) {
        ++r.relayed;
        ++o;
        continue;
      }
      if (!may_drop[k]) {
        r.error = "frame " + ToHex(f.bytes) + " ending at stream offset " + std::to_string(f.end) +
                  " did not come back";
        return r;
      }
      ++r.dropped;
    }
    // Output left over after the walk matched no remaining input frame, so it was duplicated,
    // altered or out of order.
    if (o != out.size()) {
      r.error = "frame " + ToHex(out[o]) + " came out that was not sent in (or out of order)";
      return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace kqfw
