/*
 * Formats log rows and log file names, padding by characters rather than bytes so that multi-byte
 * text still lines up in its columns.
 */
#include "protocol/logrow.h"

#include <cstdio>

namespace kq {

std::size_t LogFieldPadding(std::size_t length) { return length < 13 ? 13 - length : 1; }

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts a two-byte character
    // once.
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
  }
  return n;
}

std::string FormatLogRow(std::span<const std::string_view, kLogFieldCount> fields) {
  std::string row;
  row.reserve(kLogFieldCount * 13);
  for (std::size_t i = 0; i < kLogFieldCount; ++i) {
    row.append(fields[i]);
    if (i + 1 < kLogFieldCount) row.append(LogFieldPadding(Utf8Length(fields[i])), ' ');
  }
  return row;
}

std::string FormatLogFileName(const LogTimestamp& t) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d.%02d.%02d-%02d.%02d.%02d.TXT", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return name;
}

}  // namespace kq
