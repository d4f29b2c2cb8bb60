// When the receive pump drains the port and how long one drain may run, worked out from the
// times and byte counts it is handed: the pump's rule without the port, the decoder or a timer.
#ifndef KQ_LINK_DRAINRULE_H
#define KQ_LINK_DRAINRULE_H

#include <cstdint>
#include <optional>

namespace kq {

class DrainRule {
 public:
  // Drains are at least this far apart. Bytes after a quiet spell are taken at once, and
  // a look this long after a drain tells a flowing stream from a module's samples: shorter
  // than a sample at the fastest module rate (200 a second), so it finds nothing between
  // two of them. Samples are then taken as each comes, each a block of its own, and a TXT
  // log row (one per block) is still written for each.
  static constexpr int kDrainGapMs = 4;
  // A flowing stream is taken once in this long, the window's frame (60 a second): the cost
  // is per wake-up, not per byte. One that keeps more than half its line busy has no gaps
  // between samples to keep, and is taken so. Else (or on a source without a line) the look
  // goes on telling samples from a stream: the look, then one drain after the rest of it.
  static constexpr int kFlowCycleMs = 16;
  // Half of what the terminal layer queues for a reader (4 KiB).
  static constexpr int64_t kHalfQueueBytes = 2048;
  // The longest one drain runs before the event loop gets its turn.
  static constexpr int64_t kMaxDrainMs = 4;

  // The line's rate in bits per second (8N1: ten bits a byte); 0: no line, as a broker's or a
  // capture's stream has.
  void SetLineRate(int bitsPerSecond) { lineBitsPerS_ = bitsPerSecond; }
  // The source told of bytes at `nowNs` while no drain runs and none is due: none, drain now;
  // else the milliseconds until the drain.
  std::optional<int64_t> OnArrival(int64_t nowNs);
  // A drain begins at `nowNs`.
  void Begin(int64_t nowNs);
  // Whether the drain that began may read on: a sender that keeps the queue full must not
  // hold the event loop in one drain.
  bool MayRead(int64_t nowNs) const { return nowNs - beganNs_ < kMaxDrainMs * kNsPerMs; }
  // The drain ended at `nowNs` having taken `taken` bytes: the milliseconds until the next
  // drain, or none: the source watches for the next byte and tells of it.
  std::optional<int64_t> End(int64_t nowNs, int64_t taken);

 private:
  static constexpr int64_t kNsPerMs = 1'000'000;

  std::optional<int64_t> lastTakenNs_;  // the last drain that took bytes
  int lineBitsPerS_ = 0;
  int64_t beganNs_ = 0;
  int64_t wait_ = kDrainGapMs;  // between drains, for the rate the last one saw
  bool byGap_ = false;          // the drain now due is one by time, not for bytes that came early
  bool thisByGap_ = false;      // the running drain is that one
  bool look_ = true;            // the drain by time now due is the look, not the rest
  bool thisLook_ = false;       // the running drain is the look
  bool bursty_ = false;         // the last drain by time found nothing: bytes come in bursts
};

}  // namespace kq

#endif  // KQ_LINK_DRAINRULE_H
