/*
 * Builds the CSV log's text by appending to a caller's string, so many rows can share one buffer;
 * the functions that return a string wrap the same appenders. A row starts with a date worked out
 * from a millisecond count by integer arithmetic alone, then come seconds, angles, quaternion,
 * counts, model, drops and units. Quaternion and sensor values not yet received leave their fields
 * empty but keep the commas, so columns stay aligned with kCsvHeader.
 */
#include "protocol/csvrow.h"

#include <array>
#include <cmath>
#include <optional>

#include "protocol/numberformat.h"
#include "protocol/sensorunits.h"

namespace kq {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

uint64_t Magnitude(int64_t value) {
  // Negating in unsigned arithmetic also holds the most negative value.
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Rounds down where C++ division rounds toward zero: FloorDiv(-1, 146097) is -1, not 0.
// CivilFromDays needs this to keep dayOfEra within 0..146096 for dates before its year 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

struct CivilDate {
  int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date: the calendar repeats every 400 years
// (146097 days); counting years from 1 March puts the leap day at the end of each year.
CivilDate CivilFromDays(int64_t days) {
  const int64_t z = days + 719'468;  // days since 0000-03-01
  const int64_t era = FloorDiv(z, 146'097);
  const auto dayOfEra = static_cast<unsigned>(z - era * 146'097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year: day 1460, the
  // era's first leap day, gives 1459 / 365 = 3, still the fourth year.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // March to July hold 153 days, as do the next five months, hence the 153 and the 5. For
  // 1970-01-01 dayOfYear is 306, giving monthFromMarch 10, day 1 and month 1, which belongs to the
  // following calendar year.
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Readers of CSV parse these as floating-point values; the wire never gives them.
void AppendFixedField(std::string& row, float value, int decimals) {
  if (std::isnan(value)) {
    row += "nan";
  } else if (std::isinf(value)) {
    row += value < 0 ? "-inf" : "inf";
  } else {
    AppendFixed(row, value, decimals, ".");
  }
}

}  // namespace

void AppendIsoUtc(std::string& out, int64_t utcMs) {
  // Split by the remainder: days * kMsPerDay itself lies below the range near its lower end.
  const int64_t rest = utcMs % kMsPerDay;
  const int64_t days = utcMs / kMsPerDay - (rest < 0);
  // One millisecond before the epoch, rest is -1, days becomes -1 and msOfDay 86399999, which
  // prints as 1969-12-31T23:59:59.999Z.
  const auto msOfDay = static_cast<uint64_t>(rest < 0 ? rest + kMsPerDay : rest);
  const CivilDate date = CivilFromDays(days);
  if (date.year < 0) {
    out.push_back('-');
  } else if (date.year > 9999) {
    out.push_back('+');
  }
  AppendDigits(out, Magnitude(date.year), 4);
  out.push_back('-');
  AppendDigits(out, date.month, 2);
  out.push_back('-');
  AppendDigits(out, date.day, 2);
  out.push_back('T');
  AppendDigits(out, msOfDay / 3'600'000, 2);
  out.push_back(':');
  AppendDigits(out, msOfDay / 60'000 % 60, 2);
  out.push_back(':');
  AppendDigits(out, msOfDay / 1'000 % 60, 2);
  out.push_back('.');
  AppendDigits(out, msOfDay % 1'000, 3);
  out.push_back('Z');
}

std::string FormatIsoUtc(int64_t utcMs) {
  std::string out;
  out.reserve(24);
  AppendIsoUtc(out, utcMs);
  return out;
}

void AppendSeconds(std::string& out, int64_t ms) {
  // The sign is written apart because -5 / 1000 is 0 and would lose it.
  if (ms < 0) out.push_back('-');
  const uint64_t magnitude = Magnitude(ms);
  AppendDigits(out, magnitude / 1'000, 1);
  out.push_back('.');
  AppendDigits(out, magnitude % 1'000, 3);
}

std::string FormatSeconds(int64_t ms) {
  std::string out;
  AppendSeconds(out, ms);
  return out;
}

void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string CsvField(std::string_view text) {
  std::string out;
  AppendCsvField(out, text);
  return out;
}

void AppendCsvRow(std::string& row, const CsvSample& sample) {
  const LiveData& live = sample.live;
  AppendIsoUtc(row, sample.utcMs);
  row.push_back(',');
  AppendSeconds(row, sample.sinceStartMs);
  row.push_back(',');
  for (const float angle : {live.roll, live.pitch, live.yaw}) {
    AppendFixedField(row, angle, 2);
    row.push_back(',');
  }
  for (const float q : live.quat) {
    if (live.quatReceived) AppendFixedField(row, q, 4);
    row.push_back(',');
  }
  for (int s = 0; s < 3; ++s) {
    const int16_t* counts = SensorTriple(live, kGroupAcc + s);
    for (int i = 0; i < 3; ++i) {
      if (live.sensorReceived[s]) AppendDecimal(row, counts[i]);
      row.push_back(',');
    }
  }
  AppendCsvField(row, sample.model);
  row.push_back(',');
  AppendDigits(row, sample.dropped, 1);
  const SensorRanges known = KnownRanges(live, sample.ranges);
  for (int s = 0; s < 3; ++s) {
    const std::optional<std::array<double, 3>> units = SensorInUnits(live, s, known);
    // Without units the three zeros only drive the loop, so three commas are written and no
    // number. The comma leads each field here, so the row ends without one.
    for (const double value : units.value_or(std::array<double, 3>{})) {
      row.push_back(',');
      if (units) AppendFixed(row, value, kUnitDecimals, ".");
    }
  }
}

std::string FormatCsvRow(const CsvSample& sample) {
  std::string row;
  row.reserve(256);
  AppendCsvRow(row, sample);
  return row;
}

}  // namespace kq
