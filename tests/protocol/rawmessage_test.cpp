/*
 * Checks the binary message that carries raw received blocks, from writer to parser. Append
 * collects timed blocks, Take closes them into one numbered message, and ParseRawMessage gives
 * back the head and the blocks or a reason for refusing. The broken messages are made from a good
 * one, so each row shows one fault.
 */
#include "protocol/rawmessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

// The example of docs/raw-format.md, byte for byte, and read back.
TEST(RawMessage, TheDocumentedExample) {
  RawMessageWriter writer(0x11223344, 1700000000123);
  writer.Append(2000, Bytes{0x5A, 0x5A, 0x15});
  const Bytes message = writer.Take();
  // Numbers are little-endian. The head is the version, four bytes of run, eight of seq and eight
  // of start time; the record is its kind, eight bytes of time (0x07D0 = 2000), four of length (3)
  // and the data.
  const Bytes expected = {0x01, 0x44, 0x33, 0x22, 0x11, 0,    0, 0, 0,    0,    0,    0, 0,
                          0x7B, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0, 0, 0x01, 0xD0, 0x07, 0, 0,
                          0,    0,    0,    0,    0x03, 0,    0, 0, 0x5A, 0x5A, 0x15};
  EXPECT_EQ(message, expected);
  const auto parsed = ParseRawMessage(message, nullptr);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->head.run, 0x11223344u);
  EXPECT_EQ(parsed->head.seq, 0u);
  EXPECT_EQ(parsed->head.startUtcMs, 1700000000123);
  ASSERT_EQ(parsed->blocks.size(), 1u);
  EXPECT_EQ(parsed->blocks[0].timeUs, 2000u);
  EXPECT_EQ(Bytes(parsed->blocks[0].bytes.begin(), parsed->blocks[0].bytes.end()),
            (Bytes{0x5A, 0x5A, 0x15}));
}

// Messages are numbered one after another, each with its own blocks in order; an empty
// block opens none.
TEST(RawMessage, NumberedMessagesKeepTheirBlocks) {
  RawMessageWriter writer(7, 0);
  writer.Append(5, Bytes{});
  EXPECT_TRUE(writer.empty());
  writer.Append(10, Bytes{1, 2});
  writer.Append(20, Bytes{3});
  const Bytes first = writer.Take();
  writer.Append(30, Bytes{4, 5, 6});
  const Bytes second = writer.Take();
  // Take has emptied the writer, and with no blocks it gives no bytes at all, not a bare head.
  EXPECT_TRUE(writer.Take().empty());

  const auto a = ParseRawMessage(first, nullptr);
  const auto b = ParseRawMessage(second, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->head.seq, 0u);
  EXPECT_EQ(b->head.seq, 1u);
  ASSERT_EQ(a->blocks.size(), 2u);
  EXPECT_EQ(a->blocks[1].timeUs, 20u);
  ASSERT_EQ(b->blocks.size(), 1u);
  EXPECT_EQ(b->blocks[0].bytes.size(), 3u);
  EXPECT_EQ(MissingBetween(0, 1), 0u);
  // Between 1 and 5 the messages 2, 3 and 4 are missing. A repeated or earlier number counts as no
  // gap.
  EXPECT_EQ(MissingBetween(1, 5), 3u);
  EXPECT_EQ(MissingBetween(5, 5), 0u);
  EXPECT_EQ(MissingBetween(5, 2), 0u);
}

// A message that breaks the layout is refused with its reason, never read past its end.
TEST(RawMessage, BrokenLayoutsAreRefused) {
  RawMessageWriter writer(1, 0);
  writer.Append(1, Bytes{9, 9, 9, 9});
  const Bytes good = writer.Take();
  const struct {
    const char* what;
    Bytes bytes;
    const char* says;
  } rows[] = {
      {"short head", Bytes(good.begin(), good.begin() + 10), "shorter than its head"},
      {"unknown version",
       [&] {
         Bytes b = good;
         b[0] = 2;
         return b;
       }(),
       "version 2"},
      {"cut record head", Bytes(good.begin(), good.begin() + kRawHeadBytes + 5), "cut off"},
      {"count past the end", Bytes(good.begin(), good.end() - 1), "does not fit"},
      {"unknown kind",
       [&] {
         Bytes b = good;
         b[kRawHeadBytes] = 9;
         return b;
       }(),
       "unknown kind"},
      {"empty record",
       [&] {
         Bytes b(good.begin(), good.begin() + kRawHeadBytes + kCaptureRecordHeadBytes);
         // The length follows the kind byte and eight time bytes. Clearing its low byte turns 4
         // into 0, so the size matches the data and only the emptiness is refused.
         b[kRawHeadBytes + 9] = 0;
         return b;
       }(),
       "does not fit"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string why;
    EXPECT_FALSE(ParseRawMessage(r.bytes, &why));
    EXPECT_NE(why.find(r.says), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace kq
