/*
 * Converts between bytes and hex text, and keeps a hex log limited to a number of lines.
 * HexLogLines is a ring over one flat byte array with a fixed-size slot per line, and bytes become
 * text only when line or Joined is called. first_ is the slot of the oldest line, count_ the
 * number of lines held, and open_ tells whether the newest line may still take bytes.
 */
#include "protocol/hextext.h"

#include <algorithm>

namespace kq {

int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  return -1;
}

int HexByteValue(std::string_view text) {
  if (text.size() == 1) return HexDigitValue(static_cast<unsigned char>(text[0]));
  if (text.size() != 2) return -1;
  const int hi = HexDigitValue(static_cast<unsigned char>(text[0]));
  const int lo = HexDigitValue(static_cast<unsigned char>(text[1]));
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

namespace {

// Walks the text as ParseHexText reads it and hands each byte to emit.
template <typename Emit>
void WalkHexText(std::string_view text, Emit&& emit) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && HexDigitValue(static_cast<unsigned char>(text[i])) < 0) ++i;
    if (i >= n) break;
    // A digit pairs only with a digit right behind it; a lone one is a byte by itself. "1A F 203"
    // gives 1A, 0F, 20, 03.
    if (i + 1 < n && HexDigitValue(static_cast<unsigned char>(text[i + 1])) >= 0) {
      emit(static_cast<uint8_t>(HexByteValue(text.substr(i, 2))));
    } else {
      emit(static_cast<uint8_t>(HexDigitValue(static_cast<unsigned char>(text[i]))));
    }
    // After a lone digit this also steps over the next character, already known not to be a digit.
    i += 2;
  }
}

}  // namespace

std::vector<uint8_t> ParseHexText(std::string_view text) {
  std::vector<uint8_t> bytes;
  // Each byte uses up two characters, except perhaps a last lone digit, hence the + 1.
  bytes.reserve(text.size() / 2 + 1);
  WalkHexText(text, [&](uint8_t b) { bytes.push_back(b); });
  return bytes;
}

std::size_t HexTextByteCount(std::string_view text) {
  std::size_t count = 0;
  WalkHexText(text, [&](uint8_t) { ++count; });
  return count;
}

void AppendHexByte(std::string& out, uint8_t b) {
  out.push_back(HexDigitChar(b >> 4u));
  out.push_back(HexDigitChar(b));
}

void AppendHexLogByte(std::string& out, uint8_t b) {
  AppendHexByte(out, b);
  out.push_back(' ');
}

void AppendHexLogBytes(std::string& out, std::span<const uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* p = out.data() + start;
  for (const uint8_t b : bytes) {
    *p++ = HexDigitChar(b >> 4u);
    *p++ = HexDigitChar(b);
    *p++ = ' ';
  }
}

// Both limits are raised to at least 1 because they are used as divisors later. All line storage
// is allocated here.
HexLogLines::HexLogLines(std::size_t maxLines, std::size_t bytesPerLine)
    : maxLines_(std::max<std::size_t>(maxLines, 1)),
      bytesPerLine_(std::max<std::size_t>(bytesPerLine, 1)),
      bytes_(maxLines_ * bytesPerLine_),
      sizes_(maxLines_) {}

std::size_t HexLogLines::NewLine() {
  if (count_ < maxLines_) {
    ++count_;
  } else {
    // When full, the oldest slot becomes the newest line: with 3 slots and first_ at 0, first_
    // moves to 1 and slot (1 + 3 - 1) % 3 = 0 is reused.
    first_ = (first_ + 1) % maxLines_;
  }
  const std::size_t slot = (first_ + count_ - 1) % maxLines_;
  sizes_[slot] = 0;
  open_ = true;
  return slot;
}

void HexLogLines::AppendBytes(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // Adding maxLines_ before taking 1 away keeps the unsigned index from wrapping below zero
    // while the log is empty.
    std::size_t slot = (first_ + count_ + maxLines_ - 1) % maxLines_;
    if (count_ == 0 || !open_ || sizes_[slot] >= bytesPerLine_) {
      // Whole lines that newer ones would push out again are never written.
      const std::size_t whole = bytes.size() / bytesPerLine_;
      // Skipping a multiple of the line length keeps the breaks where they would have been. With 3
      // lines of 16, 100 bytes hold 6 whole lines, so 48 bytes are skipped.
      if (whole > maxLines_) bytes = bytes.subspan((whole - maxLines_) * bytesPerLine_);
      slot = NewLine();
    }
    const std::size_t take = std::min(bytes.size(), bytesPerLine_ - sizes_[slot]);
    std::copy_n(bytes.begin(), take,
                bytes_.begin() + std::ptrdiff_t(slot * bytesPerLine_ + sizes_[slot]));
    sizes_[slot] += take;
    bytes = bytes.subspan(take);
  }
}

// Only marks the line; the next one starts when bytes arrive, so ending twice adds no empty line.
void HexLogLines::EndLine() { open_ = false; }

// Leaves the same lines as appending and ending each piece in turn. lineEnds must rise and stay
// within bytes, or the unsigned differences wrap.
void HexLogLines::AppendLines(std::span<const uint8_t> bytes, std::span<const uint32_t> lineEnds) {
  const auto linesOf = [this](std::size_t n) { return (n + bytesPerLine_ - 1) / bytesPerLine_; };
  // From the newest line back: the lines after line end k push out all before it, so the
  // bytes up to it are never written.
  std::size_t first = 0;  // the first line end whose bytes are written
  std::size_t lines = linesOf(bytes.size() - (lineEnds.empty() ? 0 : lineEnds.back()));
  // With 3 lines of 16, 60 bytes and ends at 20, 30 and 50, the tail takes 1 line and bytes 30 to
  // 50 take 2. That fills the log, so first becomes 2 and writing starts at byte 30.
  for (std::size_t k = lineEnds.size(); k-- > 0;) {
    if (lines >= maxLines_) {
      first = k + 1;
      // Closes a line left open by an earlier call, which the skipped bytes would have ended;
      // otherwise the kept bytes would be joined to it.
      EndLine();
      break;
    }
    lines += linesOf(lineEnds[k] - (k > 0 ? lineEnds[k - 1] : 0));
  }
  std::size_t from = first > 0 ? lineEnds[first - 1] : 0;
  for (std::size_t k = first; k < lineEnds.size(); ++k) {
    AppendBytes(bytes.subspan(from, lineEnds[k] - from));
    EndLine();
    from = lineEnds[k];
  }
  AppendBytes(bytes.subspan(from));
}

// Stored bytes and sizes stay, as NewLine zeroes a slot's size before it is used again.
void HexLogLines::Clear() {
  first_ = 0;
  count_ = 0;
  open_ = false;
}

std::span<const uint8_t> HexLogLines::Bytes(std::size_t i) const {
  const std::size_t slot = (first_ + i) % maxLines_;
  return {bytes_.data() + slot * bytesPerLine_, sizes_[slot]};
}

std::string HexLogLines::line(std::size_t i) const {
  std::string text;
  AppendHexLogBytes(text, Bytes(i));
  return text;
}

std::string HexLogLines::Joined(std::string_view separator) const {
  std::string text;
  text.reserve(count_ * (3 * bytesPerLine_ + separator.size()));
  for (std::size_t i = 0; i < count_; ++i) {
    if (i > 0) text += separator;
    AppendHexLogBytes(text, Bytes(i));
  }
  return text;
}

void AppendHexWord(std::string& out, uint16_t v) {
  AppendHexByte(out, static_cast<uint8_t>(v >> 8u));
  AppendHexByte(out, static_cast<uint8_t>(v & 0xFFu));
}

std::string FormatHexBytes(std::span<const uint8_t> bytes, std::string_view separator) {
  std::string out;
  out.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.append(separator);
    AppendHexByte(out, bytes[i]);
  }
  return out;
}

}  // namespace kq
