// A clock that stands still until a test moves it: wall-clock time for log names and
// log rows, a monotonic count for rates.
#ifndef KQ_TESTS_FAKECLOCK_H
#define KQ_TESTS_FAKECLOCK_H

#include <cstdint>

#include "protocol/clock.h"

namespace kq::test {

class FakeClock : public Clock {
 public:
  LogTimestamp LocalNow() const override { return now; }
  int64_t MonotonicMs() const override { return ms; }
  int64_t UtcMs() const override { return utcMs; }
  LogTimestamp now{2024, 5, 1, 14, 3, 7};
  int64_t ms = 1000;
  int64_t utcMs = 1714572187000;  // 2024-05-01T14:03:07.000Z
};

}  // namespace kq::test

#endif  // KQ_TESTS_FAKECLOCK_H
