/*
 * Maps wall time to recorded time as a base plus the wall time since then multiplied by the speed.
 * Each change of speed, pause or position first calls Settle, which folds the time played under
 * the old rule into the base. Due also tracks the latest record handed out, the one measure of
 * progress when running flat out.
 */
#include "protocol/replayschedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kq {

namespace {
constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
}  // namespace

uint64_t ReplaySchedule::PlayedUs(int64_t nowUs) const {
  if (paused_) return baseUs_;
  if (flatOut()) return kAll;
  const double wallUs = static_cast<double>(std::max<int64_t>(0, nowUs - sinceUs_));
  // With a base of 1000 and speed 4, 250 us of wall time give 2000.
  const double played = static_cast<double>(baseUs_) + wallUs * speed_;
  // Converting a double beyond the range of uint64_t is undefined, so such values end at kAll.
  return played >= static_cast<double>(kAll) ? kAll : static_cast<uint64_t>(played);
}

bool ReplaySchedule::Due(uint64_t timeUs, int64_t nowUs) {
  if (PlayedUs(nowUs) < timeUs) return false;
  reachedUs_ = std::max(reachedUs_, timeUs);
  return true;
}

int64_t ReplaySchedule::WaitUs(uint64_t timeUs, int64_t nowUs) const {
  const uint64_t played = PlayedUs(nowUs);
  if (played >= timeUs) return 0;
  // Tested after the due check, so a record already played gives 0 even while paused.
  if (paused_) return kNever;
  // Rounded up so the wait is not too short: 10 us at speed 4 wait 3, not 2. The speed is not 0
  // here, as a running flat-out replay has returned above.
  const double wall = std::ceil(static_cast<double>(timeUs - played) / speed_);
  constexpr auto kLongest = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
  return static_cast<int64_t>(std::min(wall, kLongest));
}

void ReplaySchedule::Settle(int64_t nowUs) {
  // Flat out the wall clock says nothing: the replay stands at the last record handed out.
  baseUs_ = !paused_ && flatOut() ? reachedUs_ : PlayedUs(nowUs);
  sinceUs_ = nowUs;
}

void ReplaySchedule::SetSpeed(double speed, int64_t nowUs) {
  // Must come before the new speed is stored, or the time already elapsed would be counted at that
  // speed.
  Settle(nowUs);
  speed_ = speed < 0 ? 1 : speed;
}

void ReplaySchedule::SetPaused(bool paused, int64_t nowUs) {
  if (paused == paused_) return;
  Settle(nowUs);
  paused_ = paused;
}

void ReplaySchedule::SkipTo(uint64_t timeUs, int64_t nowUs) {
  Settle(nowUs);
  baseUs_ = std::max(baseUs_, timeUs);
  reachedUs_ = std::max(reachedUs_, timeUs);
}

void ReplaySchedule::Rewind(uint64_t spanUs, int64_t nowUs) {
  Settle(nowUs);
  // Taking off no more than is there stops the unsigned value at 0 instead of wrapping.
  baseUs_ -= std::min(baseUs_, spanUs);
  reachedUs_ -= std::min(reachedUs_, spanUs);
}

}  // namespace kq
