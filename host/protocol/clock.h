// Time as the program reads it: wall-clock time for log names, a monotonic
// count for rates. Tests inject their own.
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
};

}  // namespace kq

#endif  // KQ_PROTOCOL_CLOCK_H
