// Frames built with the protocol's builders decode back to the values they were built from,
// through the stream decoder (module frames) and the command reader (host commands): random
// values over the whole field ranges, every frame kind of every model, bytes between frames
// that are no frame, the stream cut into blocks at random places. One fixed seed, so a
// failure repeats; the trace names the iteration.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "protocol/commandreader.h"
#include "protocol/frames.h"
#include "protocol/modelprofile.h"
#include "protocol/streamdecoder.h"
#include "protocol/wire.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr ModuleModel kModels[] = {ModuleModel::kKq10, ModuleModel::kKq620, ModuleModel::kKq630};

// One decoded frame: its kind and its values as the sink got them (angles and quaternion
// components as floats, everything else as integers).
struct Decoded {
  std::string kind;
  std::vector<double> values;
  bool operator==(const Decoded&) const = default;
};

template <typename... T>
std::vector<double> Values(T... v) {
  return {static_cast<double>(v)...};
}

void PrintTo(const Decoded& d, std::ostream* os) {
  *os << d.kind;
  for (const double v : d.values) *os << ' ' << v;
}

class ValueSink : public FrameByFrameSink {
 public:
  std::vector<Decoded> frames;

  void OnFrame(const FrameReport& f, const LiveData& d) override {
    const std::span<const uint16_t> values(f.fields.data(), f.count);
    switch (f.kind) {
      case FrameReport::kKq10Euler:
      case FrameReport::kEuler:
        Add(f.kind == FrameReport::kKq10Euler ? "euler kq10" : "euler",
            Values(d.roll, d.pitch, d.yaw));
        break;
      case FrameReport::kAcc:
      case FrameReport::kGyr:
      case FrameReport::kMag: {
        const int16_t* v = SensorTriple(d, f.Group());
        Add(f.kind == FrameReport::kAcc ? "acc" : f.kind == FrameReport::kGyr ? "gyr" : "mag",
            Values(v[0], v[1], v[2]));
        break;
      }
      case FrameReport::kQuat:
        Add("quat", Values(d.quat[0], d.quat[1], d.quat[2], d.quat[3]));
        break;
      case FrameReport::kStatus:
        Add("status", {values.begin(), values.end()});
        break;
      case FrameReport::kRanges:
        Add("ranges", {values.begin(), values.end()});
        break;
      case FrameReport::kPid:
        Add("pid", {values.begin(), values.end()});
        break;
    }
  }

 private:
  void Add(const char* kind, std::vector<double> values) {
    frames.push_back({kind, std::move(values)});
  }
};

class Random {
 public:
  explicit Random(uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  int16_t Signed() { return static_cast<int16_t>(Int(-32768, 32767)); }
  uint16_t Unsigned() { return static_cast<uint16_t>(Int(0, 65535)); }
  uint8_t ByteOtherThan(uint8_t head) {
    const auto b = static_cast<uint8_t>(Int(0, 254));
    return b >= head ? static_cast<uint8_t>(b + 1) : b;
  }

 private:
  std::mt19937 rng_;
};

// A stream of frames of one model with what the decoder must make of each.
struct Stream {
  Bytes bytes;
  std::vector<Decoded> expect;
  std::vector<std::size_t> ends;   // index one past each frame's last byte
  std::vector<ChartGroup> groups;  // the chart group each frame gives a sample to
};

void AddFrame(Stream& s, const Bytes& frame, Decoded expect, ChartGroup group) {
  s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
  s.expect.push_back(std::move(expect));
  s.ends.push_back(s.bytes.size());
  s.groups.push_back(group);
}

// One random frame of a kind the model sends, with the values the host shows of it.
void AddRandomFrame(Stream& s, ModuleModel model, Random& r) {
  if (model == ModuleModel::kKq10) {
    const int16_t yaw = r.Signed(), roll = r.Signed(), pitch = r.Signed();
    const Kq10Frame f = BuildKq10Frame(yaw, roll, pitch);
    AddFrame(s, Bytes(f.begin(), f.end()),
             {"euler kq10", Values(AngleFromRaw(roll), AngleFromRaw(pitch), AngleFromRaw(yaw))},
             kGroupEuler);
    return;
  }
  switch (r.Int(0, 7)) {
    case 0: {
      const int16_t roll = r.Signed(), pitch = r.Signed(), yaw = r.Signed();
      AddFrame(s, BuildEulerFrame(roll, pitch, yaw),
               {"euler", Values(AngleFromRaw(roll), AngleFromRaw(pitch), AngleFromRaw(yaw))},
               kGroupEuler);
      return;
    }
    case 1:
    case 2:
    case 3: {
      static constexpr struct {
        uint8_t type;
        const char* kind;
        ChartGroup group;
      } kTriples[] = {{wire::FT_ACC, "acc", kGroupAcc},
                      {wire::FT_GYR, "gyr", kGroupGyr},
                      {wire::FT_MAG, "mag", kGroupMag}};
      const auto& t = kTriples[r.Int(0, 2)];
      const int16_t x = r.Signed(), y = r.Signed(), z = r.Signed();
      AddFrame(s, BuildTripleFrame(t.type, x, y, z), {t.kind, Values(x, y, z)}, t.group);
      return;
    }
    case 4: {
      int16_t q[4];
      for (int16_t& v : q) v = r.Signed();
      AddFrame(s, BuildQuatFrame(q[0], q[1], q[2], q[3]),
               {"quat",
                Values(QuatFromRaw(q[0]), QuatFromRaw(q[1]), QuatFromRaw(q[2]), QuatFromRaw(q[3]))},
               kGroupNone);
      return;
    }
    case 5:
    case 6: {
      // Status and range frames may carry more values than the model shows: the host shows
      // the first ones.
      const bool status = r.Int(0, 1) == 0;
      const ModelProfile& profile = *ProfileOf(model);
      const std::size_t shown = status ? profile.statusValueCount : profile.rangeValueCount;
      std::vector<uint16_t> values(
          static_cast<std::size_t>(r.Int(static_cast<int>(shown), status ? 4 : 3)));
      for (uint16_t& v : values) v = r.Unsigned();
      Decoded d{status ? "status" : "ranges",
                {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(shown)}};
      AddFrame(s, status ? BuildStatusFrame(values) : BuildRangeFrame(values), d, kGroupNone);
      return;
    }
    default: {
      PidGains g;
      for (uint16_t& v : g) v = r.Unsigned();
      AddFrame(s, BuildPidFrame(g), {"pid", {g.begin(), g.end()}}, kGroupNone);
      return;
    }
  }
}

// Frames with up to three bytes between them that start none (any byte but the head).
Stream RandomStream(ModuleModel model, Random& r) {
  const uint8_t head = model == ModuleModel::kKq10 ? wire::kKq10Head : wire::kHead;
  Stream s;
  for (int n = r.Int(1, 24); n > 0; --n) {
    for (int gap = r.Int(0, 3); gap > 0; --gap) s.bytes.push_back(r.ByteOtherThan(head));
    AddRandomFrame(s, model, r);
  }
  return s;
}

// Block boundaries: none, every byte, or a random number of random cuts.
std::vector<std::size_t> RandomCuts(std::size_t size, Random& r) {
  std::vector<std::size_t> cuts;
  const int how = r.Int(0, 9);
  if (how == 0) return {size};
  for (std::size_t i = 1; i <= size; ++i) {
    if (i == size || how == 1 || r.Int(0, 40) == 0) cuts.push_back(i);
  }
  return cuts;
}

TEST(RoundTrip, BuiltFramesDecodeToTheirValues) {
  Random r(20240501);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const ModuleModel model = kModels[r.Int(0, 2)];
    const Stream s = RandomStream(model, r);
    ValueSink sink;
    StreamDecoder decoder(sink);
    std::size_t start = 0, frame = 0;
    for (const std::size_t cut : RandomCuts(s.bytes.size(), r)) {
      const auto selected = static_cast<ChartGroup>(r.Int(0, 4));
      // The chart gets the selected group when a frame of it ends in this block.
      ChartGroup expect = kGroupNone;
      for (; frame < s.ends.size() && s.ends[frame] <= cut; ++frame) {
        if (s.groups[frame] == selected) expect = selected;
      }
      ASSERT_EQ(decoder.DecodeIncoming(s.bytes.data() + start, cut - start, model, selected),
                expect);
      start = cut;
    }
    ASSERT_EQ(sink.frames, s.expect);
    EXPECT_EQ(decoder.counters.framesAccepted, s.expect.size());
    EXPECT_EQ(decoder.counters.sumFailures + decoder.counters.tailFailures +
                  decoder.counters.shortFrames + decoder.counters.unknownTypes,
              0u);
    EXPECT_EQ(decoder.rxByteTotal, static_cast<int32_t>(s.bytes.size()));
  }
}

// ---- Host commands through the module's reader ----

std::string Describe(const HostCommand& c) {
  std::string s = c.kind == HostCommand::Kind::kCommand   ? "cmd "
                  : c.kind == HostCommand::Kind::kPidRead ? "pidread "
                                                          : "pidwrite ";
  s.append(std::to_string(c.code));
  if (c.kind == HostCommand::Kind::kPidWrite) {
    for (const uint16_t g : c.gains) s.append(" " + std::to_string(g));
  }
  return s;
}

// Any code a command of the model can carry: not the PID read code (A5 02 is the PID read
// request), and for KQ10 not A5 (there A5 A5 starts a PID write frame or is a second head).
uint8_t RandomCode(ModuleModel model, Random& r) {
  for (;;) {
    const auto code = static_cast<uint8_t>(r.Int(0, 255));
    if (code == wire::kPidRequestCode) continue;
    if (model == ModuleModel::kKq10 && code == wire::kCommandHead) continue;
    return code;
  }
}

TEST(RoundTrip, BuiltCommandsReadBackAsSent) {
  Random r(20240502);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const ModuleModel model = kModels[r.Int(0, 2)];
    Bytes bytes;
    std::vector<std::string> expect;
    uint64_t noise = 0;
    for (int n = r.Int(1, 24); n > 0; --n) {
      for (int gap = r.Int(0, 3); gap > 0; --gap, ++noise) {
        bytes.push_back(r.ByteOtherThan(wire::kCommandHead));
      }
      HostCommand c;
      switch (r.Int(0, 3)) {
        case 0:
        case 1: {
          c.code = RandomCode(model, r);
          if (model == ModuleModel::kKq10) {
            const auto cmd = BuildKq10Command(c.code);
            bytes.insert(bytes.end(), cmd.begin(), cmd.end());
          } else {
            const auto cmd = BuildCommand(c.code);
            bytes.insert(bytes.end(), cmd.begin(), cmd.end());
          }
          break;
        }
        case 2:
          c.kind = HostCommand::Kind::kPidRead;
          c.code = wire::kPidRequestCode;
          bytes.insert(bytes.end(), kPidReadRequest.begin(), kPidReadRequest.end());
          break;
        default: {
          c.kind = HostCommand::Kind::kPidWrite;
          c.code = wire::FT_PID;
          for (uint16_t& g : c.gains) g = r.Unsigned();
          const PidWriteFrame f = BuildPidWriteFrame(c.gains);
          bytes.insert(bytes.end(), f.begin(), f.end());
          break;
        }
      }
      expect.push_back(Describe(c));
    }
    CommandReader reader(model);
    std::vector<std::string> got;
    for (const uint8_t b : bytes) {
      if (const auto c = reader.Feed(b)) got.push_back(Describe(*c));
    }
    ASSERT_EQ(got, expect);
    EXPECT_EQ(reader.dropped(), noise);
  }
}

}  // namespace
}  // namespace kq
