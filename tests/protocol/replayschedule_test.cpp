/*
 * Runs a ReplaySchedule through scripted replays, with wall times passed in as plain numbers, so
 * nothing sleeps or reads a clock. Each case builds one schedule and takes its steps in order: a
 * step applies its operation, then checks the played time, the wait and whether the probed record
 * is due. The steps of a case share that schedule, so each builds on the state the earlier ones
 * left, and wall times within a case never go back.
 */
#include "protocol/replayschedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq {
namespace {

// One step of a replay: something done at wall time `at` (µs), then the schedule asked about
// the record at `probe`: the recorded time played then, whether the record is due and how
// long until it is.
enum class Op { kLook, kSpeed, kPause, kResume, kSkipTo, kRewind };
struct Step {
  int64_t at;
  Op op;
  double arg;  // the speed, the time skipped to, the span rewound
  // Probing matters to later steps: flat out, a following slowdown or pause takes up at the record
  // last probed, as the pause at 7'000 shows.
  uint64_t probe;
  uint64_t played;
  bool due;
  // 0 when the record is due, kNever when a paused replay has not reached it. A pause does not
  // hold back a record already reached: with 1'500'000 played, the one at 1'500'000 is still due.
  int64_t waitUs;
};
struct Case {
  const char* name;
  // Recorded time at wall time 0: from 1'000'000, a look at 500'000 finds 1'500'000 played.
  uint64_t startUs;
  std::vector<Step> steps;
};

// Expected played time while flat out; no record time can lie beyond it.
constexpr uint64_t kAll = UINT64_MAX;
constexpr int64_t kNever = ReplaySchedule::kNever;

// Waits are wall time, so the speed divides them: at 4x, 24'999 µs play 99'996 µs, and the 4 µs
// left before the record at 100'000 take 1 µs.
const Case kCases[] = {
    {"recorded pace",
     0,
     {{0, Op::kLook, 0, 0, 0, true, 0},
      {0, Op::kLook, 0, 10'000, 0, false, 10'000},
      {9'999, Op::kLook, 0, 10'000, 9'999, false, 1},
      {10'000, Op::kLook, 0, 10'000, 10'000, true, 0},
      {2'000'000, Op::kLook, 0, 1'500'000, 2'000'000, true, 0}}},
    {"four times the pace",
     0,
     {{0, Op::kSpeed, 4, 100'000, 0, false, 25'000},
      {24'999, Op::kLook, 0, 100'000, 99'996, false, 1},
      {25'000, Op::kLook, 0, 100'000, 100'000, true, 0},
      // Back to 1x: what was played stays played, the rest goes at the recorded pace.
      {25'000, Op::kSpeed, 1, 200'000, 100'000, false, 100'000},
      {125'000, Op::kLook, 0, 200'000, 200'000, true, 0}}},
    {"flat out, then the recorded pace from the last record handed out",
     0,
     {{0, Op::kSpeed, ReplaySchedule::kFlatOut, 3'600'000'000, kAll, true, 0},
      {5, Op::kLook, 0, 3'600'000'000, kAll, true, 0},
      {10, Op::kSpeed, 1, 3'600'010'000, 3'600'000'000, false, 10'000},
      {10'010, Op::kLook, 0, 3'600'010'000, 3'600'010'000, true, 0}}},
    {"pause holds the replay, resume goes on from there",
     0,
     {{40'000, Op::kPause, 0, 50'000, 40'000, false, kNever},
      {9'000'000, Op::kLook, 0, 50'000, 40'000, false, kNever},
      {9'000'000, Op::kResume, 0, 50'000, 40'000, false, 10'000},
      {9'010'000, Op::kLook, 0, 50'000, 50'000, true, 0},
      // Pausing twice or resuming twice changes nothing.
      {9'010'000, Op::kResume, 0, 60'000, 50'000, false, 10'000},
      {9'020'000, Op::kPause, 0, 70'000, 60'000, false, kNever},
      {9'030'000, Op::kPause, 0, 70'000, 60'000, false, kNever}}},
    {"a pause flat out stops at the last record handed out",
     0,
     {{0, Op::kSpeed, ReplaySchedule::kFlatOut, 7'000, kAll, true, 0},
      {1, Op::kPause, 0, 8'000, 7'000, false, kNever},
      {2, Op::kResume, 0, 8'000, kAll, true, 0}}},
    {"a recording that began late starts at its first record",
     0,
     {{0, Op::kSkipTo, 3'000'000, 3'000'000, 3'000'000, true, 0},
      {0, Op::kLook, 0, 3'100'000, 3'000'000, false, 100'000},
      {100'000, Op::kLook, 0, 3'100'000, 3'100'000, true, 0},
      // Skipping back is no skip.
      {100'000, Op::kSkipTo, 1'000'000, 3'100'000, 3'100'000, true, 0}}},
    {"a loop: the first record of the next pass is due when the last one was",
     1'000'000,
     {{500'000, Op::kLook, 0, 1'500'000, 1'500'000, true, 0},
      {500'000, Op::kRewind, 500'000, 1'000'000, 1'000'000, true, 0},
      {500'000, Op::kLook, 0, 1'010'000, 1'000'000, false, 10'000},
      {510'000, Op::kLook, 0, 1'010'000, 1'010'000, true, 0}}},
    {"a paused replay rewinds too",
     1'000'000,
     {{500'000, Op::kPause, 0, 1'500'000, 1'500'000, true, 0},
      {600'000, Op::kRewind, 500'000, 1'000'000, 1'000'000, true, 0},
      {700'000, Op::kLook, 0, 1'010'000, 1'000'000, false, kNever}}},
    {"a negative speed counts as the recorded pace",
     0,
     {{0, Op::kSpeed, -3, 10'000, 0, false, 10'000}}},
};

TEST(ReplaySchedule, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReplaySchedule schedule(c.startUs, 0);
    for (const Step& s : c.steps) {
      SCOPED_TRACE("at " + std::to_string(s.at) + " µs");
      switch (s.op) {
        case Op::kLook:
          break;
        case Op::kSpeed:
          schedule.SetSpeed(s.arg, s.at);
          break;
        case Op::kPause:
        case Op::kResume:
          schedule.SetPaused(s.op == Op::kPause, s.at);
          break;
        case Op::kSkipTo:
          // A double holds whole numbers up to 2^53 exactly, so the table's times survive the
          // cast.
          schedule.SkipTo(static_cast<uint64_t>(s.arg), s.at);
          break;
        case Op::kRewind:
          schedule.Rewind(static_cast<uint64_t>(s.arg), s.at);
          break;
      }
      EXPECT_EQ(schedule.PlayedUs(s.at), s.played);
      EXPECT_EQ(schedule.WaitUs(s.probe, s.at), s.waitUs);
      EXPECT_EQ(schedule.Due(s.probe, s.at), s.due);
    }
  }
}

}  // namespace
}  // namespace kq
