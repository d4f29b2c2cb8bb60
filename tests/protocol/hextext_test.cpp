/*
 * Checks the conversions between bytes and hex text, and the bounded hex log built on them. Single
 * digits and single byte values are parsed strictly, while free text is read leniently, with other
 * characters acting as separators. The log tests give the same bytes to two logs by different
 * routes, in blocks, one at a time, or with all line ends at once, and require equal lines. State
 * is kept between rounds, so each round starts from whatever open line and full log the previous
 * one left.
 */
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
  // The characters /, :, @, ` and the G's sit right beside the valid ranges in ASCII, so they
  // catch a bound that is off by one. The last two are Unicode digits that are not hex digits.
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
  // One or two digits make a value, and anything else, spaces included, gives -1. A refusal can't
  // be mistaken for a byte, as bytes run from 0 to 255.
  for (const auto& c : cases) EXPECT_EQ(HexByteValue(c.text), c.value) << '"' << c.text << '"';
}

struct ParseCase {
  std::string text;
  Bytes bytes;
};

// Edge cases of hex text parsing.
TEST(ParseHexText, Table) {
  // Digits pair up from the left, and a separator or the end of the text closes a lone digit as a
  // byte of its own. So "A55" gives A5 05, and "0xA5" gives 00 A5 because the x ends the 0.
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
    // The count must agree with the parser on every text, odd digits and separators included.
    EXPECT_EQ(HexTextByteCount(c.text), c.bytes.size()) << '"' << c.text << '"';
  }
}

TEST(ParseHexText, LongTextGivesEveryByte) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "5A ";
  EXPECT_EQ(ParseHexText(text).size(), 6000u);  // more than one send buffer once held
  EXPECT_EQ(HexTextByteCount(text), 6000u);
}

TEST(HexFormat, LogByteAndRuns) {
  std::string s;
  AppendHexLogByte(s, 0x5A);
  EXPECT_EQ(s, "5A ");
  const uint8_t bytes[] = {0x5A, 0x5A, 0x45, 0x00, 0xff};
  // Appends to the 5A already there, so the result starts with three of them. Each byte keeps its
  // trailing space, which lets runs be joined without a separator.
  AppendHexLogBytes(s, bytes);
  EXPECT_EQ(s, "5A 5A 5A 45 00 FF ");
  EXPECT_EQ(kHexLogLineEnd, "\r\n");
}

// One step of feeding a hex log: bytes, or a frame's line end when empty.
using LogSteps = std::vector<Bytes>;

std::vector<std::string> LinesOf(const HexLogLines& log) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < log.lineCount(); ++i) lines.emplace_back(log.line(i));
  return lines;
}

TEST(HexLogLines, BreaksEndsAndKeepsTheNewestLines) {
  const struct {
    const char* name;
    LogSteps steps;
    std::vector<std::string> lines;
  } rows[] = {
      {"a short run", {{0x5A, 0x5A, 0x45}}, {"5A 5A 45 "}},
      {"a full line stays open until the next byte", {{1, 2, 3, 4}, {5}}, {"01 02 03 04 ", "05 "}},
      {"a frame of exactly one line", {{1, 2, 3, 4}, {}, {5}}, {"01 02 03 04 ", "05 "}},
      {"a line end ends a short line", {{1, 2}, {}, {3}, {}}, {"01 02 ", "03 "}},
      {"a line end with no open line adds nothing", {{}, {1}, {}, {}, {2}}, {"01 ", "02 "}},
      {"a run is broken after four bytes",
       {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
       {"00 01 02 03 ", "04 05 06 07 ", "08 09 "}},
      {"only the newest three lines stay",
       {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
       {"04 05 06 07 ", "08 09 0A 0B ", "0C 0D "}},
      {"a run split across calls breaks where it would whole",
       {{0, 1, 2}, {3, 4, 5, 6, 7}, {8}},
       {"00 01 02 03 ", "04 05 06 07 ", "08 "}},
      {"a long frame spans lines and ends with its line end",
       {{9}, {}, {1, 2, 3, 4, 5}, {}, {6}},
       {"01 02 03 04 ", "05 ", "06 "}},
  };
  for (const auto& r : rows) {
    // Three lines of four bytes, small enough for a few bytes to fill a line and push out the
    // oldest one.
    HexLogLines log(3, 4);
    for (const Bytes& step : r.steps) {
      if (step.empty()) {
        log.EndLine();
      } else {
        log.AppendBytes(step);
      }
    }
    EXPECT_EQ(LinesOf(log), r.lines) << r.name;
  }
}

TEST(HexLogLines, StaysBoundedAndMatchesByteByByteFeeding) {
  // A stream no frame ever ends, in blocks of any size up to one port read.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  HexLogLines blocks(12, 13), single(12, 13);
  for (int block = 0; block < 200; ++block) {
    // Blocks have 0 to 10241 bytes, while the log holds at most 12 * 13 = 156, so most blocks
    // replace the whole log.
    Bytes bytes(next() % 10242);
    for (uint8_t& b : bytes) b = uint8_t(next() >> 16);
    blocks.AppendBytes(bytes);
    for (uint8_t b : bytes) single.AppendBytes({&b, 1});
    // Ending lines now and then moves the point where later lines break, so the two logs are also
    // compared from shifted starts.
    if (block % 7 == 0) {
      blocks.EndLine();
      single.EndLine();
    }
    ASSERT_LE(blocks.lineCount(), 12u);
    // 13 bytes at three characters each, the trailing space included, make 39.
    for (std::size_t i = 0; i < blocks.lineCount(); ++i) ASSERT_LE(blocks.line(i).size(), 39u);
    // A long block skips the lines it would push out again: the same log after every block.
    ASSERT_EQ(LinesOf(blocks), LinesOf(single)) << "block " << block;
  }
  EXPECT_EQ(blocks.lineCount(), 12u);

  blocks.Clear();
  EXPECT_EQ(blocks.Joined("\n"), "");
  const uint8_t run[] = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  blocks.AppendBytes(run);
  // 14 bytes fill one line of 13 and open a second. The separator goes between lines only, after
  // the space that ends the first.
  EXPECT_EQ(blocks.Joined("\n"), "FF 01 02 03 04 05 06 07 08 09 0A 0B 0C \n0D ");
}

// Lines ended at given offsets: the same log as bytes and line ends fed in turn, from any
// start (an open line, a full log), for few or many lines, short or long ones.
TEST(HexLogLines, LinesAtOnceMatchBytesAndLineEndsInTurn) {
  uint32_t seed = 777;
  auto next = [&](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 8) % n; };
  HexLogLines atOnce(12, 13), inTurn(12, 13);
  for (int round = 0; round < 300; ++round) {
    // Every third round is shorter than 40 bytes, so part of the older log survives; the others
    // can replace it completely.
    Bytes bytes(next(round % 3 == 0 ? 40 : 3000));
    for (uint8_t& b : bytes) b = uint8_t(next(256));
    std::vector<uint32_t> ends;
    for (uint32_t at = 0; bytes.size() > 0;) {
      // Ends lie 1 to 14 bytes apart, around the line width of 13, and in every fifth round up to
      // 40 apart, so that one piece can span four lines.
      at += 1 + next(round % 5 == 0 ? 40 : 14);
      if (at > bytes.size()) break;
      ends.push_back(at);
      if (round % 11 == 0 && next(4) == 0) ends.push_back(at);  // nothing between two ends
    }
    // Some rounds finish exactly at a line end, with no open line left. This may repeat an offset
    // already in the list, which must add no line.
    if (round % 4 == 0 && !bytes.empty()) ends.push_back(uint32_t(bytes.size()));
    // Each end is the offset just past the last byte of its line, in rising order. Bytes after the
    // last end stay in an open line that the next round continues.
    atOnce.AppendLines(bytes, ends);
    std::size_t from = 0;
    for (const uint32_t end : ends) {
      // The same input in its plain form: the bytes up to each end, then the line end. A repeated
      // offset gives an empty span here.
      inTurn.AppendBytes(std::span(bytes).subspan(from, end - from));
      inTurn.EndLine();
      from = end;
    }
    inTurn.AppendBytes(std::span(bytes).subspan(from));
    ASSERT_EQ(LinesOf(atOnce), LinesOf(inTurn)) << "round " << round;
  }
}

TEST(HexFormat, BytesWordsAndDigits) {
  const uint8_t bytes[] = {0xA5, 0x45, 0xEA};
  EXPECT_EQ(FormatHexBytes(bytes), "A5 45 EA");
  // The separator goes between bytes only, so an empty one gives a plain run of digits and, unlike
  // the log form, no space follows the last byte.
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
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int v = 0; v < 256; ++v) {
    std::string s;
    AppendHexByte(s, static_cast<uint8_t>(v));
    EXPECT_EQ(HexByteValue(s), v);
  }
}

}  // namespace
}  // namespace kq
