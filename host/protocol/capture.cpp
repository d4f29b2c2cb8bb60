/*
 * Turns capture headers and received blocks into file bytes, and takes such bytes apart again
 * piece by piece. Both directions share the field offsets, the little-endian helpers and one set
 * of header checks. The writer appends to the caller's vector and needs the header appended before
 * the first record. The reader buffers what it is fed, yields the header first and then one record
 * per call, and consumes a header or record only once it is whole. The first failure sticks, and
 * each later Next returns it again.
 */
#include "protocol/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <type_traits>
#include <utility>

namespace kq {

namespace {

// Offsets of the header fields of version 1.0.
constexpr std::size_t kAtMajor = 8;
constexpr std::size_t kAtMinor = 10;
constexpr std::size_t kAtHeaderBytes = 12;
constexpr std::size_t kAtStart = 16;
constexpr std::size_t kAtBaud = 24;
constexpr std::size_t kAtDataBits = 28;
constexpr std::size_t kAtParity = 29;
constexpr std::size_t kAtStopBits = 30;
constexpr std::size_t kAtModelLength = 31;
constexpr std::size_t kAtModel = 32;
// Offsets inside a record head.
constexpr std::size_t kAtKind = 0;
constexpr std::size_t kAtTime = 1;
constexpr std::size_t kAtCount = 9;

constexpr std::size_t kStreamPiece = 64 * 1024;

// Little-endian integers, the byte order of every field.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  using U = std::make_unsigned_t<T>;
  // Working on the unsigned twin makes the right shift fill with zeros for negative values too.
  auto u = static_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<uint8_t>(u & 0xFFu));
    if constexpr (sizeof(T) > 1) u = static_cast<U>(u >> 8);
  }
}

template <typename T>
T Get(const uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  // Runs from the last byte to the first, so the highest byte ends up on top: 00 C2 01 00 becomes
  // 0x0001C200, which is 115200. The caller must have checked that sizeof(T) bytes are there; p
  // needs no alignment.
  for (std::size_t i = sizeof(T); i-- > 0;) u = static_cast<U>((u << 8) | p[i]);
  return static_cast<T>(u);
}

// Decodes each sequence to its code point, because the bit patterns of the bytes alone do not rule
// out every bad form. Empty text passes.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    uint32_t cp, min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0u) == 0xC0u) {
      len = 2, cp = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0u) == 0xE0u) {
      len = 3, cp = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8u) == 0xF0u) {
      len = 4, cp = c & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // min is the smallest code point that needs this length, so overlong forms fail: C0 80 decodes
    // to 0, below 0x80. Surrogates and values past 10FFFF fail too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool KnownParity(uint8_t code) {
  for (const CaptureParity p : {CaptureParity::kNone, CaptureParity::kEven, CaptureParity::kOdd,
                                CaptureParity::kMark, CaptureParity::kSpace}) {
    if (code == static_cast<uint8_t>(p)) return true;
  }
  return false;
}

bool KnownStopBits(uint8_t code) {
  return code >= static_cast<uint8_t>(CaptureStopBits::kOne) &&
         code <= static_cast<uint8_t>(CaptureStopBits::kTwo);
}

// The offset is where the field sits in the file; the reader reports it, while the writer uses the
// message alone.
struct FieldProblem {
  std::size_t offset;
  std::string message;
};

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v & 0xFFu);
  return text;
}

// The rules every header field keeps, for the writer and the reader alike.
std::optional<FieldProblem> CheckFields(const CaptureHeader& h) {
  // The first bad field ends the check, so one problem is reported even when several fields are
  // wrong.
  if (h.baudRate == 0) return FieldProblem{kAtBaud, "baud rate 0 is no line rate"};
  if (h.dataBits < 5 || h.dataBits > 8) {
    return FieldProblem{kAtDataBits,
                        "data bits " + std::to_string(h.dataBits) + " is not 5, 6, 7 or 8"};
  }
  if (!KnownParity(static_cast<uint8_t>(h.parity))) {
    return FieldProblem{kAtParity, "parity code " + Hex2(static_cast<uint8_t>(h.parity)) +
                                       " is none of N, E, O, M, S"};
  }
  if (!KnownStopBits(static_cast<uint8_t>(h.stopBits))) {
    return FieldProblem{kAtStopBits, "stop-bit code " + Hex2(static_cast<uint8_t>(h.stopBits)) +
                                         " is none of 2 (1), 3 (1.5), 4 (2)"};
  }
  // Can only stop the writer: the reader takes this length from a single byte, which cannot exceed
  // 255.
  if (h.model.size() > kCaptureMaxModelBytes) {
    return FieldProblem{kAtModelLength, "model name of " + std::to_string(h.model.size()) +
                                            " bytes is longer than " +
                                            std::to_string(kCaptureMaxModelBytes)};
  }
  if (!IsUtf8(h.model)) return FieldProblem{kAtModel, "model name is not UTF-8 text"};
  return std::nullopt;
}

std::string Seconds(uint64_t us) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(us / 1000000),
                static_cast<unsigned long long>(us % 1000000));
  return text;
}

std::string Version(uint16_t major, uint16_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

std::string CaptureLineText(const CaptureHeader& h) {
  std::string text = std::to_string(h.baudRate) + " " + std::to_string(h.dataBits);
  text += static_cast<char>(h.parity);
  switch (h.stopBits) {
    case CaptureStopBits::kOne:
      return text + "1";
    case CaptureStopBits::kOneAndHalf:
      return text + "1.5";
    case CaptureStopBits::kTwo:
      return text + "2";
  }
  // Reached when stopBits holds a code outside the enum, as a header that has not been through
  // CheckFields may.
  return text + "?";
}

std::string FormatCaptureError(std::string_view file, const CaptureError& error) {
  return std::string(file) + ": byte " + std::to_string(error.offset) + ": " + error.message;
}

bool LooksLikeCapture(std::span<const uint8_t> bytes) {
  // The size test comes first because std::equal reads as many bytes as the mark has.
  return bytes.size() >= kCaptureMagic.size() &&
         std::equal(kCaptureMagic.begin(), kCaptureMagic.end(), bytes.begin());
}

std::string CaptureWriter::AppendHeader(const CaptureHeader& h, std::vector<uint8_t>& out) {
  // Must come before the first append, since on a problem the caller is promised an untouched out.
  if (const auto problem = CheckFields(h)) return problem->message;
  out.insert(out.end(), kCaptureMagic.begin(), kCaptureMagic.end());
  Put(out, kCaptureMajor);
  Put(out, kCaptureMinor);
  // The length counts the whole header from the mark on: a 5-byte model name gives 32 + 5 = 37.
  Put(out, static_cast<uint32_t>(kCaptureFixedHeaderBytes + h.model.size()));
  Put(out, h.startUtcMs);
  Put(out, h.baudRate);
  Put(out, h.dataBits);
  Put(out, static_cast<uint8_t>(h.parity));
  Put(out, static_cast<uint8_t>(h.stopBits));
  // Fits one byte because CheckFields has limited the name to 255 bytes.
  Put(out, static_cast<uint8_t>(h.model.size()));
  out.insert(out.end(), h.model.begin(), h.model.end());
  // Lets the same writer begin another file, whose times start again from 0.
  lastTimeUs_ = 0;
  return {};
}

void CaptureWriter::AppendRecord(uint64_t timeUs, std::span<const uint8_t> bytes,
                                 std::vector<uint8_t>& out) {
  if (bytes.empty()) return;
  // The reader rejects a time that goes backwards, so an earlier one is raised: after 500, a block
  // at 480 is written with 500.
  lastTimeUs_ = std::max(lastTimeUs_, timeUs);
  while (!bytes.empty()) {
    // A block of 2.5 MiB becomes records of 1, 1 and 0.5 MiB.
    const std::size_t n = std::min<std::size_t>(bytes.size(), kCaptureMaxRecordBytes);
    Put(out, kCaptureRecordReceived);
    Put(out, lastTimeUs_);
    Put(out, static_cast<uint32_t>(n));
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
}

void CaptureReader::Feed(std::span<const uint8_t> bytes) {
  // An empty feed returns before the buffer moves, so the current record's bytes stay valid.
  if (bytes.empty() || failed_) return;
  // Drop what was consumed, so the buffer holds at most one unfinished piece plus the feed.
  if (pos_ > 0) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
    base_ += pos_;
    pos_ = 0;
  }
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  // The erase and insert above may move or free the bytes the last record pointed at, so its span
  // is cleared.
  record_ = {};
}

void CaptureReader::Fail(std::string reason) {
  // An earlier error is kept, as it names the first fault.
  if (failed_) return;
  // The offset is the end of all bytes fed, not the read position, because the input failed after
  // them.
  Failed(CaptureErrorKind::kReadFailed, base_ + buf_.size(), std::move(reason));
}

// Records the error and returns kError, so that callers can report and leave in one statement.
CaptureStatus CaptureReader::Failed(CaptureErrorKind kind, uint64_t offset, std::string message) {
  failed_ = true;
  error_ = {kind, offset, std::move(message)};
  record_ = {};
  return CaptureStatus::kError;
}

CaptureStatus CaptureReader::Next() {
  if (failed_) return CaptureStatus::kError;
  return headerDone_ ? NextRecord() : NextHeader();
}

CaptureStatus CaptureReader::NextHeader() {
  using K = CaptureErrorKind;
  const std::size_t have = Available();
  const uint8_t* p = At();
  // The mark is judged on the bytes there are: a wrong first byte needs no more input.
  const std::size_t markHave = std::min(have, kCaptureMagic.size());
  // With no bytes yet the range is empty and compares equal, so an empty file goes on to cutShort
  // below.
  if (!std::equal(p, p + markHave, kCaptureMagic.begin())) {
    return Failed(K::kNotACapture, 0,
                  "not a capture file: it does not begin with the capture mark "
                  "89 4B 51 43 41 50 0D 0A");
  }
  auto cutShort = [&](std::size_t needed) {
    if (have == 0) return Failed(K::kNotACapture, 0, "not a capture file: it is empty");
    return Failed(K::kTruncatedHeader, 0,
                  "the header is cut short: the file ends after " + std::to_string(have) +
                      " of its " + std::to_string(needed) + " bytes");
  };
  // The first 16 bytes hold the mark, the version and the header length. Until they are there the
  // true length is unknown, so the message names the fixed 32.
  if (have < kAtStart)
    return finished_ ? cutShort(kCaptureFixedHeaderBytes) : CaptureStatus::kNeedMore;

  const auto major = Get<uint16_t>(p + kAtMajor);
  const auto minor = Get<uint16_t>(p + kAtMinor);
  if (major == 0) {
    return Failed(
        K::kBadField, kAtMajor,
        "format version " + Version(major, minor) + " does not exist (versions start at 1.0)");
  }
  // Judged before the header length and the other fields, whose layout is only known for this
  // major version.
  if (major > kCaptureMajor) {
    return Failed(K::kNewerVersion, kAtMajor,
                  "format version " + Version(major, minor) +
                      " is newer than this program reads (" + Version(kCaptureMajor, 0) + " to " +
                      Version(kCaptureMajor, 65535) + "); open it with a newer program");
  }
  const auto headerBytes = Get<uint32_t>(p + kAtHeaderBytes);
  // The lower bound makes the reads of the fixed fields below stay inside the header; the upper
  // one limits how much input is awaited on the word of a corrupt length.
  if (headerBytes < kCaptureFixedHeaderBytes || headerBytes > kCaptureMaxHeaderBytes) {
    return Failed(K::kBadField, kAtHeaderBytes,
                  "header length " + std::to_string(headerBytes) + " is outside " +
                      std::to_string(kCaptureFixedHeaderBytes) + " to " +
                      std::to_string(kCaptureMaxHeaderBytes));
  }
  if (have < headerBytes) return finished_ ? cutShort(headerBytes) : CaptureStatus::kNeedMore;

  CaptureHeader h;
  h.versionMajor = major;
  h.versionMinor = minor;
  h.startUtcMs = Get<int64_t>(p + kAtStart);
  h.baudRate = Get<uint32_t>(p + kAtBaud);
  h.dataBits = p[kAtDataBits];
  // The enums have a fixed underlying type, so any byte may be cast; CheckFields judges the values
  // afterwards.
  h.parity = static_cast<CaptureParity>(p[kAtParity]);
  h.stopBits = static_cast<CaptureStopBits>(p[kAtStopBits]);
  const std::size_t modelBytes = p[kAtModelLength];
  // Must precede the copy of the name, which could otherwise take in record bytes or run past the
  // buffer. In a 32-byte header a name of even 1 byte fails.
  if (kAtModel + modelBytes > headerBytes) {
    return Failed(K::kBadField, kAtModelLength,
                  "model name of " + std::to_string(modelBytes) + " bytes runs past the " +
                      std::to_string(headerBytes) + "-byte header");
  }
  h.model.assign(reinterpret_cast<const char*>(p + kAtModel), modelBytes);
  if (const auto problem = CheckFields(h)) {
    return Failed(K::kBadField, problem->offset, problem->message);
  }
  // A newer minor version's fields follow the model name; this reader skips them.
  header_ = std::move(h);
  // Steps by the stated length rather than by 32 plus the name, which is what skips added fields.
  pos_ += headerBytes;
  headerDone_ = true;
  return CaptureStatus::kHeader;
}

CaptureStatus CaptureReader::NextRecord() {
  using K = CaptureErrorKind;
  // Records of kinds a newer minor version added are skipped, so this may take several.
  for (;;) {
    const std::size_t have = Available();
    const uint64_t at = offset();
    const uint8_t* p = At();
    auto cutShort = [&](std::size_t needed) {
      return Failed(K::kTruncatedRecord, at,
                    "the last record is cut short: the file ends after " + std::to_string(have) +
                        " of its " + std::to_string(needed) + " bytes");
    };
    if (have < kCaptureRecordHeadBytes) {
      if (!finished_) return CaptureStatus::kNeedMore;
      // Ending exactly between two records is the regular end; any leftover bytes make a truncated
      // record.
      if (have == 0) return CaptureStatus::kEnd;
      return cutShort(kCaptureRecordHeadBytes);
    }
    const uint8_t kind = p[kAtKind];
    const bool known = kind == kCaptureRecordReceived;
    // An unknown kind is an error unless the file's minor version is above kCaptureMinor: kind 7
    // fails in a 1.0 file and is skipped in a 1.1 file.
    if (!known && header_.versionMinor <= kCaptureMinor) {
      return Failed(K::kBadRecord, at + kAtKind,
                    "record kind " + Hex2(kind) + " is unknown to format version " +
                        Version(header_.versionMajor, header_.versionMinor));
    }
    const auto timeUs = Get<uint64_t>(p + kAtTime);
    const auto count = Get<uint32_t>(p + kAtCount);
    // Checked before waiting for the bytes, so a corrupt count cannot make the reader buffer
    // without limit.
    if (count == 0 || count > kCaptureMaxRecordBytes) {
      return Failed(K::kBadRecord, at + kAtCount,
                    "record length " + std::to_string(count) + " is outside 1 to " +
                        std::to_string(kCaptureMaxRecordBytes));
    }
    // Equal times pass, since the pieces of one split block share their time.
    if (timeUs < lastTimeUs_) {
      return Failed(K::kBadRecord, at + kAtTime,
                    "record time " + Seconds(timeUs) + " is before the previous record's " +
                        Seconds(lastTimeUs_));
    }
    const std::size_t whole = kCaptureRecordHeadBytes + count;
    // Nothing has been consumed yet, so the next call reads this record's head again from the
    // start.
    if (have < whole) return finished_ ? cutShort(whole) : CaptureStatus::kNeedMore;
    lastTimeUs_ = timeUs;
    pos_ += whole;
    if (known) {
      // The span points into buf_ without a copy. Advancing pos_ leaves those bytes in place; the
      // next non-empty Feed drops them.
      record_ = {timeUs, std::span<const uint8_t>(p + kCaptureRecordHeadBytes, count)};
      return CaptureStatus::kRecord;
    }
  }
}

CaptureStatus NextFromStream(std::istream& in, CaptureReader& reader) {
  std::vector<uint8_t> piece;
  for (;;) {
    // Asks the reader first, so buffered records are returned before more input is read.
    const CaptureStatus status = reader.Next();
    if (status != CaptureStatus::kNeedMore) return status;
    // What was read before a failure is still handed out.
    if (in.bad()) {
      reader.Fail("reading the file failed");
      // Goes round once more so that Next returns the error just set.
      continue;
    }
    piece.resize(kStreamPiece);
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    reader.Feed(std::span<const uint8_t>(piece.data(), got));
    // The last piece is usually short but not empty; the read after it gets 0 bytes and marks the
    // end. A bad stream is left to the check above, so it does not pass for a regular end.
    if (got == 0 && !in.bad()) reader.Finish();
  }
}

}  // namespace kq
