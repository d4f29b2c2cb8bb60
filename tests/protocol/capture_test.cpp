/*
 * Tests the capture file format from both sides: files built by CaptureWriter are read back by
 * CaptureReader, whole, in pieces and after damage. Write and Read carry most of the tests; Read
 * runs the reader's loop of asking for a result, feeding bytes when more are needed and calling
 * Finish once the input is used up. The damage tests start from one small good file with known
 * offsets, so an expected error can name the exact byte. A change to the layout therefore moves
 * those offsets and the byte table together.
 */
#include "protocol/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

struct Block {
  uint64_t timeUs;
  Bytes bytes;
  bool operator==(const Block&) const = default;
};

// The five-letter model makes the header 32 + 5 = 37 bytes long, and later offsets count on that.
CaptureHeader Kq620Header() {
  CaptureHeader h;
  h.model = "KQ620";
  h.baudRate = 115200;
  h.startUtcMs = 1700000000123;
  return h;
}

// One writer serves the whole file because it remembers the last time written and holds later
// records to it.
Bytes Write(const CaptureHeader& h, const std::vector<Block>& blocks) {
  Bytes out;
  CaptureWriter w;
  EXPECT_EQ(w.AppendHeader(h, out), "");
  for (const Block& b : blocks) w.AppendRecord(b.timeUs, b.bytes, out);
  return out;
}

// Everything a read gives: the header, the records, and how it ended.
struct ReadResult {
  // If the header itself is bad, first and last both hold the error and blocks stays empty.
  CaptureStatus first = CaptureStatus::kNeedMore;
  CaptureHeader header;
  std::vector<Block> blocks;
  CaptureStatus last = CaptureStatus::kNeedMore;
  CaptureError error;
};

// Feeds the file in pieces of `piece` bytes (0: all at once), taking every result.
ReadResult Read(const Bytes& file, std::size_t piece = 0) {
  ReadResult r;
  CaptureReader reader;
  std::size_t fed = 0;
  bool headerSeen = false;
  // The loop ends on an end or an error. Once Finish is called the reader must give one of these;
  // a further kNeedMore would keep it going forever.
  for (;;) {
    const CaptureStatus s = reader.Next();
    if (s == CaptureStatus::kNeedMore) {
      // An empty file comes here at once, so Finish is called without any Feed.
      if (fed == file.size()) {
        reader.Finish();
      } else {
        const std::size_t n = piece == 0 ? file.size() - fed : std::min(piece, file.size() - fed);
        reader.Feed(std::span<const uint8_t>(file).subspan(fed, n));
        fed += n;
      }
      continue;
    }
    // The first real result is noted apart. A header goes round again, while anything else falls
    // through to the checks below.
    if (!headerSeen) {
      headerSeen = true;
      r.first = s;
      if (s == CaptureStatus::kHeader) {
        r.header = reader.header();
        continue;
      }
    }
    if (s != CaptureStatus::kRecord) {
      r.last = s;
      r.error = reader.error();
      EXPECT_EQ(reader.Next(), s) << "a finished read stays finished";
      return r;
    }
    const CaptureRecord& rec = reader.record();
    // The bytes are copied into the Block, so the result does not depend on the reader after Read
    // returns.
    r.blocks.push_back({rec.timeUs, Bytes(rec.bytes.begin(), rec.bytes.end())});
  }
}

void ExpectSameHeader(const CaptureHeader& a, const CaptureHeader& b) {
  EXPECT_EQ(a.versionMajor, b.versionMajor);
  EXPECT_EQ(a.versionMinor, b.versionMinor);
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.baudRate, b.baudRate);
  EXPECT_EQ(a.dataBits, b.dataBits);
  EXPECT_EQ(a.parity, b.parity);
  EXPECT_EQ(a.stopBits, b.stopBits);
  EXPECT_EQ(a.startUtcMs, b.startUtcMs);
}

// The layout docs/capture-format.md shows, byte for byte: a file written today reads in
// every later version of the program, so these bytes never change.
TEST(CaptureFormat, BytesAsDocumented) {
  // Every byte of the time differs, so a wrong byte order cannot pass. It is stored low byte
  // first: 05 04 03 02 01 and three zeros.
  const Bytes file = Write(Kq620Header(), {{0x0102030405, {0x5A, 0x5A, 0x15}}});
  const Bytes expected = {
      0x89, 'K',  'Q',  'C',  'A',  'P',  0x0D, 0x0A,  // mark
      0x01, 0x00, 0x00, 0x00,                          // version 1.0
      0x25, 0x00, 0x00, 0x00,                          // header length 37
      0x7B, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0x00, 0x00,  // 1700000000123 ms
      0x00, 0xC2, 0x01, 0x00,                          // 115200 baud
      0x08, 'N',  0x02,                                // 8 data bits, no parity, 1 stop bit
      0x05, 'K',  'Q',  '6',  '2',  '0',               // model
      0x01,                                            // record: received bytes
      0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00,  // at 0x0102030405 us
      0x03, 0x00, 0x00, 0x00, 0x5A, 0x5A, 0x15,        // 3 bytes
  };
  EXPECT_EQ(file, expected);
  EXPECT_TRUE(LooksLikeCapture(file));
}

// Random blocks at random, rising times read back the same, in whatever pieces the file is
// fed; a block over the record bound comes back as records of the same time.
TEST(CaptureFormat, RoundTrip) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  CaptureHeader h;
  h.model = "KQ630 模块";
  h.baudRate = 921600;
  h.dataBits = 7;
  h.parity = CaptureParity::kSpace;
  h.stopBits = CaptureStopBits::kOneAndHalf;
  // Minus one day in milliseconds, to show that the start time keeps its sign.
  h.startUtcMs = -86400000;
  std::vector<Block> blocks;
  uint64_t t = 0;
  for (int i = 0; i < 300; ++i) {
    // About a third of the blocks or more repeat the time before them, because equal times are
    // allowed and only falling ones are not.
    t += rng() % 3 == 0 ? 0 : rng() % 100000;
    // The 1 + keeps each block non-empty; the writer drops empty ones, and the lists would no
    // longer match.
    Block b{t, Bytes(1 + rng() % 5000)};
    for (uint8_t& x : b.bytes) x = static_cast<uint8_t>(rng());
    blocks.push_back(std::move(b));
  }
  // Ten bytes over the bound, so this one block must come back as a full record and a record of 10
  // bytes.
  blocks.push_back({t + 1, Bytes(kCaptureMaxRecordBytes + 10, 0xA5)});
  // The largest time has to come last, since no later block could rise above it.
  blocks.push_back({UINT64_MAX, {0x55}});
  const Bytes file = Write(h, blocks);

  std::vector<Block> expected(blocks.begin(), blocks.end() - 2);
  expected.push_back({t + 1, Bytes(kCaptureMaxRecordBytes, 0xA5)});
  expected.push_back({t + 1, Bytes(10, 0xA5)});
  expected.push_back({UINT64_MAX, {0x55}});
  // 0 feeds the file whole and 1 splits every field; 13 is the length of a record head. Bigger
  // pieces can hold several records at once.
  for (const std::size_t piece :
       {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{4096}, std::size_t{100000}}) {
    SCOPED_TRACE(piece);
    const ReadResult r = Read(file, piece);
    ASSERT_EQ(r.first, CaptureStatus::kHeader);
    ExpectSameHeader(r.header, h);
    EXPECT_EQ(r.last, CaptureStatus::kEnd) << r.error.message;
    EXPECT_TRUE(r.blocks == expected);
  }
  const ReadResult headerOnly = Read(Write(h, {}));
  EXPECT_EQ(headerOnly.first, CaptureStatus::kHeader);
  EXPECT_EQ(headerOnly.last, CaptureStatus::kEnd);
  EXPECT_TRUE(headerOnly.blocks.empty());
}

// The writer keeps every file readable: empty blocks give no record, a time before the
// last one is written as the last one.
TEST(CaptureWriter, EmptyBlocksAndTimesGoingBack) {
  // The block at 400 comes back at 500 and not at 600: an empty block leaves no record and does
  // not move the last time either.
  const Bytes file = Write(Kq620Header(), {{500, {1}}, {600, {}}, {400, {2}}, {700, {3}}});
  const ReadResult r = Read(file);
  EXPECT_EQ(r.last, CaptureStatus::kEnd) << r.error.message;
  EXPECT_TRUE(r.blocks == (std::vector<Block>{{500, {1}}, {500, {2}}, {700, {3}}}));
}

TEST(CaptureWriter, RefusesFieldsTheFormatCannotHold) {
  struct Case {
    const char* name;
    void (*change)(CaptureHeader&);
    const char* message;
  };
  // Each row spoils one field of a good header. A stop-bit code of 1 is refused because one stop
  // bit is stored as 2, and C0 AF is an overlong form that UTF-8 forbids.
  const Case cases[] = {
      {"baud 0", [](CaptureHeader& h) { h.baudRate = 0; }, "baud rate 0"},
      {"4 data bits", [](CaptureHeader& h) { h.dataBits = 4; }, "data bits 4"},
      {"9 data bits", [](CaptureHeader& h) { h.dataBits = 9; }, "data bits 9"},
      {"parity", [](CaptureHeader& h) { h.parity = static_cast<CaptureParity>('X'); },
       "parity code 0x58"},
      {"stop bits", [](CaptureHeader& h) { h.stopBits = static_cast<CaptureStopBits>(1); },
       "stop-bit code 0x01"},
      {"long model", [](CaptureHeader& h) { h.model.assign(256, 'K'); }, "256 bytes"},
      {"not UTF-8", [](CaptureHeader& h) { h.model = "KQ\xC0\xAF"; }, "not UTF-8"},
  };
  for (const Case& c : cases) {
    CaptureHeader h = Kq620Header();
    c.change(h);
    // The 9 stands for bytes already in the buffer. After a refusal it must be all there is:
    // nothing added, nothing cleared.
    Bytes out = {9};
    CaptureWriter w;
    const std::string problem = w.AppendHeader(h, out);
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.name << ": " << problem;
    EXPECT_EQ(out, Bytes{9}) << c.name;
  }
  // The longest allowed name must still pass, which fixes the limit from the other side.
  CaptureHeader longest = Kq620Header();
  longest.model.assign(kCaptureMaxModelBytes, 'K');
  const ReadResult r = Read(Write(longest, {{1, {2}}}));
  EXPECT_EQ(r.header.model, longest.model);
  EXPECT_EQ(r.last, CaptureStatus::kEnd);
}

// Little-endian patch of n bytes at offset.
void Patch(Bytes& b, std::size_t at, uint64_t v, std::size_t n) {
  // Patch(b, 12, 31, 4) writes 1F 00 00 00. The bytes are overwritten in place, so the offsets
  // behind them stay valid.
  for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file the error table bends: a 37-byte header and three records of 3, 2 and 4 bytes
// (at 37, 53 and 68; the file is 85 bytes).
Bytes Good() {
  return Write(Kq620Header(), {{10, {0x5A, 0x5A, 0x15}}, {20, {1, 2}}, {30, {3, 4, 5, 6}}});
}
// A record is 13 bytes of head (kind 1, time 8, length 4) plus its data: 37 + 13 + 3 = 53 and 53 +
// 13 + 2 = 68. So the time is at +1 and the length at +9.
constexpr std::size_t kRec1 = 37, kRec2 = 53, kRec3 = 68;

// Takes a copy, so the caller's file stays whole. n must not exceed the size, or resize would add
// zeros instead of cutting.
Bytes Cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

Bytes Patched(std::size_t at, uint64_t v, std::size_t n) {
  Bytes b = Good();
  Patch(b, at, v, n);
  return b;
}

// The message is a fragment to be found in the text, not the whole of it. recordsBefore is how
// many whole records must still come out before the error.
struct ErrorCase {
  const char* name;
  Bytes file;
  CaptureErrorKind kind;
  uint64_t offset;
  std::size_t recordsBefore;
  const char* message;
};

TEST(CaptureReader, ErrorsNameTheirOffset) {
  using K = CaptureErrorKind;
  const Bytes plain = {0x5A, 0x5A, 0x15, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x7F,
                       0x5A, 0x5A, 0x15, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x7F};
  Bytes badUtf8 = Good();
  // Byte 34 lies inside the model name, which starts at 32. The error is expected at 32, the start
  // of the field, and not at the bad byte.
  badUtf8[34] = 0xFF;
  Bytes crlf = Good();  // a text-mode transfer turned CR LF into LF
  crlf.erase(crlf.begin() + 6);
  // A bad field is reported at its own offset, a cut header at 0 and a cut record at its start.
  // Cut at 14 bytes, the length field (12 to 15) is incomplete, so the count is against the fixed
  // 32; cut at 35 it is known, so against 37. A newer major version wins over a cut, because it is
  // found first.
  const ErrorCase cases[] = {
      {"empty file", {}, K::kNotACapture, 0, 0, "it is empty"},
      {"plain module stream", plain, K::kNotACapture, 0, 0, "capture mark"},
      {"mark mangled", crlf, K::kNotACapture, 0, 0, "capture mark"},
      {"part of the mark", Cut(Good(), 5), K::kTruncatedHeader, 0, 0, "after 5 of its 32"},
      {"before the length", Cut(Good(), 14), K::kTruncatedHeader, 0, 0, "after 14 of its 32"},
      {"inside the model", Cut(Good(), 35), K::kTruncatedHeader, 0, 0, "after 35 of its 37"},
      {"version 0", Patched(8, 0, 2), K::kBadField, 8, 0, "version 0.0 does not exist"},
      {"newer major", Patched(8, 2, 2), K::kNewerVersion, 8, 0, "version 2.0 is newer"},
      {"newer major, cut", Cut(Patched(8, 7, 2), 16), K::kNewerVersion, 8, 0, "7.0"},
      {"header too short", Patched(12, 31, 4), K::kBadField, 12, 0, "header length 31"},
      {"header too long", Patched(12, 65537, 4), K::kBadField, 12, 0, "header length 65537"},
      {"huge header", Patched(12, 0xFFFFFFFF, 4), K::kBadField, 12, 0, "4294967295"},
      {"model past header", Patched(31, 6, 1), K::kBadField, 31, 0, "runs past the 37-byte"},
      {"baud 0", Patched(24, 0, 4), K::kBadField, 24, 0, "baud rate 0"},
      {"data bits", Patched(28, 9, 1), K::kBadField, 28, 0, "data bits 9"},
      {"parity", Patched(29, 'n', 1), K::kBadField, 29, 0, "parity code 0x6E"},
      {"stop bits", Patched(30, 0, 1), K::kBadField, 30, 0, "stop-bit code 0x00"},
      {"model not UTF-8", badUtf8, K::kBadField, 32, 0, "not UTF-8"},
      {"unknown kind", Patched(kRec2, 2, 1), K::kBadRecord, kRec2, 1, "record kind 0x02"},
      {"kind 0", Patched(kRec1, 0, 1), K::kBadRecord, kRec1, 0, "record kind 0x00"},
      {"length 0", Patched(kRec2 + 9, 0, 4), K::kBadRecord, kRec2 + 9, 1, "record length 0 "},
      {"length over the bound", Patched(kRec3 + 9, kCaptureMaxRecordBytes + 1, 4), K::kBadRecord,
       kRec3 + 9, 2, "record length 1048577"},
      {"huge length", Patched(kRec1 + 9, 0xFFFFFFFF, 4), K::kBadRecord, kRec1 + 9, 0, "4294967295"},
      {"time going back", Patched(kRec3 + 1, 19, 8), K::kBadRecord, kRec3 + 1, 2,
       "0.000019 s is before the previous record's 0.000020 s"},
      {"cut in a record head", Cut(Good(), kRec3 + 5), K::kTruncatedRecord, kRec3, 2,
       "after 5 of its 13"},
      {"cut in a record's bytes", Cut(Good(), kRec3 + 15), K::kTruncatedRecord, kRec3, 2,
       "after 15 of its 17"},
      {"cut in the first record", Cut(Good(), kRec1 + 1), K::kTruncatedRecord, kRec1, 0,
       "after 1 of its 13"},
  };
  for (const ErrorCase& c : cases) {
    // Byte by byte, the reader stops in the middle of each field, and must still report the same
    // error at the same offset.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (piece ? ", byte by byte" : ", whole"));
      const ReadResult r = Read(c.file, piece);
      ASSERT_EQ(r.last, CaptureStatus::kError);
      EXPECT_EQ(r.error.kind, c.kind);
      EXPECT_EQ(r.error.offset, c.offset);
      EXPECT_EQ(r.blocks.size(), c.recordsBefore);
      EXPECT_NE(r.error.message.find(c.message), std::string::npos) << r.error.message;
    }
  }
}

// A bad length or version is found as soon as its field is there: the reader never waits
// for (or holds) the bytes a corrupt length promises.
TEST(CaptureReader, CorruptLengthNeedsNoMoreInput) {
  // Both files stop right after the corrupt length: the record's field ends at 37 + 13 = 50, the
  // header's at 16.
  for (const auto& [file, offset] :
       {std::pair{Cut(Patched(kRec1 + 9, 0x7FFFFFFF, 4), kRec1 + 13), kRec1 + 9},
        std::pair{Cut(Patched(12, 0x10000000, 4), 16), size_t{12}}}) {
    CaptureReader reader;
    // Finish is not called on purpose. A reader that waited for the promised bytes would answer
    // kNeedMore and fail the check.
    reader.Feed(file);
    CaptureStatus s = reader.Next();
    // The first file has a good header to get past; the second fails on the header itself.
    if (s == CaptureStatus::kHeader) s = reader.Next();
    ASSERT_EQ(s, CaptureStatus::kError);
    EXPECT_EQ(reader.error().offset, offset);
  }
}

// A later minor version may add header fields after the model name and record kinds; this
// reader skips both and reads the rest.
TEST(CaptureReader, ReadsANewerMinorVersion) {
  Bytes file = Good();
  // Offset 10 holds the minor version and 12 the header length. The length must grow by the six
  // bytes inserted below, or they would be read as a record.
  Patch(file, 10, 3, 2);
  Patch(file, 12, 37 + 6, 4);
  const Bytes extraFields = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01};
  file.insert(file.begin() + 37, extraFields.begin(), extraFields.end());
  // A record of kind 7 between the first and the second record.
  const Bytes kind7 = {0x07, 15, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0xAA, 0xBB};
  // The six header bytes have moved the second record from 53 to 59. The new record's time, 15,
  // fits between 10 and 20, as the rule on rising times asks.
  file.insert(file.begin() + kRec2 + 6, kind7.begin(), kind7.end());
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
    const ReadResult r = Read(file, piece);
    ASSERT_EQ(r.first, CaptureStatus::kHeader) << r.error.message;
    EXPECT_EQ(r.header.versionMinor, 3);
    EXPECT_EQ(r.header.model, "KQ620");
    EXPECT_EQ(r.last, CaptureStatus::kEnd) << r.error.message;
    EXPECT_TRUE(r.blocks ==
                (std::vector<Block>{{10, {0x5A, 0x5A, 0x15}}, {20, {1, 2}}, {30, {3, 4, 5, 6}}}));
  }
  // Even skipped, a record keeps the rules on length and time.
  Patch(file, kRec2 + 6 + 1, 5, 8);
  // The skipped record now has time 5, before the first record's 10, and the error points at its
  // time field, 59 + 1 = 60.
  const ReadResult r = Read(file);
  EXPECT_EQ(r.error.kind, CaptureErrorKind::kBadRecord);
  EXPECT_EQ(r.error.offset, kRec2 + 6 + 1);
}

// Hands out its first `good` bytes in one piece, then fails as a disk read error does.
class FailingBuf : public std::streambuf {
 public:
  // Keeps a reference, so the vector must outlive the buffer. good must be at least 1 and at most
  // the vector's size, since underflow hands out the first byte unchecked.
  FailingBuf(Bytes& bytes, std::size_t good) : bytes_(bytes), good_(good) {}

 protected:
  int_type underflow() override {
    // The second call throws, and the stream turns that into its bad state; returning end-of-file
    // instead would look like a normal end.
    if (given_) throw std::ios_base::failure("read error");
    given_ = true;
    char* begin = reinterpret_cast<char*>(bytes_.data());
    setg(begin, begin, begin + good_);
    // to_int_type keeps a byte of 0xFF from being taken for end-of-file.
    return traits_type::to_int_type(*begin);
  }

 private:
  Bytes& bytes_;
  std::size_t good_;
  bool given_ = false;
};

TEST(CaptureReader, FromAStream) {
  const Bytes file = Good();
  std::istringstream in(std::string(file.begin(), file.end()));
  CaptureReader reader;
  ASSERT_EQ(NextFromStream(in, reader), CaptureStatus::kHeader);
  EXPECT_EQ(reader.header().model, "KQ620");
  std::vector<uint64_t> times;
  CaptureStatus s;
  while ((s = NextFromStream(in, reader)) == CaptureStatus::kRecord) {
    times.push_back(reader.record().timeUs);
  }
  EXPECT_EQ(s, CaptureStatus::kEnd);
  EXPECT_EQ(times, (std::vector<uint64_t>{10, 20, 30}));

  // The stream fails after its first 64 KiB: the records wholly inside are handed out.
  std::vector<Block> blocks;
  // Each record takes 13 + 1000 bytes, so the file is 37 + 80 * 1013 = 81077 bytes and reaches
  // well past the point of failure.
  for (uint64_t i = 0; i < 80; ++i) blocks.push_back({i, Bytes(1000, static_cast<uint8_t>(i))});
  Bytes big = Write(Kq620Header(), blocks);
  FailingBuf failing(big, 65536);
  std::istream broken(&failing);
  CaptureReader reader2;
  ASSERT_EQ(NextFromStream(broken, reader2), CaptureStatus::kHeader);
  std::size_t records = 0;
  while ((s = NextFromStream(broken, reader2)) == CaptureStatus::kRecord) ++records;
  // 65499 / 1013 gives 64 whole records. The 65th is cut by the failure and must not come out.
  EXPECT_EQ(records, (65536 - 37) / 1013);
  EXPECT_EQ(s, CaptureStatus::kError);
  EXPECT_EQ(reader2.error().kind, CaptureErrorKind::kReadFailed);
  // The offset counts the bytes read before the failure, not the start of the unfinished record.
  EXPECT_EQ(reader2.error().offset, 65536u);
  EXPECT_EQ(FormatCaptureError("/tmp/a b.kqcap", reader2.error()),
            "/tmp/a b.kqcap: byte 65536: reading the file failed");
}

TEST(CaptureFormat, LineText) {
  CaptureHeader h;
  // An untouched header already describes a usable line, 115200 8N1.
  EXPECT_EQ(CaptureLineText(h), "115200 8N1");
  h.baudRate = 9600;
  h.dataBits = 7;
  h.parity = CaptureParity::kEven;
  h.stopBits = CaptureStopBits::kOneAndHalf;
  EXPECT_EQ(CaptureLineText(h), "9600 7E1.5");
  h.parity = CaptureParity::kMark;
  h.stopBits = CaptureStopBits::kTwo;
  EXPECT_EQ(CaptureLineText(h), "9600 7M2");
}

// Random damage to valid captures (the fuzz target's check, with this compiler): whole and
// byte-by-byte reads agree, a read always ends, nothing but whole records comes out.
TEST(CaptureReader, DamagedFilesReadAlikeInAnyPieces) {
  std::mt19937 rng(11);
  const Bytes good = Good();
  for (int i = 0; i < 3000; ++i) {
    Bytes file = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The remainder needs a size above zero, which the check at the end of the loop guarantees
      // for the next edit.
      const std::size_t at = rng() % file.size();
      switch (rng() % 3) {
        case 0:
          file[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        // A position of 0 empties the file, which is a valid case to read but leaves nothing more
        // to edit.
        default:
          file.resize(at);
          break;
      }
      if (file.empty()) break;
    }
    // The bytewise read serves as the yardstick for the whole one, because random damage has no
    // expected result written down.
    const ReadResult whole = Read(file), bytewise = Read(file, 1);
    ASSERT_EQ(whole.last, bytewise.last);
    ASSERT_TRUE(whole.blocks == bytewise.blocks);
    ASSERT_EQ(whole.error.offset, bytewise.error.offset);
    ASSERT_EQ(whole.error.message, bytewise.error.message);
    // Even a corrupt length must not push the reported offset beyond the end of the file.
    ASSERT_LE(whole.error.offset, file.size());
  }
}

}  // namespace
}  // namespace kq
