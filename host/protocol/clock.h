// Time as the program reads it: wall-clock time for log names and log rows, a
// monotonic count for rates and elapsed times. Tests inject their own.
#ifndef KQ_PROTOCOL_CLOCK_H
#define KQ_PROTOCOL_CLOCK_H

#include <cstdint>

#include "protocol/logrow.h"

namespace kq {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LogTimestamp LocalNow() const = 0;
  // Milliseconds since an arbitrary start; never goes back.
  virtual int64_t MonotonicMs() const = 0;
  // The same count in nanoseconds, for rates over a millisecond or two.
  virtual int64_t MonotonicNs() const { return MonotonicMs() * 1'000'000; }
  // Milliseconds since 1970-01-01T00:00:00Z; jumps when the wall clock is set.
  virtual int64_t UtcMs() const = 0;
};

}  // namespace kq

#endif  // KQ_PROTOCOL_CLOCK_H
