#include "protocol/recordingclock.h"

#include <gtest/gtest.h>

#include "fakeclock.h"

namespace kq {
namespace {

// A log that runs through a live line, two replays and the live line again: the rows of a
// replay carry its recording's time, and the monotonic count never goes back.
TEST(RecordingClock, ReplaysCarryTheRecordingsTimeAndTheCountNeverGoesBack) {
  test::FakeClock live;
  live.ms = 5000;
  live.utcMs = 1714572187000;
  RecordingClock clock(live);
  const struct {
    const char* what;
    int64_t liveMs;  // the program's clock moves to this
    std::optional<RecordedTime> block;
    int64_t monotonicMs;
    int64_t utcMs;
  } steps[] = {
      {"live", 5000, std::nullopt, 5000, 1714572187000},
      {"a replay begins at the count so far", 5100, RecordedTime{1, 1700000000123, 0}, 5100,
       1700000000123},
      {"flat out: far ahead of the program's clock", 5200,
       RecordedTime{1, 1700000000123, 600'000'000}, 605100, 1700000600123},
      {"a second replay starts on from the first", 5300, RecordedTime{2, 1700000000123, 4000},
       605104, 1700000000127},
      {"live again: on from the replay", 5400, std::nullopt, 605100 + 4, 1714572187000},
      {"and with the program's clock from there", 6400, std::nullopt, 606104, 1714572187000},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    live.ms = s.liveMs;
    clock.AtBlock(s.block);
    EXPECT_EQ(clock.MonotonicMs(), s.monotonicMs);
    EXPECT_EQ(clock.UtcMs(), s.utcMs);
  }
}

}  // namespace
}  // namespace kq
