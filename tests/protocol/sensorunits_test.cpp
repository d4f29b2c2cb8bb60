/*
 * Checks the conversion of raw sensor counts to physical units, the choice between a range the
 * module reported and one given by the user, and the text form of the ranges. In all three, a full
 * scale of 0 stands for a range not known.
 */
#include "protocol/sensorunits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kq {
namespace {

TEST(SensorUnits, CountsTimesRangeOver32768) {
  const struct {
    int16_t counts;
    uint16_t fullScale;
    std::optional<double> value;
  } cases[] = {
      {2048, 16, 1.0},          {-32768, 16, -16.0},  {32767, 2000, 32767 * 2000 / 32768.0},
      {1, 2, 2 / 32768.0},      {0, 4900, 0.0},       {-1, 65535, -65535 / 32768.0},
      {1000, 0, std::nullopt},  // a range not known gives no value, not a guess
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.counts) + " of " + std::to_string(c.fullScale));
    // Exact comparison holds here: the products fit a double, and dividing by 32768, a power of
    // two, rounds nothing. 2048 * 16 / 32768 is exactly 1.
    EXPECT_EQ(InUnits(c.counts, c.fullScale), c.value);
  }
}

TEST(SensorUnits, TheModulesRangeGoesBeforeTheGivenOne) {
  LiveData live;
  live.ranges = {{4, 0, 0}};  // a KQ620 frame: acc and gyr; here gyr 0, as if never sent
  const SensorRanges known = KnownRanges(live, {{16, 2000, 0}});
  EXPECT_EQ(known.fullScale[0], 4);     // the frame's
  EXPECT_EQ(known.fullScale[1], 2000);  // the given one
  EXPECT_EQ(known.fullScale[2], 0);     // neither
}

// An empty field reads as 0, but a written 0 is refused. Writing drops trailing empty fields, so
// "16,2000," comes back as "16,2000", while leading ones keep their commas.
TEST(SensorUnits, RangesReadAsWrittenInAnOption) {
  const struct {
    const char* text;
    std::optional<SensorRanges> ranges;
    const char* written;  // RangesText of what it reads as
  } cases[] = {
      {"16,2000,4900", SensorRanges{{16, 2000, 4900}}, "16,2000,4900"},
      {"16,2000", SensorRanges{{16, 2000, 0}}, "16,2000"},
      {"16,2000,", SensorRanges{{16, 2000, 0}}, "16,2000"},
      {",,4900", SensorRanges{{0, 0, 4900}}, ",,4900"},
      {"", SensorRanges{}, ""},
      {"65535", SensorRanges{{65535, 0, 0}}, "65535"},
      {"16,2000,4900,1", std::nullopt, nullptr},
      {"0,2000,4900", std::nullopt, nullptr},
      {"65536", std::nullopt, nullptr},
      {"-16", std::nullopt, nullptr},
      {"16 ,2000", std::nullopt, nullptr},
      {"16;2000", std::nullopt, nullptr},
      {"2g", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SensorRanges> read = ParseRanges(c.text);
    // Must be an ASSERT: the lines below dereference both optionals.
    ASSERT_EQ(read.has_value(), c.ranges.has_value());
    if (!read) continue;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read->fullScale[i], c.ranges->fullScale[i]) << i;
    EXPECT_EQ(RangesText(*read), c.written);
  }
}

}  // namespace
}  // namespace kq
