// Texts of the data log file: its name, its header and its rows.
#ifndef KQ_PROTOCOL_LOGROW_H
#define KQ_PROTOCOL_LOGROW_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kq {

// First line of every log file (94 characters).
inline constexpr std::string_view kLogHeader =
    "RoLL   Pitch    Yaw      ACC_X   ACC_Y   ACC_Z   GYR_X   GYR_Y   GYR_Z   MAG_X   MAG_Y   "
    "MAG_Z";

// Every line of the file ends with CR LF.
inline constexpr std::string_view kLogLineEnd = "\r\n";

// Number of fields in a row: Edit1..Edit12 (roll, pitch, yaw, acc xyz, gyr xyz, mag xyz).
inline constexpr std::size_t kLogFieldCount = 12;

// Spaces after a field of `length` characters: a field of up to 12 characters and its spaces
// fill 13 columns; a longer one still gets one space (the column rule taken modulo 256 would
// follow a 13-character field with 256 spaces).
std::size_t LogFieldPadding(std::size_t length);

// Number of characters of a UTF-8 text (the field length the padding rule counts).
std::size_t Utf8Length(std::string_view text);

// One row without its line end: each of the first eleven fields followed by its padding,
// then the twelfth. Fields are the box texts exactly as shown, leading spaces included.
// The one row formatter of the TXT log.
std::string FormatLogRow(std::span<const std::string_view, kLogFieldCount> fields);

// Local start time of a log, as the file name needs it.
struct LogTimestamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "yyyy.mm.dd-hh.nn.ss.TXT", e.g. "2024.05.01-14.03.07.TXT" (no folder).
std::string FormatLogFileName(const LogTimestamp& t);

}  // namespace kq

#endif  // KQ_PROTOCOL_LOGROW_H
