/*
 * Checks the text of the CSV log: UTC times, seconds, quoted fields, whole rows and the header.
 * The tests compare exact strings, since a log's reader depends on every character. SplitCsv reads
 * the format back independently of the writer: the quoting test recovers the original text with
 * it, and the row test holds the column count of a row against that of kCsvHeader.
 */
#include "protocol/csvrow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kq {
namespace {

// Fields of one CSV line as RFC 4180 reads them (no line end inside).
std::vector<std::string> SplitCsv(std::string_view line) {
  // A line starts with one open field and each unquoted comma opens another, so an empty line
  // gives one empty field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote is tested before the single one, which would otherwise end the quoted
    // part. In a field of four quotes the first opens, the next two add one quote, and the last
    // closes.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back().push_back('"');
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// Times before 1970 round down to the second, so -1 ms is .999 of the second before. Years 0000 to
// 9999 have four digits and no sign; outside them a sign is written, as in +10000 and -0001.
TEST(CsvRow, IsoUtcAcrossYearsAndLeapDays) {
  const struct {
    int64_t ms;
    const char* text;
  } rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1797924600123, "2026-12-22T07:30:00.123Z"},
      {951825600500, "2000-02-29T12:00:00.500Z"},  // leap day of a year divisible by 400
      {951868800000, "2000-03-01T00:00:00.000Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z"},
      {1735689600000, "2025-01-01T00:00:00.000Z"},
      {4107542399999, "2100-02-28T23:59:59.999Z"},  // 2100 has no leap day
      {4107542400000, "2100-03-01T00:00:00.000Z"},
      {-2203891200000, "1900-03-01T00:00:00.000Z"},
      {-62135596800000, "0001-01-01T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "+10000-01-01T00:00:00.000Z"},
      {-62135596800001, "0000-12-31T23:59:59.999Z"},
      {-62167219200001, "-0001-12-31T23:59:59.999Z"},
      // The ends of the range are dates like any other.
      {std::numeric_limits<int64_t>::min(), "-292275055-05-16T16:47:04.192Z"},
      {std::numeric_limits<int64_t>::min() + 1, "-292275055-05-16T16:47:04.193Z"},
      {std::numeric_limits<int64_t>::max(), "+292278994-08-17T07:12:55.807Z"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    EXPECT_EQ(FormatIsoUtc(r.ms), r.text);
  }
}

// -5 ms has zero whole seconds, and an integer zero carries no sign, so the minus has to come from
// the whole value.
TEST(CsvRow, SecondsWithThreeDecimals) {
  const struct {
    int64_t ms;
    const char* text;
  } rows[] = {
      {0, "0.000"},    {5, "0.005"},      {999, "0.999"},
      {1000, "1.000"}, {1234, "1.234"},   {86'400'000, "86400.000"},
      {-5, "-0.005"},  {-1234, "-1.234"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    EXPECT_EQ(FormatSeconds(r.ms), r.text);
  }
}

TEST(CsvRow, FieldsQuotedOnlyWhenTheyNeedIt) {
  const struct {
    std::string_view text;
    const char* field;
  } rows[] = {
      {"KQ620", "KQ620"},       {"", ""},
      {" KQ 630 ", " KQ 630 "}, {"型号", "型号"},
      {"KQ,630", "\"KQ,630\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},       {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.text));
    EXPECT_EQ(CsvField(r.text), r.field);
    // Reading the field back must give one field with the original text, so a comma inside it must
    // not split it.
    EXPECT_EQ(SplitCsv(CsvField(r.text)), std::vector<std::string>{std::string(r.text)});
  }
}

TEST(CsvRow, RowsInHeaderOrder) {
  LiveData negative;
  negative.roll = -5.0f;
  negative.pitch = -0.01f;
  negative.yaw = -179.99f;
  negative.quat[0] = -1.0f;
  negative.quat[1] = -0.0001f;
  negative.quat[2] = 0.7071f;
  negative.quat[3] = 0.0f;
  negative.acc[0] = -32768;
  negative.acc[1] = 32767;
  negative.acc[2] = -1;
  negative.gyr[0] = 100;
  negative.gyr[1] = -200;
  negative.gyr[2] = 300;
  negative.mag[0] = -4;
  negative.mag[1] = 5;
  negative.mag[2] = -6;
  // These flags, not the values, decide whether the quaternion and sensor columns are filled.
  // Without them the fields stay empty, while the angles are written as 0.00.
  negative.quatReceived = true;
  for (bool& received : negative.sensorReceived) received = true;
  LiveData odd;
  odd.roll = std::numeric_limits<float>::quiet_NaN();
  odd.pitch = std::numeric_limits<float>::infinity();
  odd.yaw = -std::numeric_limits<float>::infinity();
  odd.quat[0] = 0.03125f;  // halves round away from zero
  odd.quat[1] = -0.03125f;
  odd.quatReceived = true;
  LiveData ranged = negative;  // the module's own ranges go before the given ones
  // The acc range 2 wins over the given 16, so -32768 counts become -32768 * 2 / 32768 = -2.00000
  // g. The gyr range is 0 here and in the given ones, so its unit fields stay empty.
  ranged.ranges = {{2, 0, 4900}};

  // A column in units needs both a known range and a received sensor. The first and last rows have
  // the ranges but no sensor data, the second has the data but no range, and all three leave the
  // nine last fields empty.
  const struct {
    const char* what;
    CsvSample sample;
    std::string row;
  } rows[] = {
      {"nothing but the angles received, ranges given",
       {0, 0, LiveData{}, "KQ620", 0, {{16, 2000, 4900}}},
       "1970-01-01T00:00:00.000Z,0.000,0.00,0.00,0.00,,,,,,,,,,,,,,KQ620,0,,,,,,,,,"},
      {"negative values, quoted model, no range known",
       {1797924600123, 61'005, negative, "KQ,\"630\"", 12, {}},
       "2026-12-22T07:30:00.123Z,61.005,-5.00,-0.01,-179.99,-1.0000,-0.0001,0.7071,0.0000,"
       "-32768,32767,-1,100,-200,300,-4,5,-6,\"KQ,\"\"630\"\"\",12,,,,,,,,,"},
      {"ranges of a frame and given ones, one known from neither",
       {0, 0, ranged, "KQ630", 0, {{16, 0, 0}}},
       "1970-01-01T00:00:00.000Z,0.000,-5.00,-0.01,-179.99,-1.0000,-0.0001,0.7071,0.0000,"
       "-32768,32767,-1,100,-200,300,-4,5,-6,KQ630,0,"
       "-2.00000,1.99994,-0.00006,,,,-0.59814,0.74768,-0.89722"},
      {"values no wire frame gives",
       {0, 0, odd, "", std::numeric_limits<uint64_t>::max(), {{16, 2000, 4900}}},
       "1970-01-01T00:00:00.000Z,0.000,nan,inf,-inf,0.0313,-0.0313,0.0000,0.0000,"
       ",,,,,,,,,,18446744073709551615,,,,,,,,,"},
  };
  const std::size_t columns = SplitCsv(kCsvHeader).size();
  EXPECT_EQ(columns, 29u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string row = FormatCsvRow(r.sample);
    EXPECT_EQ(row, r.row);
    EXPECT_EQ(SplitCsv(row).size(), columns);
  }
}

// The header says which quaternion element is the scalar one, and keeps the names and
// places of the columns it had before the columns in units.
TEST(CsvRow, HeaderKeepsItsColumnsAndNamesTheScalar) {
  const std::vector<std::string> names = SplitCsv(kCsvHeader);
  const std::vector<std::string> earlier = {
      "time (UTC)",     "t (s)",          "roll (deg)",     "pitch (deg)",    "yaw (deg)",
      "q0 (unitless; scalar)", "q1 (unitless)", "q2 (unitless)", "q3 (unitless)",
      "acc_x (counts)", "acc_y (counts)", "acc_z (counts)", "gyr_x (counts)", "gyr_y (counts)",
      "gyr_z (counts)", "mag_x (counts)", "mag_y (counts)", "mag_z (counts)", "model",
      "dropped (frames)"};
  // The iterators at begin() + 20 below are valid only if the header has that many names, so a
  // shorter one must stop the test here.
  ASSERT_GT(names.size(), earlier.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 20), earlier);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 20, names.end()),
            (std::vector<std::string>{"acc_x (g)", "acc_y (g)", "acc_z (g)", "gyr_x (deg/s)",
                                      "gyr_y (deg/s)", "gyr_z (deg/s)", "mag_x (uT)",
                                      "mag_y (uT)", "mag_z (uT)"}));
}

}  // namespace
}  // namespace kq
