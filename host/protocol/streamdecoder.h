// The incoming stream decoder: DecodeIncoming turns each block read from the port into
// LiveData and reports every step to a DecoderSink (see decodersink.h for the order of
// calls).
//
// Deliberate departures from plain byte-by-byte decoding (cited in the code as mend 1..4):
//  1. A 0x5A frame whose data length N is shorter than the fields its type reads for the
//     current model (RequiredDataLength in frames.h) is dropped like a frame with a wrong
//     sum: no line end, no values, no display, rather than decoding stale buffer bytes.
//  2. No read or write outside a buffer for any input or any FrameAssembly state: positions
//     and lengths are checked before every store; an impossible state restarts assembly.
//  3. When the assembler family changes between calls (KQ10 <-> KQ620/KQ630), the position
//     and flags of FrameAssembly are reset (buf is kept), so neither assembler inherits a
//     position it cannot finish. KQ620 <-> KQ630 and calls without a model leave assembly
//     as it is.
//  4. rxByteTotal never overflows: the sum is formed in 64 bits before the wrap test.
// Diagnostic counters (frames accepted and dropped, by reason) are kept on the side; the
// host shows none of them.
#ifndef KQ_PROTOCOL_STREAMDECODER_H
#define KQ_PROTOCOL_STREAMDECODER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/decodersink.h"
#include "protocol/frameassembly.h"
#include "protocol/livedata.h"
#include "protocol/modulemodel.h"

namespace kq {

// Counts kept for tests, tools and benchmarks; diagnostics only.
struct DecoderCounters {
  uint64_t framesAccepted = 0;  // frames decoded and reported (KQ10 and known 0x5A types)
  uint64_t sumFailures = 0;     // 0x5A frames with a wrong sum
  uint64_t tailFailures = 0;    // KQ10 frames whose eighth byte is not 0x55
  uint64_t shortFrames = 0;     // 0x5A frames dropped by mend 1
  uint64_t unknownTypes = 0;    // accepted 0x5A frames of a type not in the dispatch table
};

// The received-byte total is set to 0 when it exceeds this at the end of a call.
inline constexpr int32_t kRxByteTotalWrap = 0x40000000;

class StreamDecoder {
 public:
  // Without a sink the decoder reports to an internal NullSink.
  StreamDecoder();
  explicit StreamDecoder(DecoderSink& sink);
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void SetSink(DecoderSink& sink) { sink_ = &sink; }

  // One block read from the port: count valid bytes at bytes. A count of 0
  // decodes nothing but still ends the block (OnBlockEnd, wrap, OnRxTotal).
  void DecodeIncoming(const uint8_t* bytes, std::size_t count);
  void DecodeIncoming(std::span<const uint8_t> bytes) {
    DecodeIncoming(bytes.data(), bytes.size());
  }

  // ---- Inputs, read at each call (set them before calling) ----
  // ModuleModel of the model box at the time of the call (ModuleModelFromText).
  ModuleModel model = ModuleModel::kNone;
  // The chart group chosen with the chart check boxes; kGroupNone = none.
  ChartGroup selectedChartGroup = kGroupNone;

  // ---- Program-wide state; others read and reset it ----
  FrameAssembly assembly;
  LiveData liveData;
  // Bytes received since start-up or the last clear (the clear button sets it to 0).
  int32_t rxByteTotal = 0;
  // Group that got a new sample in the current call; the receive pump reads it after the
  // call and resets it to 0, as do the port close and every sending handler.
  ChartGroup pendingChartGroup = kGroupNone;

  DecoderCounters counters;

 private:
  enum class Family : uint8_t { kNone, kKq10, kUpload };

  // Each returns true when b completed a frame that is to be dispatched.
  bool StepKq10(uint8_t b);
  // May consume more than one byte of [p, end) when they are plain data bytes; returns the
  // number consumed (>= 1) and sets *complete when the last of them ended an accepted frame.
  std::size_t StepUpload(const uint8_t* p, const uint8_t* end, bool* complete);

  void AcceptKq10();
  void DispatchUpload();
  void RaiseChartGroup(ChartGroup group) {
    if (selectedChartGroup == group) pendingChartGroup = group;
  }

  DecoderSink* sink_;
  Family lastFamily_ = Family::kNone;
};

}  // namespace kq

#endif  // KQ_PROTOCOL_STREAMDECODER_H
