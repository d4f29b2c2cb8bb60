// The program's own clock: local wall time for log names, UTC for log rows, a steady count
// for rates.
#ifndef KQ_LINK_SYSTEMCLOCK_H
#define KQ_LINK_SYSTEMCLOCK_H

#include "protocol/clock.h"

namespace kq {

class SystemClock : public Clock {
 public:
  LogTimestamp LocalNow() const override;
  int64_t MonotonicMs() const override;
  int64_t MonotonicNs() const override;
  int64_t UtcMs() const override;
};

}  // namespace kq

#endif  // KQ_LINK_SYSTEMCLOCK_H
