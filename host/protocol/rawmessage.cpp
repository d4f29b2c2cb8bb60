/*
 * Packs received byte blocks into numbered messages and reads such messages back. Append gathers
 * records behind one head in out_; Take gives that buffer away and moves the sequence number on.
 * ParseRawMessage walks the same layout from front to back and refuses the whole payload at the
 * first record that does not fit.
 */
#include "protocol/rawmessage.h"

#include <utility>

namespace kq {
namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  // Least significant byte first, whatever the host's order: a uint32_t 0x01020304 goes out as 04
  // 03 02 01. Get reverses this.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

template <typename T>
T Get(std::span<const uint8_t> bytes, std::size_t at) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(bytes[at + i]) << (8 * i);
  return T(v);
}

}  // namespace

void RawMessageWriter::Append(uint64_t timeUs, std::span<const uint8_t> bytes) {
  // An empty block opens no message, so it uses up no sequence number; the parser refuses a record
  // of zero bytes.
  if (bytes.empty()) return;
  if (out_.empty()) {
    out_.reserve(kRawHeadBytes + kCaptureRecordHeadBytes + bytes.size());
    Put(out_, kRawVersion);
    Put(out_, run_);
    Put(out_, seq_);
    Put(out_, startUtcMs_);
  }
  records_.AppendRecord(timeUs, bytes, out_);
}

std::vector<uint8_t> RawMessageWriter::Take() {
  // The open message already carries the old number in its head, so this numbers the next one.
  if (!out_.empty()) ++seq_;
  return std::exchange(out_, {});
}

std::optional<RawMessage> ParseRawMessage(std::span<const uint8_t> payload, std::string* why) {
  auto refuse = [why](std::string text) -> std::optional<RawMessage> {
    if (why != nullptr) *why = std::move(text);
    return std::nullopt;
  };
  if (payload.size() < kRawHeadBytes) return refuse("shorter than its head");
  if (payload[0] != kRawVersion)
    return refuse("version " + std::to_string(payload[0]) + " is not known");
  RawMessage m;
  m.head.run = Get<uint32_t>(payload, 1);
  m.head.seq = Get<uint64_t>(payload, 5);
  m.head.startUtcMs = Get<int64_t>(payload, 13);
  // A payload that ends right after the head is accepted, with no blocks.
  std::size_t at = kRawHeadBytes;
  while (at < payload.size()) {
    if (payload.size() - at < kCaptureRecordHeadBytes) return refuse("a record head is cut off");
    const uint8_t kind = payload[at];
    const auto timeUs = Get<uint64_t>(payload, at + 1);
    const auto count = Get<uint32_t>(payload, at + 9);
    at += kCaptureRecordHeadBytes;
    if (kind != kCaptureRecordReceived) return refuse("a record of unknown kind");
    // `at` never passes the payload's end, so the subtraction cannot wrap; adding count to `at` is
    // done after this check.
    if (count == 0 || count > kCaptureMaxRecordBytes || count > payload.size() - at)
      return refuse("a record's byte count does not fit");
    m.blocks.push_back({timeUs, payload.subspan(at, count)});
    at += count;
  }
  return m;
}

}  // namespace kq
