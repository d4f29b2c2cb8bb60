// A one-shot timer as the timing rules see it. The rules (the frame clock, the receive pump)
// read time from a Clock and wake up through a Timer, so a test drives them with a fake clock
// and fake timers through a table of cases instead of waiting in real time.
#ifndef KQ_LINK_TIMER_H
#define KQ_LINK_TIMER_H

#include <QTimer>
#include <cstdint>
#include <functional>

namespace kq {

class Timer {
 public:
  virtual ~Timer() = default;
  // Calls the callback once, `ms` from now (0: at the next turn of the event loop). A start
  // while running replaces the earlier one.
  virtual void Start(int64_t ms) = 0;
  virtual void Stop() = 0;
  virtual bool active() const = 0;
  void OnTimeout(std::function<void()> callback) { callback_ = std::move(callback); }

 protected:
  void Timeout() {
    if (callback_) callback_();
  }

 private:
  std::function<void()> callback_;
};

// The program's timer: a single-shot QTimer on the thread that made it.
class QtTimer : public Timer {
 public:
  explicit QtTimer(Qt::TimerType type = Qt::CoarseTimer);
  void Start(int64_t ms) override;
  void Stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace kq

#endif  // KQ_LINK_TIMER_H
