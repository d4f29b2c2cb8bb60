#include "view/frameclock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

namespace kq {
namespace {

// Two parts that draw every third frame while their data keeps changing: they draw at the
// same frames, and the clock fires only for those, not at every interval in between.
TEST(FrameClockTest, PartsThatSkipFramesWakeTheClockOnlyAtTheirFrames) {
  FrameClock clock(10);
  int frames = 0;
  QObject::connect(&clock, &FrameClock::frame, [&] { ++frames; });
  int drawsA = 0, drawsB = 0;
  FrameClient a([&] { ++drawsA; }, 2);
  FrameClient b([&] { ++drawsB; }, 2);
  a.Use(clock);
  b.Use(clock);
  QElapsedTimer t;
  t.start();
  while (drawsA < 12 && t.elapsed() < 20000) {
    a.Request();
    b.Request();
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  ASSERT_GE(drawsA, 12) << "the parts stopped drawing";
  EXPECT_NEAR(drawsB, drawsA, 1);
  // Each part's draw needs one frame; a frame between two of them is a wasted wake-up.
  EXPECT_LE(frames, drawsA + 3);
}

// A part whose change came between two of its frames draws out of step once, then falls back
// in step with the others: however it started, it adds no frames of its own for long. B is
// such a part as the readouts are: it keeps its own time and asks for the frame it is due at.
TEST(FrameClockTest, APartDrawnOutOfStepFallsBackInStep) {
  constexpr int kSkipB = 5;
  for (const int startAt : {1, 3, 4}) {
    SCOPED_TRACE(startAt);
    FrameClock clock(10);
    int frames = 0, drawsB = 0;
    QElapsedTimer drawnB;
    bool bChanged = false;
    // A stall of the event loop (a loaded machine) moves the frames off their numbers, and B
    // may then draw out of step once more before it falls back in.
    int stalls = 0;
    QElapsedTimer sinceFrame;
    QObject::connect(&clock, &FrameClock::frame, [&] {
      ++frames;
      if (sinceFrame.isValid() && sinceFrame.elapsed() > 2 * clock.intervalMs()) ++stalls;
      sinceFrame.start();
      if (bChanged && clock.Due(drawnB, kSkipB)) {
        ++drawsB;
        drawnB.start();
        bChanged = false;
      }
    });
    int drawsA = 0;
    FrameClient a([&] { ++drawsA; }, 2);
    a.Use(clock);
    int framesAtMark = -1, drawsAtMark = 0;
    QElapsedTimer t;
    t.start();
    while (drawsA < 40 && t.elapsed() < 30000) {
      a.Request();
      // B's values start changing just after a frame the given number past one of its own
      // (until then every frame comes, so that there is one to start after).
      if (!bChanged && !drawnB.isValid()) {
        clock.Request();
        bChanged = drawsA >= 3 && int(clock.frameNumber() % 6) == startAt;
      }
      if (bChanged || drawnB.isValid()) {
        bChanged = true;
        clock.RequestIn(clock.FramesUntilDue(drawnB, kSkipB));
      }
      if (drawsA >= 20 && framesAtMark < 0) {
        framesAtMark = frames;
        drawsAtMark = drawsA;
        stalls = 0;
      }
      QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_GE(drawsA, 40) << "the parts stopped drawing";
    EXPECT_GT(drawsB, 5);
    // From the mark on, B draws only at A's frames.
    EXPECT_LE(frames - framesAtMark, drawsA - drawsAtMark + 3 + stalls);
  }
}

}  // namespace
}  // namespace kq
