// Hex text: the form in which the host holds, types and sends every command, and the form
// in which it logs received bytes.
#ifndef KQ_PROTOCOL_HEXTEXT_H
#define KQ_PROTOCOL_HEXTEXT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// 0..9 for '0'..'9', 10..15 for 'A'..'F' and 'a'..'f', -1 for any other character.
int HexDigitValue(char32_t c);

// Value of a text of one hex digit, or 16 * first + second for two; -1 when the text has
// another length or a character is not a hex digit.
int HexByteValue(std::string_view text);

// The bytes of a hex text: characters that are not hex digits are skipped; two
// adjacent digits give one byte; a digit not followed by a digit gives one byte by itself.
// The text is read byte by byte; UTF-8 text parses as its characters would (no byte of a
// multi-byte sequence is a hex digit). Every byte of the text is returned, however many.
std::vector<uint8_t> ParseHexText(std::string_view text);

// Number of bytes ParseHexText(text) gives, without building them.
std::size_t HexTextByteCount(std::string_view text);

// Upper-case hex digit of v (0..15).
constexpr char HexDigitChar(unsigned v) { return "0123456789ABCDEF"[v & 0xFu]; }

// Appends b as two upper-case hex digits ("5A").
void AppendHexByte(std::string& out, uint8_t b);

// Appends b as the hex log shows it: two upper-case digits and one space ("5A ").
void AppendHexLogByte(std::string& out, uint8_t b);

// Appends every byte of bytes as AppendHexLogByte does.
void AppendHexLogBytes(std::string& out, std::span<const uint8_t> bytes);

// Line end the hex log appends after an accepted frame.
inline constexpr std::string_view kHexLogLineEnd = "\r\n";

// The hex receive log as lines, bounded whatever the stream holds. Each byte is written as
// AppendHexLogByte does; a line ends at a frame's line end or is broken before a byte that
// would take it past bytesPerLine bytes; only the newest maxLines lines are kept.
class HexLogLines {
 public:
  HexLogLines(std::size_t maxLines, std::size_t bytesPerLine);

  void AppendBytes(std::span<const uint8_t> bytes);
  // Ends the line being written; with none, nothing happens (the log holds no empty line).
  void EndLine();
  // The same as AppendBytes of the bytes up to each line end in turn, each followed by
  // EndLine, then AppendBytes of the rest; lineEnds are offsets in bytes, rising. Costs what
  // the newest lines cost, however many lines the bytes hold.
  void AppendLines(std::span<const uint8_t> bytes, std::span<const uint32_t> lineEnds);
  void Clear();

  std::size_t lineCount() const { return count_; }
  // Line i, oldest first, without a line end.
  std::string line(std::size_t i) const;
  // Every line, oldest first, joined by separator.
  std::string Joined(std::string_view separator) const;

 private:
  // The bytes of line i, oldest first.
  std::span<const uint8_t> Bytes(std::size_t i) const;
  std::size_t NewLine();

  // Lines are kept as bytes and written as text only when read: a fast stream pushes
  // thousands of lines a second through a log that shows a dozen.
  std::size_t maxLines_;
  std::size_t bytesPerLine_;
  std::vector<uint8_t> bytes_;      // maxLines_ slots of bytesPerLine_ bytes
  std::vector<std::size_t> sizes_;  // bytes used in each slot
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool open_ = false;  // the newest line takes further bytes
};

// Appends v as four upper-case hex digits, high byte first ("0064").
void AppendHexWord(std::string& out, uint16_t v);

// The bytes as pairs of upper-case digits joined by separator: {A5,45,EA} -> "A5 45 EA".
std::string FormatHexBytes(std::span<const uint8_t> bytes, std::string_view separator = " ");

}  // namespace kq

#endif  // KQ_PROTOCOL_HEXTEXT_H
