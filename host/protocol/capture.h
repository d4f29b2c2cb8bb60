// Raw capture files: every received block with its arrival time, behind a header naming the
// model and the line settings. The byte layout is documented in docs/capture-format.md; the
// constants below are its numbers. Writer and reader work on bytes in memory, the callers do
// the file I/O (NextFromStream reads from a std::istream for callers that have one).
#ifndef KQ_PROTOCOL_CAPTURE_H
#define KQ_PROTOCOL_CAPTURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// First bytes of every capture file. The high first byte and the CR LF catch transfers that
// mangle binary files; a module stream never starts this way.
inline constexpr std::array<uint8_t, 8> kCaptureMagic = {0x89, 'K', 'Q', 'C', 'A', 'P', '\r', '\n'};
// The version this program writes. A reader takes every minor version of its major one
// (newer minors only add header fields at the end and record kinds, both skipped).
inline constexpr uint16_t kCaptureMajor = 1;
inline constexpr uint16_t kCaptureMinor = 0;
// Header of version 1.0 without the model name.
inline constexpr std::size_t kCaptureFixedHeaderBytes = 32;
// Bounds on lengths read from a file: anything larger is corruption, never an allocation.
inline constexpr uint32_t kCaptureMaxHeaderBytes = 64 * 1024;
inline constexpr std::size_t kCaptureMaxModelBytes = 255;
inline constexpr uint32_t kCaptureMaxRecordBytes = 1024 * 1024;
// A record: kind (1 byte), time (8), byte count (4), then the bytes.
inline constexpr std::size_t kCaptureRecordHeadBytes = 13;
inline constexpr uint8_t kCaptureRecordReceived = 1;

// Parity as its letter in the file: N E O M S.
enum class CaptureParity : uint8_t {
  kNone = 'N',
  kEven = 'E',
  kOdd = 'O',
  kMark = 'M',
  kSpace = 'S',
};

// Stop bits counted in halves, as the file holds them.
enum class CaptureStopBits : uint8_t {
  kOne = 2,
  kOneAndHalf = 3,
  kTwo = 4,
};

struct CaptureHeader {
  // As read from a file; the writer always writes kCaptureMajor.kCaptureMinor.
  uint16_t versionMajor = kCaptureMajor;
  uint16_t versionMinor = kCaptureMinor;
  std::string model;  // UTF-8, at most kCaptureMaxModelBytes bytes; may be empty
  uint32_t baudRate = 115200;
  uint8_t dataBits = 8;  // 5..8
  CaptureParity parity = CaptureParity::kNone;
  CaptureStopBits stopBits = CaptureStopBits::kOne;
  int64_t startUtcMs = 0;  // wall-clock time of the start, ms since 1970-01-01T00:00:00Z
};

// "115200 8N1", "9600 7E1.5".
std::string CaptureLineText(const CaptureHeader& header);

// One received block. bytes points into the reader: valid until its next Feed or Next.
struct CaptureRecord {
  uint64_t timeUs = 0;  // since the start, on a clock that never goes back
  std::span<const uint8_t> bytes;
};

enum class CaptureErrorKind {
  kNotACapture,      // no capture mark at the start
  kNewerVersion,     // a major version this program does not read
  kTruncatedHeader,  // the file ends inside the header
  kBadField,         // a header field holds a value the format does not allow
  kTruncatedRecord,  // the file ends inside a record
  kBadRecord,        // a record head holds a value the format does not allow
  kReadFailed,       // the stream failed (NextFromStream)
};

struct CaptureError {
  CaptureErrorKind kind = CaptureErrorKind::kNotACapture;
  uint64_t offset = 0;  // byte of the file where the fault was found
  std::string message;  // English, without file name or offset
};

// "FILE: byte N: message", the form every program shows a capture error in.
std::string FormatCaptureError(std::string_view file, const CaptureError& error);

// True when bytes begins with the whole capture mark (how kq-sim tells a capture from a
// plain byte file).
bool LooksLikeCapture(std::span<const uint8_t> bytes);

// Builds the bytes of a capture file; the caller writes them where it wants. Blocks longer
// than kCaptureMaxRecordBytes become several records with the same time; empty blocks
// none. A time before the previous record's is written as the previous one, so the file
// always reads back.
class CaptureWriter {
 public:
  // Appends the header to out and returns an empty string, or returns what stops the
  // header from being written (nothing appended): a field the format cannot hold.
  std::string AppendHeader(const CaptureHeader& header, std::vector<uint8_t>& out);

  // Appends the records of one received block.
  void AppendRecord(uint64_t timeUs, std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

 private:
  uint64_t lastTimeUs_ = 0;
};

// What CaptureReader::Next found.
enum class CaptureStatus {
  kNeedMore,  // feed more bytes, or call Finish at the end of the file
  kHeader,    // header() is read (always the first result other than kNeedMore)
  kRecord,    // record() holds the next record
  kEnd,       // the file ended after a whole record (or right after the header)
  kError,     // error() says what and where; every later Next says the same
};

// Reads a capture in pieces of any size: Feed the file's bytes in order, call Next until it
// asks for more, Finish at the end of the file. Holds at most the bytes fed and not yet
// consumed; lengths read from the file allocate nothing.
class CaptureReader {
 public:
  void Feed(std::span<const uint8_t> bytes);
  // No bytes follow: what is left is a whole record or a truncated one.
  void Finish() { finished_ = true; }
  // Ends the read with kReadFailed at the bytes fed so far.
  void Fail(std::string reason);

  CaptureStatus Next();

  const CaptureHeader& header() const { return header_; }
  const CaptureRecord& record() const { return record_; }
  const CaptureError& error() const { return error_; }
  // Bytes of the file read through (header and records returned or skipped).
  uint64_t offset() const { return base_ + pos_; }

 private:
  CaptureStatus NextHeader();
  CaptureStatus NextRecord();
  CaptureStatus Failed(CaptureErrorKind kind, uint64_t offset, std::string message);
  std::size_t Available() const { return buf_.size() - pos_; }
  const uint8_t* At() const { return buf_.data() + pos_; }

  std::vector<uint8_t> buf_;
  std::size_t pos_ = 0;  // next unread byte of buf_
  uint64_t base_ = 0;    // file offset of buf_[0]
  bool finished_ = false;
  bool headerDone_ = false;
  bool failed_ = false;
  uint64_t lastTimeUs_ = 0;
  CaptureHeader header_;
  CaptureRecord record_;
  CaptureError error_;
};

// Next, feeding the reader from in (in pieces of 64 KiB) whenever it asks for more; never
// returns kNeedMore.
CaptureStatus NextFromStream(std::istream& in, CaptureReader& reader);

}  // namespace kq

#endif  // KQ_PROTOCOL_CAPTURE_H
