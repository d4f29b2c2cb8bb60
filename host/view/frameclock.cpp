#include "view/frameclock.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace kq {

int FrameClock::ScreenIntervalMs() {
  constexpr int kDefaultMs = 16;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen ? screen->refreshRate() : 0;
  // Never slower than the default: a screen that reports a few hertz is not believed.
  return hz > 1 ? std::clamp(int(std::floor(1000.0 / hz)), 1, kDefaultMs) : kDefaultMs;
}

FrameClock::FrameClock(int intervalMs, QObject* parent) : QObject(parent), intervalMs_(intervalMs) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FrameClock::Fire);
}

void FrameClock::Request() {
  if (timer_.isActive()) return;
  const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : intervalMs_;
  // Not drawn here: the rest of the block (the other parts' changes) goes into this frame.
  timer_.start(int(std::max<qint64>(0, intervalMs_ - since)));
}

void FrameClock::Fire() {
  sinceFrame_.start();
  ++frameNumber_;
  emit frame();
}

bool FrameClock::Due(const QElapsedTimer& drawn, int skipFrames) const {
  if (skipFrames <= 0 || !drawn.isValid()) return true;
  // Frames come late rather than early: skipFrames + 1 intervals, less a little, since the
  // last draw means that many frames were skipped.
  const qint64 period = qint64(skipFrames + 1) * intervalMs_;
  const qint64 elapsed = drawn.elapsed();
  if (elapsed >= period - intervalMs_ / 4) return true;
  // Drawn out of step (its change came between two of its frames): back in step at the next
  // frame of its period, at least half a period on.
  return frameNumber_ % quint64(skipFrames + 1) == 0 && elapsed >= period / 2;
}

FrameClient::FrameClient(std::function<void()> draw, int skipFrames)
    : draw_(std::move(draw)), skipFrames_(skipFrames) {
  link_ = QObject::connect(&own_, &FrameClock::frame, [this] { OnFrame(); });
}

void FrameClient::OnFrame() {
  if (!clock_->Due(sinceDraw_, skipFrames_)) {
    clock_->Request();
    return;
  }
  sinceDraw_.start();
  draw_();
}

void FrameClient::Use(FrameClock& clock) {
  if (&clock == clock_) return;
  QObject::disconnect(link_);
  const bool wasPending = clock_->pending();
  clock_ = &clock;
  link_ = QObject::connect(clock_, &FrameClock::frame, [this] { OnFrame(); });
  if (wasPending) clock_->Request();
}

}  // namespace kq
