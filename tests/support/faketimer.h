// Time that moves only when a test says so: a FakeClock and the fake timers bound to it.
// Advancing fires every timer that comes due on the way, in the order of their due times
// (the clock standing at each; on a tie, the one made first), as an event loop would.
#ifndef KQ_TESTS_FAKETIMER_H
#define KQ_TESTS_FAKETIMER_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "fakeclock.h"
#include "link/timer.h"

namespace kq::test {

class FakeTime;

class FakeTimer : public Timer {
 public:
  explicit FakeTimer(FakeTime& time) : time_(time) {}
  void Start(int64_t ms) override;
  void Stop() override { due_ = kIdle; }
  bool active() const override { return due_ != kIdle; }
  // The clock's reading at which it fires; kIdle when stopped.
  int64_t due() const { return due_; }
  static constexpr int64_t kIdle = std::numeric_limits<int64_t>::max();

 private:
  friend class FakeTime;
  void Fire() {
    due_ = kIdle;
    Timeout();
  }
  FakeTime& time_;
  int64_t due_ = kIdle;
};

class FakeTime {
 public:
  FakeClock clock;

  // A new timer on this time line; it lives as long as the FakeTime.
  FakeTimer& NewTimer() {
    timers_.push_back(std::make_unique<FakeTimer>(*this));
    return *timers_.back();
  }
  // Moves the clock to `ms`, firing every timer due on the way (also ones started by a timer
  // that fired), earliest first.
  void AdvanceTo(int64_t ms) {
    for (;;) {
      FakeTimer* next = nullptr;
      for (const auto& t : timers_) {
        if (t->due_ <= ms && (!next || t->due_ < next->due_)) next = t.get();
      }
      if (!next) break;
      clock.ms = std::max(clock.ms, next->due_);
      next->Fire();
    }
    clock.ms = std::max(clock.ms, ms);
  }
  void Advance(int64_t ms) { AdvanceTo(clock.ms + ms); }

 private:
  std::vector<std::unique_ptr<FakeTimer>> timers_;
};

inline void FakeTimer::Start(int64_t ms) { due_ = time_.clock.ms + std::max<int64_t>(ms, 0); }

}  // namespace kq::test

#endif  // KQ_TESTS_FAKETIMER_H
