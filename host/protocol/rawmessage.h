// The messages that carry a module's byte stream through a broker (docs/raw-format.md): a
// head that names the run and numbers the message, then capture records.
#ifndef KQ_PROTOCOL_RAWMESSAGE_H
#define KQ_PROTOCOL_RAWMESSAGE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/capture.h"

namespace kq {

inline constexpr uint8_t kRawVersion = 1;
// Version (1), run (4), sequence number (8), start time (8).
inline constexpr std::size_t kRawHeadBytes = 21;

struct RawHead {
  uint32_t run = 0;        // drawn by the publisher at its start; a new one: a new stream
  uint64_t seq = 0;        // 0 for the run's first message, one more for each next
  int64_t startUtcMs = 0;  // the run's start; record times count from it
};

// Builds one message after another of a run; the records obey the capture's rules.
class RawMessageWriter {
 public:
  RawMessageWriter(uint32_t run, int64_t startUtcMs) : run_(run), startUtcMs_(startUtcMs) {}
  bool empty() const { return out_.empty(); }
  // Opens a message when none is open, then adds the block as records.
  void Append(uint64_t timeUs, std::span<const uint8_t> bytes);
  // The open message, numbered; the next Append opens the next one.
  std::vector<uint8_t> Take();

 private:
  uint32_t run_;
  int64_t startUtcMs_;
  uint64_t seq_ = 0;
  CaptureWriter records_;
  std::vector<uint8_t> out_;
};

struct RawMessage {
  RawHead head;
  struct Block {
    uint64_t timeUs;
    std::span<const uint8_t> bytes;
  };
  std::vector<Block> blocks;  // point into the payload given to ParseRawMessage
};

// The message's head and blocks; none, with the reason in *why, when it breaks the layout.
std::optional<RawMessage> ParseRawMessage(std::span<const uint8_t> payload, std::string* why);

// Messages missing between two that arrived in this order, in the same run.
// 0 for the next one in order; a repeated or older one counts none either.
inline uint64_t MissingBetween(uint64_t previousSeq, uint64_t seq) {
  return seq > previousSeq ? seq - previousSeq - 1 : 0;
}

}  // namespace kq

#endif  // KQ_PROTOCOL_RAWMESSAGE_H
