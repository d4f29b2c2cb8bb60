// When each record of a recording is due in a replay. At speed x a microsecond of wall time
// plays x microseconds of the recording; paused, none; flat out, every record at once. The
// caller gives the wall time (a monotonic count of microseconds, any origin) and the record
// times, so the window's replay and the simulator's follow one rule and a table tests it.
#ifndef KQ_PROTOCOL_REPLAYSCHEDULE_H
#define KQ_PROTOCOL_REPLAYSCHEDULE_H

#include <cstdint>

namespace kq {

class ReplaySchedule {
 public:
  // As fast as the records can be taken.
  static constexpr double kFlatOut = 0;
  // What WaitUs says while paused: nothing becomes due.
  static constexpr int64_t kNever = -1;

  // Stands at recorded time playedUs, running at speed 1 from wall time nowUs.
  explicit ReplaySchedule(uint64_t playedUs = 0, int64_t nowUs = 0)
      : baseUs_(playedUs), sinceUs_(nowUs), reachedUs_(playedUs) {}

  // Speed against the recorded pace (1, 4, ...) or kFlatOut; below 0 counts as 1. Takes
  // effect at nowUs: what was played so far stays played.
  void SetSpeed(double speed, int64_t nowUs);
  void SetPaused(bool paused, int64_t nowUs);
  double speed() const { return speed_; }
  bool paused() const { return paused_; }
  bool flatOut() const { return speed_ == kFlatOut; }

  // The recorded time played by wall time nowUs (UINT64_MAX flat out and running).
  uint64_t PlayedUs(int64_t nowUs) const;
  // Whether the record at timeUs is due by nowUs. A due record counts as played: leaving
  // flat out (or pausing it) goes on from the last record handed out, not from where the
  // flat-out run began.
  bool Due(uint64_t timeUs, int64_t nowUs);
  // Wall microseconds from nowUs until the record at timeUs is due: 0 once due, kNever
  // while paused.
  int64_t WaitUs(uint64_t timeUs, int64_t nowUs) const;

  // Moves the replay forward to timeUs when it stands before it (the first record of a
  // recording that began late plays at once).
  void SkipTo(uint64_t timeUs, int64_t nowUs);
  // The recording starts again (a loop): the replay moves back by spanUs, the first record's
  // time to the last's, so the first record of the new pass is due when the last of the old
  // one was.
  void Rewind(uint64_t spanUs, int64_t nowUs);

 private:
  // Makes the played time at nowUs the new base, before a change of rule.
  void Settle(int64_t nowUs);

  uint64_t baseUs_;     // recorded time played by sinceUs_
  int64_t sinceUs_;     // wall time the current rule began
  uint64_t reachedUs_;  // latest record time found due
  double speed_ = 1;
  bool paused_ = false;
};

}  // namespace kq

#endif  // KQ_PROTOCOL_REPLAYSCHEDULE_H
