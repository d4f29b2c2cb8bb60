#include "protocol/recordingclock.h"

#include <algorithm>

namespace kq {

void RecordingClock::AtBlock(const std::optional<RecordedTime>& time) {
  if (time && (!replay_ || replay_->replay != time->replay)) {
    // A new replay: its start is now, on the count the logs have seen so far.
    replayBaseNs_ = MonotonicNs();
  } else if (!time && replay_) {
    // Live again: on from where the replay stood, if it ran ahead of the live count.
    liveOffsetNs_ = std::max(liveOffsetNs_, MonotonicNs() - live_.MonotonicNs());
  }
  replay_ = time;
}

int64_t RecordingClock::MonotonicNs() const {
  if (replay_) return replayBaseNs_ + int64_t(replay_->sinceStartUs) * 1000;
  return live_.MonotonicNs() + liveOffsetNs_;
}

int64_t RecordingClock::UtcMs() const {
  if (replay_) return replay_->startUtcMs + int64_t(replay_->sinceStartUs / 1000);
  return live_.UtcMs();
}

}  // namespace kq
