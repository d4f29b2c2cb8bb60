// The magnetometer readings a live fit works on, taken from the decoder as one of its sinks.
// Only the magnetometer frames are kept, and only readings that moved: a module held still
// would otherwise fill the set with one point. The set is bounded; the newest reading
// replaces the oldest.
#ifndef KQ_VIEW_MAGSAMPLES_H
#define KQ_VIEW_MAGSAMPLES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/decodersink.h"

namespace kq {

class MagSamples : public DecoderSink {
 public:
  using Reading = std::array<int16_t, 3>;  // raw counts, x y z

  // 1,000 readings fit in well under a millisecond: the view can refit several times a second.
  static constexpr std::size_t kCapacity = 1000;
  // A reading is kept when it moved by at least this share of the largest span seen on an
  // axis (and by at least one count) from the reading kept last.
  static constexpr int kStepsPerSpan = 64;

  MagSamples();

  void OnFrames(const FrameRun& run) override;
  void Add(const Reading& r);
  void Clear();

  // The kept readings, oldest first is not promised: the order of a ring.
  const std::vector<Reading>& readings() const { return ring_; }
  // Grows with every kept reading: a fit is due when it changed.
  uint64_t version() const { return version_; }
  // Magnetometer frames seen since the last Clear, kept or not.
  uint64_t received() const { return received_; }

 private:
  std::vector<Reading> ring_;
  std::size_t next_ = 0;  // where the next reading goes once the ring is full
  Reading last_{};
  Reading min_{}, max_{};
  int step_ = 1;
  uint64_t version_ = 0;
  uint64_t received_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_MAGSAMPLES_H
