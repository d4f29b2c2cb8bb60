#include "protocol/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "protocol/frames.h"

namespace kq {
namespace {

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

// The stored double decides the rounding, not the decimal typed in the source. An exact tie goes
// away from zero, so 0.125 gives 0.13, and a carry may lengthen the number, as 9.999 becomes
// 10.00.
TEST(FormatFixed, Table) {
  const FixedCase cases[] = {
      // -5 shows as -5.00, 0.5 as 0.50, 180 as 180.00.
      {-5, 2, "-5.00"},
      {0.5, 2, "0.50"},
      {180, 2, "180.00"},
      {0, 2, "0.00"},
      {-0.0, 2, "0.00"},
      {0.001, 2, "0.00"},
      {-0.001, 2, "0.00"},  // rounds to zero: no minus sign
      {-0.005, 2, "-0.01"},
      {0.005, 2, "0.01"},
      {0.125, 2, "0.13"},  // exact tie: half away from zero
      {-0.125, 2, "-0.13"},
      {2.675, 2, "2.67"},  // the double is 2.67499999999999982236431605997495353221893310546875
      {9.999, 2, "10.00"},
      {99.995, 2, "100.00"},
      {1234567.891, 2, "1234567.89"},
      {5.5, 2, "5.50"},
      {400.0 / 3.0, 2, "133.33"},
      {200, 2, "200.00"},
      {1e20, 2, "100000000000000000000.00"},
      {-3.2768, 4, "-3.2768"},
      {0.0001, 4, "0.0001"},
      {0.7071, 4, "0.7071"},
      {1, 4, "1.0000"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.4, 0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals, "."), c.text) << c.value << " / " << c.decimals;
  }
}

TEST(FormatFixed, FloatValuesFromTheWire) {
  // Every angle the wire can carry shows as its raw value with two decimals.
  for (int raw = -32768; raw <= 32767; raw += 7) {
    const float angle = AngleFromRaw(static_cast<int16_t>(raw));
    // The sign is printed apart from the digits because integer division loses it: raw -5 has a /
    // 100 = 0, yet must show as -0.05.
    const int a = std::abs(raw);
    char expect[32];
    std::snprintf(expect, sizeof expect, "%s%d.%02d", raw < 0 ? "-" : "", a / 100, a % 100);
    ASSERT_EQ(FormatFixed(angle, 2, "."), expect) << raw;
  }
  for (int raw = -32768; raw <= 32767; raw += 13) {
    const float q = QuatFromRaw(static_cast<int16_t>(raw));
    const int a = std::abs(raw);
    char expect[32];
    std::snprintf(expect, sizeof expect, "%s%d.%04d", raw < 0 ? "-" : "", a / 10000, a % 10000);
    ASSERT_EQ(FormatFixed(q, 4, "."), expect) << raw;
  }
  // Both ends are stated outright because the loops step over 32767: the range spans 65535, which
  // neither 7 nor 13 divides.
  EXPECT_EQ(FormatFixed(AngleFromRaw(-32768), 2, "."), "-327.68");
  EXPECT_EQ(FormatFixed(AngleFromRaw(32767), 2, "."), "327.67");
  EXPECT_EQ(FormatFixed(12.34f, 2, "."), "12.34");
  EXPECT_EQ(FormatFixed(2.0f - (-3.5f), 2, "."), "5.50");
}

TEST(FormatFixed, AgreesWithExactRoundingAwayFromTies) {
  // Values next to a whole number of hundredths and values anywhere between, small and
  // beyond the range where a double holds value x 10^decimals to a tenth.
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 240000; ++i) {
    const int decimals = i % 6;  // up to the logs' values in units
    const double value = unit(random) * std::pow(10.0, i % 13 - 2);
    const double scaled = std::fabs(value) * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6) continue;  // ties round apart
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.*f", decimals, value);
    std::string expect = exact;
    if (expect.find_first_not_of("-0.") == std::string::npos && expect[0] == '-')
      expect.erase(0, 1);  // never "-0.00"
    ASSERT_EQ(FormatFixed(value, decimals, "."), expect) << value << " " << decimals;
  }
}

TEST(FormatFixed, InjectedSeparator) {
  EXPECT_EQ(FormatFixed(-5, 2, ","), "-5,00");
  EXPECT_EQ(FormatFixed(0.5, 4, ","), "0,5000");
  EXPECT_EQ(FormatFixed(1.25, 2, "٫"), "1٫25");  // U+066B, the Arabic decimal separator
  // With no decimals the separator is left out too.
  EXPECT_EQ(FormatFixed(3.7, 0, ","), "4");
}

TEST(FormatFixed, NotANumber) {
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 2, "."), "NAN");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2, "."), "INF");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 2, "."), "-INF");
  // A negative number of decimals counts as zero.
  EXPECT_EQ(FormatFixed(1.5, -3, "."), "2");
  // The largest double has 309 digits before the point; the point and two decimals make 312.
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::max(), 2, ".").size(), 312u);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::denorm_min(), 18, "."),
            "0.000000000000000000");
}

TEST(FormatDecimal, PlainNumbers) {
  EXPECT_EQ(FormatDecimal(0), "0");
  EXPECT_EQ(FormatDecimal(-32768), "-32768");
  EXPECT_EQ(FormatDecimal(65535), "65535");
  EXPECT_EQ(FormatDecimal(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(FormatDecimal(INT64_MAX), "9223372036854775807");
}

// The logs append a row's values to one buffer: a value goes behind what is there, by the
// quick path for readout values and by the exact one for the rest, and leaves the rest alone.
TEST(FormatFixed, AppendsBehindWhatIsThere) {
  for (const double value : {12.34, -0.004, 0.000305, 1e300, -2.5e-7}) {
    SCOPED_TRACE(value);
    std::string row = "0.00,";
    AppendFixed(row, value, 5, ".");
    EXPECT_EQ(row, "0.00," + FormatFixed(value, 5, "."));
  }
  std::string row = "-";
  AppendDigits(row, 7, 3);
  AppendDecimal(row, -12);
  EXPECT_EQ(row, "-007-12");
}

// The comma stands only between values, so one value would have none and an empty list gives an
// empty text.
TEST(FormatStatusText, JoinedByComma) {
  const uint16_t two[] = {3, 3};
  const uint16_t four[] = {3, 3, 3, 100};
  EXPECT_EQ(FormatStatusText(two), "3,3");
  EXPECT_EQ(FormatStatusText(four), "3,3,3,100");
  EXPECT_EQ(FormatStatusText({}), "");
}

}  // namespace
}  // namespace kq
