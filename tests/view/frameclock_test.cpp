#include "view/frameclock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "faketimer.h"

namespace kq {
namespace {

// The rule as it was first written: frame by frame until one is due. The closed form must
// give what it gives.
int FramesUntilDueByLoop(uint64_t frame, int64_t atLast, int skipFrames, int intervalMs) {
  if (skipFrames <= 0 || intervalMs <= 0) return 0;
  const uint64_t frames = uint64_t(skipFrames) + 1;
  const int64_t period = int64_t(frames) * intervalMs;
  for (int n = 0;; ++n) {
    const int64_t then = atLast + int64_t(n) * intervalMs;
    if ((frame + uint64_t(n)) % frames == 0 && then >= period / 2) return n;
    if (then >= period + period / 2 - intervalMs / 4) return n;
  }
}

TEST(FrameClockTest, TheDueFrameInClosedFormIsTheFrameByFrameRule) {
  for (const int skip : {-1, 0, 1, 2, 3, 5, 8}) {
    for (const int interval : {0, 1, 2, 3, 4, 7, 10, 16, 17, 33}) {
      const int64_t period = int64_t(skip + 1) * interval;
      for (uint64_t frame = 0; frame < 20; ++frame) {
        for (int64_t before = -3 * period - 5; before <= 3 * period + 5; ++before) {
          ASSERT_EQ(FrameClock::FramesUntilDue(frame, before, skip, interval),
                    FramesUntilDueByLoop(frame, before, skip, interval))
              << "skip " << skip << ", interval " << interval << ", frame " << frame << ", drawn "
              << before << " ms before it";
        }
      }
    }
  }
  // Frame numbers far on, as after days of frames.
  const uint64_t far = (uint64_t(1) << 40) + 3;
  EXPECT_EQ(FrameClock::FramesUntilDue(far, 0, 5, 16), FramesUntilDueByLoop(far, 0, 5, 16));
}

TEST(FrameClockTest, FramesDueForPeriodsAndDrawTimes) {
  const struct {
    int skip, interval;
    uint64_t frame;         // the last frame
    int64_t drawnBeforeMs;  // how long before it the part drew (negative: after)
    int due;                // frames after the last one
    const char* why;
  } rows[] = {
      {0, 10, 7, 0, 0, "a part that skips no frame draws at every one"},
      {5, 0, 7, 0, 0, "without an interval every frame is a part's own"},
      {5, 10, 6, 0, 6, "in step: the next frame of its period"},
      {5, 10, 9, 0, 3, "half a period on: the frame of its period"},
      {5, 10, 7, 0, 5, "out of step: the next frame of its period half a period on"},
      {5, 10, 10, 0, 8, "out of step: up to half a period longer"},
      {5, 10, 11, 0, 7, "out of step by one frame"},
      {5, 10, 6, -5, 6, "drawn after its frame, as a draw outside a frame"},
      {5, 10, 6, 100, 0, "after a quiet spell: at once"},
      {5, 10, 1, 60, 3, "past one and a half periods: at any frame"},
      {5, 10, 1, 29, 5, "the frame of its period comes first"},
      {5, 16, 12, 0, 6, "the reading pace at 60 Hz: every sixth frame"},
      {5, 16, 13, 0, 5, "the reading pace out of step"},
      {2, 16, 3, 0, 3, "two frames skipped: every third frame"},
      {2, 16, 4, 0, 2, "every third frame, out of step"},
      {2, 16, 4, 20, 2, "drawn before the frame, still out of step"},
      {2, 16, 4, 40, 2, "the frame of its period before any frame would do"},
      {2, 16, 4, 68, 0, "one and a half periods less a quarter frame: at once"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FrameClock::FramesUntilDue(r.frame, r.drawnBeforeMs, r.skip, r.interval), r.due)
        << r.why;
  }
}

// A frame clock on a fake time line: frames come only as the test moves the time.
struct FakeFrames {
  explicit FakeFrames(int intervalMs = 10) : clock(time.clock, time.NewTimer(), intervalMs) {
    QObject::connect(&clock, &FrameClock::frame, [this] {
      came.push_back({time.clock.ms, clock.frameNumber()});
    });
  }
  // A stream: every millisecond until `ms`, `each` runs and the event loop turns.
  template <typename Each>
  void Stream(int64_t ms, Each each) {
    while (time.clock.ms < ms) {
      each();
      time.Advance(1);
    }
  }
  struct Frame {
    int64_t ms;
    uint64_t number;
    bool operator==(const Frame&) const = default;
  };
  test::FakeTime time;
  FrameClock clock;
  std::vector<Frame> came;
};

TEST(FrameClockTest, RequestsMakeFramesAtTheIntervalAndNumberTheSkippedOnes) {
  const struct {
    int64_t atMs;
    std::vector<int> requests;  // frames after the last one, asked for at `atMs`
  } steps[] = {
      {1000, {1, 1, 1}},  // the first frame comes at once; many requests make one frame
      {1003, {1}},        // the next an interval after it
      {1045, {1}},        // an interval gone: at once, numbered by the intervals since
      {1046, {3, 3}},     // three frames on
      {1080, {6, 2}},     // an earlier one wins
      {1100, {2, 6}},     // a later one waits for the earlier one
      {1150, {}},
  };
  FakeFrames f;
  for (const auto& s : steps) {
    f.time.AdvanceTo(s.atMs);
    for (const int frames : s.requests) f.clock.RequestIn(frames);
  }
  f.time.Advance(100);
  const std::vector<FakeFrames::Frame> expected = {{1000, 1}, {1010, 2},  {1045, 6},
                                                   {1075, 9}, {1095, 11}, {1115, 13}};
  EXPECT_EQ(f.came, expected);
  EXPECT_FALSE(f.clock.pending());
}

// Two parts that draw every third frame while their data keeps changing: they draw at the
// same frames, and the clock fires only for those, not at every interval in between.
TEST(FrameClockTest, PartsThatSkipFramesWakeTheClockOnlyAtTheirFrames) {
  FakeFrames f;
  std::vector<uint64_t> drawsA, drawsB;
  FrameClient a([&](std::size_t) { drawsA.push_back(f.clock.frameNumber()); }, 2);
  FrameClient b([&](std::size_t) { drawsB.push_back(f.clock.frameNumber()); }, 2);
  a.Use(f.clock);
  b.Use(f.clock);
  f.Stream(2000, [&] {
    a.Request();
    b.Request();
  });
  EXPECT_GE(drawsA.size(), 33u);
  EXPECT_EQ(drawsB, drawsA);
  EXPECT_EQ(f.came.size(), drawsA.size()) << "a frame between two draws is a wasted wake-up";
  // The first draw at once, the others in step.
  EXPECT_EQ(drawsA[0], 1u);
  for (std::size_t i = 1; i < drawsA.size(); ++i) EXPECT_EQ(drawsA[i], 3 * i);
}

// A part whose change came between two of its frames draws out of step once, then falls back
// in step with the others: however it started, it adds no frames of its own for long.
TEST(FrameClockTest, APartDrawnOutOfStepFallsBackInStep) {
  for (const uint64_t startAt : {1, 3, 4}) {
    SCOPED_TRACE(startAt);
    FakeFrames f;
    int drawsA = 0, drawsB = 0;
    FrameClient a([&](std::size_t) { ++drawsA; }, 2);
    FrameClient b([&](std::size_t) { ++drawsB; }, 5);
    a.Use(f.clock);
    b.Use(f.clock);
    bool bChanging = false;
    std::size_t framesAtMark = 0;
    int drawsAtMark = 0;
    f.Stream(3000, [&] {
      a.Request();
      // B's values start changing just after a frame the given number past one of its own
      // (until then every frame comes, so that there is one to start after).
      if (!bChanging) {
        f.clock.Request();
        bChanging = drawsA >= 3 && f.clock.frameNumber() % 6 == startAt;
      }
      if (bChanging) b.Request();
      if (f.time.clock.ms == 2000) {
        framesAtMark = f.came.size();
        drawsAtMark = drawsA;
      }
    });
    EXPECT_GT(drawsB, 20);
    // From the mark on, B draws only at A's frames.
    EXPECT_EQ(f.came.size() - framesAtMark, std::size_t(drawsA - drawsAtMark));
  }
}

// The reading pace: a value that keeps changing draws every sixth frame, one that changes
// after a quiet spell at the next frame; a paced one only at the frames of its period.
TEST(FrameClockTest, AChangingPartDrawsEverySixthFrameAndAfterAQuietSpellAtOnce) {
  FakeFrames f;
  std::vector<std::pair<std::size_t, FakeFrames::Frame>> draws;
  FrameClient parts(
      [&](std::size_t part) {
        draws.push_back({part, {f.time.clock.ms, f.clock.frameNumber()}});
      },
      5, 2);
  parts.SetPaced(1);
  parts.Use(f.clock);
  f.Stream(1200, [&] { parts.Request(0); });
  ASSERT_GE(draws.size(), 3u);
  EXPECT_EQ(draws[0].second, (FakeFrames::Frame{1000, 1})) << "the first at once";
  for (std::size_t i = 1; i < draws.size(); ++i) EXPECT_EQ(draws[i].second.number, 6 * i);
  EXPECT_EQ(f.came.size(), draws.size());

  // Quiet for a second: the next change draws at once, on a frame numbered by the time.
  f.time.Advance(1000);
  draws.clear();
  parts.Request(0);
  f.time.Advance(0);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].second.ms, f.time.clock.ms);
  const FakeFrames::Frame before = f.came.at(f.came.size() - 2);
  EXPECT_EQ(draws[0].second.number, before.number + uint64_t(f.time.clock.ms - before.ms + 5) / 10);

  // The paced part waits for a frame of its period, after a quiet spell too.
  f.time.Advance(1000);
  draws.clear();
  const int64_t asked = f.time.clock.ms;
  parts.Request(1);
  f.time.Advance(100);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].first, 1u);
  EXPECT_EQ(draws[0].second.number % 6, 0u);
  EXPECT_LE(draws[0].second.ms - asked, 60);
}

TEST(FrameClockTest, TheReadingPaceIsATenthOfASecondInWholeFrames) {
  const struct {
    int intervalMs, skipFrames;
  } rows[] = {{17, 5}, {16, 5}, {10, 9}, {7, 13}, {33, 2}, {40, 2}, {70, 0}, {250, 0}, {0, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(DrawPace::ReadingSkipFrames(r.intervalMs), r.skipFrames) << r.intervalMs << " ms";
  }
}

// Parts of one client at their own paces: one at every frame, one at the reading pace, one paced
// to the reading frames. The clock fires only for the frames the first draws at, and the others
// draw at some of those.
TEST(FrameClockTest, PartsOfOneClientDrawAtTheirOwnPaces) {
  FakeFrames f(16);
  std::vector<std::vector<uint64_t>> draws(3);
  FrameClient parts([&](std::size_t part) { draws[part].push_back(f.clock.frameNumber()); },
                    DrawPace::kPicture, 3);
  const int reading = DrawPace::ReadingSkipFrames(16);
  parts.SetSkipFrames(1, reading);
  parts.SetSkipFrames(2, reading);
  parts.SetPaced(2);
  parts.Use(f.clock);
  f.Stream(1000 + 16 * 60, [&] {
    for (std::size_t part = 0; part < 3; ++part) parts.Request(part);
  });
  ASSERT_GE(draws[0].size(), 60u);
  for (std::size_t i = 0; i < draws[0].size(); ++i) EXPECT_EQ(draws[0][i], i + 1);
  EXPECT_EQ(f.came.size(), draws[0].size());
  const std::vector<uint64_t> everySixth = {1, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60};
  EXPECT_EQ(draws[1], everySixth);
  EXPECT_EQ(draws[2], std::vector<uint64_t>(everySixth.begin() + 1, everySixth.end()))
      << "paced: the frames of its period only";
}

// What a part asks for: a wake-up alone draws nothing, a dropped part nothing either, and
// DrawNow draws every part with something new at once, a paced one too.
TEST(FrameClockTest, WakeDropAndDrawNow) {
  FakeFrames f;
  std::vector<std::size_t> drawn;
  int prepared = 0;
  FrameClient parts([&](std::size_t part) { drawn.push_back(part); }, 5, 3);
  parts.SetPaced(2);
  parts.OnFrameStart([&] {
    ++prepared;
    if (prepared == 1) parts.Request(1);  // worked out at the frame, drawn in it
  });
  parts.Use(f.clock);
  parts.Wake(1);
  f.time.Advance(1);
  EXPECT_EQ(f.came.size(), 1u);
  EXPECT_EQ(drawn, std::vector<std::size_t>{1});

  parts.Request(0);
  parts.Drop(0);
  f.time.Advance(100);
  EXPECT_EQ(drawn, std::vector<std::size_t>{1}) << "dropped";

  drawn.clear();
  parts.Request(1);
  parts.Request(2);
  parts.DrawNow();
  EXPECT_EQ(drawn, (std::vector<std::size_t>{1, 2}));
  f.time.Advance(100);
  EXPECT_EQ(drawn.size(), 2u) << "nothing left to draw";
}

// A part given the window's clock keeps the frame its own clock was asked for.
TEST(FrameClockTest, APartMovedToAnotherClockKeepsItsRequest) {
  FakeFrames f;
  int draws = 0;
  FrameClient part([&](std::size_t) { ++draws; }, 2);
  part.Request();
  part.Use(f.clock);
  f.time.Advance(1);
  EXPECT_EQ(draws, 1);
}

}  // namespace
}  // namespace kq
