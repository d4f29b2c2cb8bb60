// Texts of the CSV data log: its header and its rows, one per Euler frame. RFC 4180 fields,
// "." as the decimal separator whatever the locale, UTF-8; lines end with kLogLineEnd (CR LF).
#ifndef KQ_PROTOCOL_CSVROW_H
#define KQ_PROTOCOL_CSVROW_H

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/livedata.h"

namespace kq {

// First line of every CSV log: each column's name and its unit. FormatCsvRow writes the
// columns in this order. A value no frame has given yet is an empty field, never 0: the
// quaternion until the first quaternion frame, a sensor's columns until its first frame.
// The columns in units come last, so the earlier ones keep their places; they are empty
// while the sensor's range is not known (KnownRanges).
inline constexpr std::string_view kCsvHeader =
    "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),"
    "q0 (unitless; scalar),q1 (unitless),q2 (unitless),q3 (unitless),"
    "acc_x (counts),acc_y (counts),acc_z (counts),"
    "gyr_x (counts),gyr_y (counts),gyr_z (counts),"
    "mag_x (counts),mag_y (counts),mag_z (counts),"
    "model,dropped (frames),"
    "acc_x (g),acc_y (g),acc_z (g),"
    "gyr_x (deg/s),gyr_y (deg/s),gyr_z (deg/s),"
    "mag_x (uT),mag_y (uT),mag_z (uT)";

// What one row says about one Euler frame.
struct CsvSample {
  int64_t utcMs = 0;         // wall-clock arrival, ms since the Unix epoch
  int64_t sinceStartMs = 0;  // monotonic ms since logging started; written as seconds
  LiveData live;             // the frame's angles and the latest other values
  std::string_view model;    // the model box text, UTF-8
  uint64_t dropped = 0;      // frames dropped since logging started
  SensorRanges ranges;       // given by the user; a range frame of the module goes first
};

// Decimals of the values in units: a count of a +-2 g range is 0.00006 g.
inline constexpr int kUnitDecimals = 5;

// One row without its line end.
std::string FormatCsvRow(const CsvSample& sample);
// The same row appended to `row`: a block's rows are formatted into one buffer.
void AppendCsvRow(std::string& row, const CsvSample& sample);

// "2026-12-22T07:30:00.123Z": ISO 8601 in UTC with milliseconds, proleptic Gregorian
// calendar. Years outside 0000..9999 take a sign and as many digits as they need; every
// value has its date (INT64_MIN is in the year -292275055).
std::string FormatIsoUtc(int64_t utcMs);
void AppendIsoUtc(std::string& out, int64_t utcMs);

// Milliseconds as seconds with three decimals: 1234 -> "1.234", -5 -> "-0.005".
std::string FormatSeconds(int64_t ms);
void AppendSeconds(std::string& out, int64_t ms);

// The field as RFC 4180 wants it: quoted, with quotes doubled, when it holds a comma, a
// quote, CR or LF; as it stands otherwise.
std::string CsvField(std::string_view text);
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace kq

#endif  // KQ_PROTOCOL_CSVROW_H
