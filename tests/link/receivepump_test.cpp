#include "link/receivepump.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <string>
#include <vector>

#include "faketimer.h"
#include "link/bytesource.h"
#include "link/drainrule.h"

namespace kq {
namespace {

// Bytes queued at a time; kFails: the device fails then (reads fail from there on).
struct Arrival {
  int64_t ms;
  int bytes;
};
constexpr int kFails = -1;

// How the source tells of bytes.
enum class Tells {
  kOnceUntilWatched,  // as the serial port: once, then not until the reader watches again
  kEveryArrival,      // of each arrival, whether the reader is busy or not
};

// What the event loop hands the pump, on fake time: notifications come at the loop's next
// turn, the pump's timer fires on the clock. The trace notes, each at the clock's reading,
// "d<n>" a decoder call of n bytes, "t<ms>" the pump's timer started, "w" the source asked to
// watch, "lost" the session told of a failed read, "tick" other work of the event loop.
class PumpRig {
 public:
  struct Source : ByteSource {
    explicit Source(PumpRig& rig) : rig_(rig) {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    qint64 BytesAvailable() const override { return full ? kDriverQueue : queued; }
    qint64 Read(char*, qint64 maxSize) override {
      if (failed) return -1;
      if (full) return std::min(kDriverQueue, maxSize);  // the sender fills it at once
      const qint64 n = std::min(queued, maxSize);
      queued -= n;
      return n;
    }
    void WatchForData() override {
      rig_.Note("w");
      watched = true;
      if (queued > 0) Tell();
    }
    void Tell() {
      watched = false;
      rig_.notify_.Start(0);
    }
    int LineRate() const override { return lineRate; }
    static constexpr qint64 kDriverQueue = 4096;
    PumpRig& rig_;
    int lineRate = 0;  // no line, as a broker's stream
    qint64 queued = 0;
    bool watched = true;  // an open port watches until it has told of a byte
    bool failed = false;
    bool full = false;  // a sender that keeps the queue full
  };

  struct TracedTimer : Timer {
    TracedTimer(PumpRig& rig, test::FakeTimer& timer) : rig_(rig), timer_(timer) {
      timer_.OnTimeout([this] { Timeout(); });
    }
    void Start(int64_t ms) override {
      rig_.Note("t" + std::to_string(ms));
      timer_.Start(ms);
    }
    void Stop() override { timer_.Stop(); }
    bool active() const override { return timer_.active(); }
    PumpRig& rig_;
    test::FakeTimer& timer_;
  };

  explicit PumpRig(Tells tells) : tells_(tells) {
    time.clock.ms = 0;
    notify_.OnTimeout([this] { emit source.readyRead(); });
  }

  void Arrive(const Arrival& a) {
    // Bytes that come at the time a drain is due are there for it.
    time.AdvanceTo(a.ms - 1);
    time.clock.ms = std::max(time.clock.ms, a.ms);
    if (a.bytes == kFails) {
      source.failed = true;
    } else {
      source.queued += a.bytes;
    }
    if (tells_ == Tells::kEveryArrival || source.watched) source.Tell();
  }
  void Note(const std::string& what) {
    trace += (trace.empty() ? "" : " ") + std::to_string(time.clock.ms) + ":" + what;
  }

  test::FakeTime time;
  std::string trace;
  Source source{*this};
  bool open = true;

 private:
  Tells tells_;
  test::FakeTimer& notify_ = time.NewTimer();
};

struct PumpCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::string trace;  // until 20 ms after the last arrival
  Tells tells = Tells::kOnceUntilWatched;
  int lineRate = 0;
};

// A stream of `bytes` each millisecond from `from` to `to`.
std::vector<Arrival> Stream(int64_t from, int64_t to, int bytes) {
  std::vector<Arrival> out;
  for (int64_t ms = from; ms <= to; ++ms) out.push_back({ms, bytes});
  return out;
}

std::string RunPump(PumpRig& rig, const std::vector<Arrival>& arrivals, int64_t until,
                    ReceivePump::DecodeFn extra = {}) {
  ReceivePump pump(
      ReceivePump::Link{rig.source, [&] { return rig.open; }, [&] { rig.Note("lost"); }},
      [&](const uint8_t*, std::size_t n) {
        rig.Note("d" + std::to_string(n));
        if (extra) extra(nullptr, n);
      },
      rig.time.clock, std::make_unique<PumpRig::TracedTimer>(rig, rig.time.NewTimer()));
  for (const Arrival& a : arrivals) rig.Arrive(a);
  rig.time.AdvanceTo(until);
  return rig.trace;
}

TEST(ReceivePump, DrainsBlocksAndWakeUpsForArrivalPatterns) {
  const PumpCase cases[] = {
      {"bytes after a quiet spell are taken at once; a look by time that finds none watches",
       {{10, 11}},
       "10:d11 10:t4 14:w"},
      {"every queued byte in chunks, one decoder call per chunk",
       {{0, 25000}},
       "0:d10241 0:d10241 0:d4518 0:t4 4:w"},
      {"a stream that keeps its line busy (921,600 baud flat out) is taken once a window frame",
       Stream(0, 47, 92), "0:d92 0:t4 4:d368 4:t16 20:d1472 20:t16 36:d1472 36:t16 52:d1012 52:t16",
       Tells::kOnceUntilWatched, 921'600},
      {"a stream over half its line's rate has no gaps to keep either", Stream(0, 47, 47),
       "0:d47 0:t4 4:d188 4:t16 20:d752 20:t16 36:d752 36:t16 52:d517 52:t4 56:w",
       Tells::kOnceUntilWatched, 921'600},
      {"one under half its line's rate is looked at as a stream without a line", Stream(0, 47, 46),
       "0:d46 0:t4 4:d184 4:t12 16:d552 16:t4 20:d184 20:t12 32:d552 32:t4 36:d184 36:t12 "
       "48:d506 48:t4 52:w",
       Tells::kOnceUntilWatched, 921'600},
      {"a module's samples on a fast line are taken as each comes",
       {{0, 55}, {5, 55}, {10, 55}, {15, 55}},
       "0:d55 0:t4 4:w 5:d55 5:w 10:d55 10:w 15:d55 15:w",
       Tells::kOnceUntilWatched,
       921'600},
      {"a flowing stream without a line is taken twice a window frame: the look, the rest",
       Stream(0, 35, 92),
       "0:d92 0:t4 4:d368 4:t12 16:d1104 16:t4 20:d368 20:t12 32:d1104 32:t4 36:d276 36:t12 48:w"},
      {"a source that tells of every arrival wakes no drain more", Stream(0, 35, 92),
       "0:d92 0:t4 4:d368 4:t12 16:d1104 16:t4 20:d368 20:t12 32:d1104 32:t4 36:d276 36:t12 48:w",
       Tells::kEveryArrival},
      {"a stream that would fill half the driver's queue within the gap is taken sooner",
       Stream(0, 9, 1024),
       "0:d1024 0:t4 4:d4096 4:t2 6:d2048 6:t2 8:d2048 8:t2 10:d1024 10:t4 14:w"},
      {"samples further apart than the gap are taken as each comes, not by time",
       {{0, 11}, {5, 11}, {10, 11}, {15, 11}},
       "0:d11 0:t4 4:w 5:d11 5:w 10:d11 10:w 15:d11 15:w"},
      {"bursts closer than the gap are taken by time again",
       {{0, 11}, {5, 11}, {7, 11}, {9, 11}, {11, 11}, {13, 11}},
       "0:d11 0:t4 4:w 5:d11 5:w 7:t2 9:d22 9:t4 13:d22 13:t12 25:w"},
      // The look comes 1 ms later in the samples' period each cycle: it finds a gap within five.
      {"samples a look found flowing are taken one by one again once a look finds none",
       [] {
         std::vector<Arrival> a{{0, 11}, {2, 11}};
         for (int64_t ms = 5; ms <= 100; ms += 5) a.push_back({ms, 11});
         return a;
       }(),
       "0:d11 0:t4 4:d11 4:t12 16:d33 16:t4 20:d11 20:t12 32:d22 32:t4 36:d11 36:t12 48:d22 "
       "48:t4 52:d11 52:t12 64:d22 64:t4 68:d11 68:t12 80:d33 80:t4 84:w 85:d11 85:w 90:d11 "
       "90:w 95:d11 95:w 100:d11 100:w"},
      {"a look by time that finds none does not delay the next bytes",
       {{0, 11}, {6, 11}},
       "0:d11 0:t4 4:w 6:d11 6:w"},
      {"a failed read tells the session and arms nothing",
       {{0, 11}, {6, kFails}},
       "0:d11 0:t4 4:w 6:lost"},
  };
  for (const PumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    PumpRig rig(c.tells);
    rig.source.lineRate = c.lineRate;
    EXPECT_EQ(RunPump(rig, c.arrivals, c.arrivals.back().ms + 20), c.trace);
  }
}

// A sender that keeps the driver's queue full, a decoder that takes a millisecond a chunk:
// each drain ends at its budget, and the event loop's other work (a tick every 2 ms) runs
// between two drains, never more than the budget late.
TEST(ReceivePump, ASenderThatKeepsTheQueueFullLeavesTheEventLoopItsTurn) {
  PumpRig rig(Tells::kOnceUntilWatched);
  rig.source.full = true;
  test::FakeTimer& tick = rig.time.NewTimer();
  tick.OnTimeout([&] {
    rig.Note("tick");
    tick.Start(2);
  });
  tick.Start(2);
  EXPECT_EQ(RunPump(rig, {{0, 0}}, 7, [&](const uint8_t*, std::size_t) { rig.time.clock.ms += 1; }),
            "0:d4096 1:d4096 2:d4096 3:d4096 4:t0 4:tick 4:d4096 5:d4096 6:d4096 7:d4096 8:t0 "
            "8:tick");
}

// The session ends inside the decoder (a close from a box's event loop): nothing more is read,
// and neither the timer nor the watch is armed.
TEST(ReceivePump, ASessionEndedInsideTheDecoderIsReadNoMore) {
  PumpRig rig(Tells::kOnceUntilWatched);
  EXPECT_EQ(RunPump(rig, {{0, 25000}}, 20, [&](const uint8_t*, std::size_t) { rig.open = false; }),
            "0:d10241");
}

// The wait after a drain that took bytes, for the rate it saw since the last one that did, to
// the nanosecond (a fast stream drains well within a millisecond), and for the drain's budget.
TEST(DrainRule, TheWaitFollowsTheRateAndTheBudget) {
  constexpr int64_t kUs = 1000, kMs = 1000 * kUs;
  const struct {
    int64_t sinceNs;  // from the last drain that took bytes to this one's end
    int64_t ranNs;    // how long this drain ran
    int64_t taken;
    int64_t waitMs;
  } cases[] = {
      {4 * kMs, 10 * kUs, 368, 12},  // 921,600 baud: the rest of the cycle
      {3 * kMs, 10 * kUs, 1536, 4},  // a rate that fills half the queue in 4 ms
      {3 * kMs, 10 * kUs, 1537, 3},  // a little faster: sooner
      {4 * kMs, 10 * kUs, 4096, 2},
      {500 * kUs, 10 * kUs, 2048, 0},  // half the queue in half a millisecond: at once
      {1 * kMs, 10 * kUs, 3000, 0},
      {6 * kMs, 3999 * kUs, 100, 12},  // within the budget
      {6 * kMs, 4 * kMs, 100, 0},      // the budget spent: at the loop's next turn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sinceNs << " ns, " << c.taken << " bytes");
    DrainRule rule;
    rule.Begin(0);
    ASSERT_EQ(rule.End(0, 1), DrainRule::kDrainGapMs);  // the first: nothing to rate yet
    rule.Begin(c.sinceNs - c.ranNs);                    // the look it asked for
    EXPECT_EQ(rule.End(c.sinceNs, c.taken), c.waitMs);
  }
}

}  // namespace
}  // namespace kq
