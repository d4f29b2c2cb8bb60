/*
 * Pins the layout of the text log: the header, the padding rule, whole rows and the file name.
 * LogFieldPadding turns a field's length into the spaces after it, and FormatLogRow joins twelve
 * fields with that padding, leaving the last one bare. The row tests compare whole strings, so
 * they catch a slip in either of the two.
 */
#include "protocol/logrow.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "protocol/numberformat.h"

namespace kq {
namespace {

TEST(LogRow, Header) {
  EXPECT_EQ(kLogHeader.size(), 94u);
  EXPECT_EQ(kLogHeader.substr(0, 20), "RoLL   Pitch    Yaw ");
  EXPECT_EQ(kLogLineEnd, "\r\n");
}

// Columns are 13 wide: a field of n characters gets 13 - n spaces, but at least one. Length 5
// gives 8, while 13 and 268 give 1 instead of wrapping below zero.
TEST(LogRow, Padding) {
  EXPECT_EQ(LogFieldPadding(0), 13u);
  EXPECT_EQ(LogFieldPadding(1), 12u);
  EXPECT_EQ(LogFieldPadding(5), 8u);
  EXPECT_EQ(LogFieldPadding(11), 2u);
  EXPECT_EQ(LogFieldPadding(12), 1u);
  EXPECT_EQ(LogFieldPadding(13), 1u);
  EXPECT_EQ(LogFieldPadding(14), 1u);
  EXPECT_EQ(LogFieldPadding(268), 1u);
}

// Worked example: roll -5.00, pitch 12.34, yaw 180.00, all nine sensor values 0.
TEST(LogRow, ExampleRow) {
  const std::array<std::string_view, 12> fields = {"-5.00", "12.34", "180.00", "0", "0", "0",
                                                   "0",     "0",     "0",      "0", "0", "0"};
  std::string expect = "-5.00" + std::string(8, ' ') + "12.34" + std::string(8, ' ') + "180.00" +
                       std::string(7, ' ');
  for (int i = 0; i < 8; ++i) expect += "0" + std::string(12, ' ');
  expect += "0";
  EXPECT_EQ(FormatLogRow(fields), expect);
}

TEST(LogRow, InitialTexts) {
  std::array<std::string_view, 12> fields;
  for (int i = 0; i < 3; ++i) fields[static_cast<std::size_t>(i)] = "       0.00";
  for (int i = 3; i < 12; ++i) fields[static_cast<std::size_t>(i)] = "     0";
  const std::string row = FormatLogRow(fields);
  EXPECT_EQ(row.substr(0, 13), "       0.00  ");
  // Eleven columns are padded to 13 and the last keeps its own 6 characters: 39 + 104 + 6 = 149.
  EXPECT_EQ(row.size(), 3 * 13 + 8 * 13 + 6u);
  EXPECT_EQ(row.substr(row.size() - 6), "     0");
}

TEST(LogRow, AFieldThatFillsItsColumnStillGetsOneSpace) {
  std::array<std::string_view, 12> fields = {
      "1234567890.12", "x", "", "", "", "", "", "", "", "", "", "last"};
  const std::string row = FormatLogRow(fields);
  EXPECT_EQ(row.substr(0, 14), "1234567890.12 ");
  // The 13-character first field takes up 14, so everything after it shifts right by one.
  EXPECT_EQ(row.substr(14, 13), "x" + std::string(12, ' '));
  EXPECT_EQ(row.substr(row.size() - 4), "last");
}

TEST(LogRow, LengthCountsCharactersNotBytes) {
  // Counting bytes would give 5 and pad such a field one space short.
  EXPECT_EQ(Utf8Length("1٫25"), 4u);  // U+066B, two bytes in UTF-8
  EXPECT_EQ(Utf8Length(""), 0u);
}

TEST(LogRow, FileName) {
  EXPECT_EQ(FormatLogFileName({2024, 5, 1, 14, 3, 7}), "2024.05.01-14.03.07.TXT");
  EXPECT_EQ(FormatLogFileName({999, 12, 31, 0, 0, 0}), "0999.12.31-00.00.00.TXT");
}

}  // namespace
}  // namespace kq
