// The time the logs stamp their rows with. On a live line it is the program's clock; while a
// capture replays it is the recording's own: the start time in the capture's header plus the
// recorded arrival of the block being decoded. A replay flat out, at 4x or paused half-way
// then logs the times the recorded run had, as its live log did.
#ifndef KQ_PROTOCOL_RECORDINGCLOCK_H
#define KQ_PROTOCOL_RECORDINGCLOCK_H

#include <cstdint>
#include <optional>

#include "protocol/clock.h"

namespace kq {

// Where a replayed block stands in its recording.
struct RecordedTime {
  uint64_t replay = 0;        // which replay of the session: each one counts on
  int64_t startUtcMs = 0;     // the capture header's start time
  uint64_t sinceStartUs = 0;  // the block's recorded arrival
};

class RecordingClock : public Clock {
 public:
  explicit RecordingClock(const Clock& live) : live_(live) {}

  // The block about to be decoded: a replayed one at `time`, or (none) a live one. The
  // monotonic count never goes back across a change between the two, so a log that runs
  // through a replay and a live line keeps a rising `t`.
  void AtBlock(const std::optional<RecordedTime>& time);

  // Log names say when the file was made: the program's local time.
  LogTimestamp LocalNow() const override { return live_.LocalNow(); }
  int64_t MonotonicMs() const override { return MonotonicNs() / 1'000'000; }
  int64_t MonotonicNs() const override;
  int64_t UtcMs() const override;

 private:
  const Clock& live_;
  std::optional<RecordedTime> replay_;  // the replayed block last decoded
  int64_t replayBaseNs_ = 0;            // the monotonic count at the recording's start
  int64_t liveOffsetNs_ = 0;            // added to the live count once a replay ran ahead of it
};

}  // namespace kq

#endif  // KQ_PROTOCOL_RECORDINGCLOCK_H
