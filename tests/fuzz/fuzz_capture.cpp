// libFuzzer target: the capture file reader, on arbitrary file contents.
//
// Invariants checked (a violation aborts, which the fuzzer reports as a crash):
//  - a read always ends (kEnd or kError, never a loop), and stays ended;
//  - the file fed whole, byte by byte, or in pieces of a size taken from its length gives
//    the same header, the same records and the same error at the same offset;
//  - every record holds 1..kCaptureMaxRecordBytes bytes, times never go back, and header
//    plus records never take more bytes than the file has; an error's offset is inside it;
//  - a version 1.0 file read to its end, written again by CaptureWriter, is the same bytes.
// The test run sets -malloc_limit_mb, so an allocation sized by a length field is a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/capture.h"

namespace {

using kq::CaptureStatus;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Block {
  uint64_t timeUs;
  std::vector<uint8_t> bytes;
  bool operator==(const Block&) const = default;
};

struct Result {
  bool headerRead = false;
  kq::CaptureHeader header;
  std::vector<Block> blocks;
  CaptureStatus last = CaptureStatus::kNeedMore;
  kq::CaptureError error;
};

Result Read(std::span<const uint8_t> file, std::size_t piece) {
  Result r;
  kq::CaptureReader reader;
  std::size_t fed = 0, used = 0;
  // Each call either yields something or takes more input: this bounds a read.
  const std::size_t maxCalls = 2 * file.size() + 8;
  for (std::size_t call = 0; call < maxCalls; ++call) {
    const CaptureStatus s = reader.Next();
    switch (s) {
      case CaptureStatus::kNeedMore: {
        if (fed == file.size()) {
          reader.Finish();
        } else {
          const std::size_t n = std::min(piece, file.size() - fed);
          reader.Feed(file.subspan(fed, n));
          fed += n;
        }
        break;
      }
      case CaptureStatus::kHeader:
        Check(!r.headerRead);
        r.headerRead = true;
        r.header = reader.header();
        used = reader.offset();
        Check(used <= file.size());
        break;
      case CaptureStatus::kRecord: {
        Check(r.headerRead);
        const kq::CaptureRecord& rec = reader.record();
        Check(!rec.bytes.empty() && rec.bytes.size() <= kq::kCaptureMaxRecordBytes);
        Check(r.blocks.empty() || rec.timeUs >= r.blocks.back().timeUs);
        used += kq::kCaptureRecordHeadBytes + rec.bytes.size();
        Check(used <= reader.offset() && reader.offset() <= file.size());
        r.blocks.push_back({rec.timeUs, {rec.bytes.begin(), rec.bytes.end()}});
        break;
      }
      case CaptureStatus::kEnd:
      case CaptureStatus::kError:
        r.last = s;
        r.error = reader.error();
        Check(reader.Next() == s);
        if (s == CaptureStatus::kEnd) Check(r.headerRead && reader.offset() == file.size());
        if (s == CaptureStatus::kError) {
          Check(r.error.offset <= file.size() && !r.error.message.empty());
        }
        return r;
    }
  }
  Check(false);  // the read did not end
  return r;
}

bool SameHeader(const kq::CaptureHeader& a, const kq::CaptureHeader& b) {
  return a.versionMajor == b.versionMajor && a.versionMinor == b.versionMinor &&
         a.model == b.model && a.baudRate == b.baudRate && a.dataBits == b.dataBits &&
         a.parity == b.parity && a.stopBits == b.stopBits && a.startUtcMs == b.startUtcMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const Result whole = Read(file, size + 1);
  for (const std::size_t piece : {std::size_t{1}, 1 + size % 29}) {
    const Result r = Read(file, piece);
    Check(r.headerRead == whole.headerRead && r.last == whole.last);
    Check(!r.headerRead || SameHeader(r.header, whole.header));
    Check(r.blocks == whole.blocks);
    Check(r.error.kind == whole.error.kind && r.error.offset == whole.error.offset &&
          r.error.message == whole.error.message);
  }
  // A file of the version written today, read whole, is exactly what the writer makes.
  if (whole.last == CaptureStatus::kEnd && whole.header.versionMinor == kq::kCaptureMinor &&
      size >= 16 && data[12] == kq::kCaptureFixedHeaderBytes + whole.header.model.size() &&
      data[13] == 0 && data[14] == 0 && data[15] == 0) {
    std::vector<uint8_t> again;
    kq::CaptureWriter writer;
    Check(writer.AppendHeader(whole.header, again).empty());
    for (const Block& b : whole.blocks) writer.AppendRecord(b.timeUs, b.bytes, again);
    Check(again.size() == size && std::equal(again.begin(), again.end(), data));
  }
  return 0;
}
