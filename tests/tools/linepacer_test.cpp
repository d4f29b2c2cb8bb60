#include "linepacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace kq::sim {
namespace {

// Writes whatever the line takes, once per tick, for the given time; returns the bytes sent.
double SendFlatOut(LinePacer& line, double from, double seconds, double tick) {
  constexpr std::size_t kAlwaysQueued = 1 << 20;
  std::size_t sent = 0;
  for (double t = from; t < from + seconds; t += tick) {
    line.Refill(t);
    if (line.MustWait(kAlwaysQueued)) continue;
    const std::size_t n = line.Allowance(kAlwaysQueued);
    line.Spend(n);
    sent += n;
  }
  return static_cast<double>(sent);
}

// 8N1: ten bits a byte. Over two seconds the line carries BAUD/10 bytes a second, plus at
// most the 20 ms it starts with, whether it is asked every 0.1 ms or every 7 ms.
TEST(LinePacer, CarriesATenthOfTheBaudInBytesPerSecond) {
  struct Case {
    long baud;
    double tick;
  };
  for (const Case c : {Case{9600, 0.0001}, Case{9600, 0.007}, Case{115200, 0.001},
                       Case{115200, 0.007}, Case{921600, 0.0003}}) {
    SCOPED_TRACE(testing::Message() << c.baud << " baud, tick " << c.tick);
    LinePacer line(c.baud, 0.0);
    const double perSecond = static_cast<double>(c.baud) / 10.0;
    EXPECT_DOUBLE_EQ(line.bytesPerSecond(), perSecond);
    const double sent = SendFlatOut(line, 0.0, 2.0, c.tick);
    const double burst = std::max(64.0, perSecond * 0.02);
    EXPECT_GE(sent, perSecond * 2.0 - perSecond * c.tick - 1);
    EXPECT_LE(sent, perSecond * 2.0 + burst + 1);
  }
}

// Idle time is not saved up: after ten quiet seconds the line takes one burst, then paces.
TEST(LinePacer, IdleTimeGivesOneBurstAtMost) {
  for (const long baud : {9600L, 115200L, 2000000L}) {
    SCOPED_TRACE(baud);
    LinePacer line(baud, 0.0);
    line.Refill(10.0);
    const double perSecond = static_cast<double>(baud) / 10.0;
    const std::size_t burst = line.Allowance(1 << 20);
    EXPECT_EQ(burst, static_cast<std::size_t>(std::max(64.0, perSecond * 0.02)));
    line.Spend(burst);
    EXPECT_EQ(line.Allowance(1 << 20), 0u);
  }
}

// At 115200 baud a millisecond is 11.52 bytes: a long queue waits for a whole millisecond of
// the line, a short answer goes as soon as the line takes all of it.
TEST(LinePacer, WaitsForAMillisecondOfTheLine) {
  LinePacer line(115200, 0.0);
  line.Spend(line.Allowance(1 << 20));
  line.Refill(0.0005);  // 5.76 bytes
  EXPECT_TRUE(line.MustWait(100));
  EXPECT_FALSE(line.MustWait(5));
  EXPECT_EQ(line.Allowance(5), 5u);
  line.Refill(0.001);
  EXPECT_FALSE(line.MustWait(100));
  EXPECT_EQ(line.Allowance(100), 11u);
}

TEST(LinePacer, NoBaudIsNoLimit) {
  LinePacer line(0, 0.0);
  EXPECT_FALSE(line.limited());
  line.Spend(1 << 20);
  EXPECT_FALSE(line.MustWait(1 << 20));
  EXPECT_EQ(line.Allowance(1 << 20), std::size_t{1} << 20);
}

TEST(LinePacer, BufferAndBacklogSizes) {
  EXPECT_EQ(LinePacer(9600).BufferBytes(), 512u);        // 50 ms is 48 bytes: the floor
  EXPECT_EQ(LinePacer(1000000).BufferBytes(), 5000u);    // 50 ms of 100 kB/s
  EXPECT_EQ(LinePacer(115200).FlatOutBacklog(), 1024u);  // a 230-byte burst: the floor
  EXPECT_EQ(LinePacer(10000000).FlatOutBacklog(), 20000u);
}

}  // namespace
}  // namespace kq::sim
