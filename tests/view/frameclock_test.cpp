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

}  // namespace
}  // namespace kq
