/*
 * Checks timers on a fake clock, which fire only as the test moves the time, and the Qt timer,
 * which needs the event loop to run. Both fire once per start, so a repeating timer has to start
 * itself again from its callback.
 */
#include "link/timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>

#include "faketimer.h"

namespace kq {
namespace {

TEST(FakeTime, FiresDueTimersInOrderWithTheClockAtEach) {
  test::FakeTime time;
  time.clock.ms = 0;
  test::FakeTimer& a = time.NewTimer();
  test::FakeTimer& b = time.NewTimer();
  std::string fired;
  a.OnTimeout([&] { fired += "a" + std::to_string(time.clock.ms) + " "; });
  // b restarts itself: each start counts from the clock as it stands when it fires.
  b.OnTimeout([&] {
    fired += "b" + std::to_string(time.clock.ms) + " ";
    if (time.clock.ms < 20) b.Start(10);
  });
  a.Start(15);
  b.Start(5);
  time.AdvanceTo(40);
  // b fires at 5, 15 and 25 and ends there, as 25 is not below 20. At 15 both are due, and a, made
  // and started first, goes first.
  EXPECT_EQ(fired, "b5 a15 b15 b25 ");
  EXPECT_EQ(time.clock.ms, 40);
  EXPECT_FALSE(a.active());
  a.Start(3);
  a.Stop();
  time.Advance(10);
  EXPECT_EQ(fired, "b5 a15 b15 b25 ");
}

TEST(QtTimer, FiresOnceAfterItsTime) {
  QtTimer timer(Qt::PreciseTimer);
  int fired = 0;
  timer.OnTimeout([&] { ++fired; });
  timer.Start(1);
  EXPECT_TRUE(timer.active());
  QElapsedTimer waited;
  waited.start();
  while (fired == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.active());
}

}  // namespace
}  // namespace kq
