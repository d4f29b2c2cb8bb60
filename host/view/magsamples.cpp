/*
 * Picks the magnetometer readings out of each decoder run and keeps those that moved far enough in
 * a bounded ring, whose version tells a reader when to refit.
 */
#include "view/magsamples.h"

#include <algorithm>
#include <cstdlib>

namespace kq {

MagSamples::MagSamples() { ring_.reserve(kCapacity); }

void MagSamples::OnFrames(const FrameRun& run) {
  constexpr uint32_t kMag = FrameReport::Bit(FrameReport::kMag);
  if (!run.Has(kMag)) return;
  for (const FrameReport& f : run.frames) {
    if (f.kind != FrameReport::kMag) continue;
    Add({static_cast<int16_t>(f.fields[0]), static_cast<int16_t>(f.fields[1]),
         static_cast<int16_t>(f.fields[2])});
  }
}

void MagSamples::Add(const Reading& r) {
  ++received_;
  if (!ring_.empty()) {
    int moved = 0, span = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      min_[i] = std::min(min_[i], r[i]);
      max_[i] = std::max(max_[i], r[i]);
      span = std::max(span, int(max_[i]) - int(min_[i]));
      moved = std::max(moved, std::abs(int(r[i]) - int(last_[i])));
    }
    // The span already includes this reading: 640 counts give a step of 10, anything below 128
    // gives 1.
    step_ = std::max(1, span / kStepsPerSpan);
    if (moved < step_) return;
  } else {
    min_ = max_ = r;
  }
  last_ = r;
  ++version_;
  if (ring_.size() < kCapacity) {
    ring_.push_back(r);
    return;
  }
  ring_[next_] = r;
  next_ = (next_ + 1) % kCapacity;
}

void MagSamples::Clear() {
  // An empty ring makes the next Add reseed the extremes and last_, so they need no reset here.
  ring_.clear();
  next_ = 0;
  step_ = 1;
  received_ = 0;
  // Never restarts, so a reader comparing versions notices the emptied ring.
  ++version_;
}

}  // namespace kq
