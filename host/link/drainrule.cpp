#include "link/drainrule.h"

#include <algorithm>
#include <utility>

namespace kq {

std::optional<int64_t> DrainRule::OnArrival(int64_t nowNs) {
  const int64_t since = lastTakenNs_ ? (nowNs - *lastTakenNs_) / kNsPerMs : wait_;
  if (since >= wait_) return std::nullopt;
  bursty_ = false;  // bursts closer than the gap: taken by time again
  byGap_ = false;
  return wait_ - since;
}

void DrainRule::Begin(int64_t nowNs) {
  // Set only while the drain by time is due, and a drain begins either way: this is that one.
  thisByGap_ = std::exchange(byGap_, false);
  thisLook_ = !thisByGap_ || look_;
  beganNs_ = nowNs;
}

std::optional<int64_t> DrainRule::End(int64_t nowNs, int64_t taken) {
  if (thisByGap_) bursty_ = taken == 0;
  if (taken <= 0) {
    wait_ = kDrainGapMs;  // quiet: the next byte wakes us, and is taken as a sample is
    return std::nullopt;
  }
  // The gap runs from the last drain that took bytes: a look that found none does not
  // delay the next bytes. A stream that would fill half the driver's queue within the gap
  // is taken sooner, so the sender never waits on a full queue (or a port drops bytes).
  const int64_t sinceNs = lastTakenNs_ ? nowNs - *lastTakenNs_ : 0;
  lastTakenNs_ = nowNs;
  const double bytesPerMs = sinceNs > 0 ? double(taken) * double(kNsPerMs) / double(sinceNs) : 0.0;
  const bool busyLine = lineBitsPerS_ > 0 && bytesPerMs * 2 * 10 * 1000 >= double(lineBitsPerS_);
  // After bytes that came early or after the rest, the look; after a look that found the
  // stream flowing, the rest of the cycle. A busy line's next drain, should the stream slow,
  // counts as a rest: the look follows it.
  look_ = !busyLine && !(thisByGap_ && thisLook_);
  const int64_t planned = busyLine ? kFlowCycleMs
                          : look_  ? kDrainGapMs
                                   : kFlowCycleMs - kDrainGapMs;
  wait_ = planned;
  if (!MayRead(nowNs)) {
    wait_ = 0;
  } else if (sinceNs > 0) {
    wait_ = int64_t(std::min<double>(double(planned), double(kHalfQueueBytes) / bytesPerMs));
  }
  if (bursty_ && wait_ > 0) return std::nullopt;  // the next burst wakes us
  byGap_ = true;
  return wait_;
}

}  // namespace kq
