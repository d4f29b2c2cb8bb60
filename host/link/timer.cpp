#include "link/timer.h"

#include <algorithm>
#include <limits>

namespace kq {

QtTimer::QtTimer(Qt::TimerType type) {
  timer_.setSingleShot(true);
  timer_.setTimerType(type);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Timeout(); });
}

void QtTimer::Start(int64_t ms) {
  constexpr int64_t kLongest = std::numeric_limits<int>::max();
  timer_.start(int(std::clamp<int64_t>(ms, 0, kLongest)));
}

}  // namespace kq
