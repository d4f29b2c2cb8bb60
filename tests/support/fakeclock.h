// A clock that stands still until a test moves it: wall-clock time for log names, a
// monotonic count for rates.
#ifndef KQ_TESTS_FAKECLOCK_H
#define KQ_TESTS_FAKECLOCK_H

#include <cstdint>

#include "protocol/clock.h"

namespace kq::test {

class FakeClock : public Clock {
 public:
  LogTimestamp LocalNow() const override { return now; }
  int64_t MonotonicMs() const override { return ms; }
  LogTimestamp now{2024, 5, 1, 14, 3, 7};
  int64_t ms = 1000;
};

}  // namespace kq::test

#endif  // KQ_TESTS_FAKECLOCK_H
