#include "protocol/hextext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexDigitValue, DigitsAndLetters) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('f'), 15);
}

TEST(HexDigitValue, EverythingElseIsMinusOne) {
  for (char32_t c : {U' ', U',', U'-', U'G', U'g', U'x', U'/', U':', U'@', U'`', U'\0', U'中',
                     U'\u0660', U'\uFF10'}) {
    EXPECT_EQ(HexDigitValue(c), -1) << static_cast<uint32_t>(c);
  }
}

struct ByteValueCase {
  const char* text;
  int value;
};

TEST(HexByteValue, Table) {
  const ByteValueCase cases[] = {
      {"0", 0}, {"A", 10},   {"f", 15}, {"A5", 0xA5}, {"ea", 0xEA}, {"0A", 0x0A}, {"FF", 255},
      {"", -1}, {"A55", -1}, {"G", -1}, {"AG", -1},   {"G5", -1},   {" 5", -1},   {"5 ", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexByteValue(c.text), c.value) << '"' << c.text << '"';
}

struct ParseCase {
  std::string text;
  Bytes bytes;
};

// Edge cases of hex text parsing.
TEST(ParseHexText, Table) {
  const ParseCase cases[] = {
      {"A5 45 EA", {0xA5, 0x45, 0xEA}},
      {"A545EA", {0xA5, 0x45, 0xEA}},
      {"a5-45-ea", {0xA5, 0x45, 0xEA}},
      {"A5,45,EA", {0xA5, 0x45, 0xEA}},
      {"A55", {0xA5, 0x05}},
      {"A 5", {0x0A, 0x05}},
      {"0xA5", {0x00, 0xA5}},
      {"A5 45 EA ", {0xA5, 0x45, 0xEA}},
      {"   ", {}},
      {"", {}},
      {"xyz", {}},
      {"A", {0x0A}},
      {"ABC", {0xAB, 0x0C}},
      {"A5中45", {0xA5, 0x45}},  // a non-ASCII character is a separator
      {"5中45", {0x05, 0x45}},
      {"GA5", {0xA5}},  // letters after F are skipped
      {"A5A50112", {0xA5, 0xA5, 0x01, 0x12}},
      {"  a  b  ", {0x0A, 0x0B}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHexText(c.text), c.bytes) << '"' << c.text << '"';
    EXPECT_EQ(HexTextByteCount(c.text), c.bytes.size()) << '"' << c.text << '"';
  }
}

TEST(ParseHexText, LongTextGivesEveryByte) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "5A ";
  EXPECT_EQ(ParseHexText(text).size(), 6000u);
  EXPECT_GT(HexTextByteCount(text), kSendBufferSize);
}

TEST(HexFormat, LogByteAndRuns) {
  std::string s;
  AppendHexLogByte(s, 0x5A);
  EXPECT_EQ(s, "5A ");
  const uint8_t bytes[] = {0x5A, 0x5A, 0x45, 0x00, 0xff};
  AppendHexLogBytes(s, bytes);
  EXPECT_EQ(s, "5A 5A 5A 45 00 FF ");
  EXPECT_EQ(kHexLogLineEnd, "\r\n");
}

TEST(HexFormat, BytesWordsAndDigits) {
  const uint8_t bytes[] = {0xA5, 0x45, 0xEA};
  EXPECT_EQ(FormatHexBytes(bytes), "A5 45 EA");
  EXPECT_EQ(FormatHexBytes(bytes, ""), "A545EA");
  EXPECT_EQ(FormatHexBytes({}), "");
  std::string s;
  AppendHexWord(s, 0x0064);
  AppendHexWord(s, 0xFFFF);
  AppendHexByte(s, 0x0A);
  EXPECT_EQ(s, "0064FFFF0A");
  EXPECT_EQ(HexDigitChar(11), 'B');
}

TEST(HexFormat, RoundTripEveryByte) {
  for (int v = 0; v < 256; ++v) {
    std::string s;
    AppendHexByte(s, static_cast<uint8_t>(v));
    EXPECT_EQ(HexByteValue(s), v);
  }
}

}  // namespace
}  // namespace kq
