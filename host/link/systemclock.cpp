#include "link/systemclock.h"

#include <QDateTime>
#include <chrono>

namespace kq {

LogTimestamp SystemClock::LocalNow() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

int64_t SystemClock::MonotonicMs() const {
  // steady_clock, not the wall clock: a clock set back must not make rates negative.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

int64_t SystemClock::MonotonicNs() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}

int64_t SystemClock::UtcMs() const {
  // system_clock counts from the Unix epoch in UTC, leap seconds left out (C++20).
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

}  // namespace kq
