// The incoming stream decoder: DecodeIncoming turns each block read from the port into
// LiveData and reports every frame to a DecoderSink (see decodersink.h for the order of
// calls). The caller passes the model and the chart selection with each block and gets back
// the chart group that got a new sample, so nothing of one call is left for the next to
// reset.
//
// Where the decoder is stricter than plain byte-by-byte decoding:
//  - Short frames are dropped: a 0x5A frame whose data length N is shorter than the fields
//    its type reads for the model (RequiredDataLength in frames.h) is dropped like a frame
//    with a wrong sum, rather than decoded from what an earlier frame left in the buffer.
//  - Assembly stays inside its buffer: positions and lengths are checked before every
//    store, and an impossible FrameAssembly state (set from outside) restarts assembly.
//  - A change of frame family restarts assembly: when a block's model speaks another frame
//    family than the last block that had a model (KQ10 <-> KQ620/KQ630, as the model
//    profiles give it), position and flags are reset (buf is kept), so neither assembler
//    inherits a position it cannot finish. Models of one family (KQ620 <-> KQ630) and
//    blocks without a model leave assembly as it is.
//  - The received-byte total never overflows: it is summed in 64 bits before its wrap.
// Diagnostic counters (frames accepted and dropped, by reason) are kept on the side; the
// host shows none of them.
#ifndef KQ_PROTOCOL_STREAMDECODER_H
#define KQ_PROTOCOL_STREAMDECODER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/decodersink.h"
#include "protocol/frameassembly.h"
#include "protocol/livedata.h"
#include "protocol/modelprofile.h"
#include "protocol/modulemodel.h"

namespace kq {

// Counts kept for tests, tools and benchmarks; diagnostics only.
struct DecoderCounters {
  uint64_t framesAccepted = 0;  // frames decoded and reported (KQ10 and known 0x5A types)
  uint64_t sumFailures = 0;     // 0x5A frames with a wrong sum
  uint64_t tailFailures = 0;    // KQ10 frames whose eighth byte is not 0x55
  uint64_t shortFrames = 0;     // 0x5A frames shorter than the fields their type reads
  uint64_t unknownTypes = 0;    // accepted 0x5A frames of a type not in the dispatch table
};

// The received-byte total is set to 0 when it exceeds this at the end of a call.
inline constexpr int32_t kRxByteTotalWrap = 0x40000000;

class StreamDecoder {
 public:
  // Without a sink the decoder reports to a sink that ignores everything.
  StreamDecoder();
  explicit StreamDecoder(DecoderSink& sink);
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void SetSink(DecoderSink& sink) { sink_ = &sink; }

  // One block read from the port, decoded as `model` speaks (the model box at the time of
  // the call). Returns `selected` (the group chosen with the chart check boxes) when a
  // frame of that group was accepted in this block, else kGroupNone; the chart then takes
  // one sample of that group from liveData. An empty block decodes nothing but still ends
  // the block (OnBlockEnd, wrap, OnRxTotal); a null pointer counts as empty.
  ChartGroup DecodeIncoming(const uint8_t* bytes, std::size_t count, ModuleModel model,
                            ChartGroup selected = kGroupNone);
  ChartGroup DecodeIncoming(std::span<const uint8_t> bytes, ModuleModel model,
                            ChartGroup selected = kGroupNone) {
    return DecodeIncoming(bytes.data(), bytes.size(), model, selected);
  }

  // ---- Program-wide state; others read and reset it ----
  FrameAssembly assembly;
  LiveData liveData;
  // Bytes received since start-up or the last clear (the clear button sets it to 0).
  int32_t rxByteTotal = 0;

  DecoderCounters counters;

 private:
  void AddToRxTotal(std::size_t count);
  void EnterFamily(FrameFamily family);
  void RepairAssembly(FrameFamily family);
  void EndBlock();

  // The run being collected starts at `start`, with no frame yet.
  void BeginRun(const uint8_t* start);
  // Hands the run, with its bytes up to `upTo`, to the sink; the next run starts there.
  void EndRun(const uint8_t* upTo);
  // A dropped frame: the frames before it are reported before the drop is counted.
  void Drop(uint64_t& counter);
  // An accepted frame whose last byte is before `end`: the caller fills in its fields, then
  // calls Accepted.
  FrameReport& Accept(FrameReport::Kind kind, const uint8_t* end, std::size_t count);
  void Accepted(const FrameReport& f);

  // Each decodes [p, end) with one assembler; returns `selected` when a frame of that group
  // was accepted, else kGroupNone.
  ChartGroup DecodeKq10(const uint8_t* p, const uint8_t* end, ChartGroup selected);
  ChartGroup DecodeUpload(const uint8_t* p, const uint8_t* end, const ModelProfile& model,
                          ChartGroup selected);

  // Returns true when b completed a frame that is to be accepted.
  bool StepKq10(uint8_t b);
  // A frame that lies whole in [p, end) from its head: stored and checked at once. Returns
  // the bytes taken (0 when the frame is not whole here) and sets *complete when its sum is
  // right. The frame is read where it lies: assembly.buf keeps the bytes it held.
  std::size_t TakeWholeUploadFrame(const uint8_t* p, const uint8_t* end, bool* complete);
  // May consume more than one byte of [p, end) when they are plain data bytes; returns the
  // number consumed (>= 1) and sets *complete when the last of them ended an accepted frame.
  std::size_t StepUpload(const uint8_t* p, const uint8_t* end, bool* complete);

  // Each takes the frame at f (a KQ10 frame, or a 0x5A frame of data length dataLen), whose
  // last byte is before `end`, and returns the chart group it gave a sample to.
  ChartGroup AcceptKq10(const uint8_t* f, const uint8_t* end);
  ChartGroup DispatchUpload(const ModelProfile& model, const uint8_t* f, int32_t dataLen,
                            const uint8_t* end);

  DecoderSink* sink_;
  FrameFamily lastFamily_ = FrameFamily::kNone;

  // The run being collected.
  const uint8_t* runStart_ = nullptr;
  std::vector<FrameReport> frames_;
  std::vector<uint32_t> lineEnds_;
  uint32_t kinds_ = 0;
  LiveData before_;
};

}  // namespace kq

#endif  // KQ_PROTOCOL_STREAMDECODER_H
