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

void FrameClock::RequestIn(int frames) {
  frames = std::max(frames, 1);
  if (pending_ && pendingFrame_ <= frameNumber_ + quint64(frames)) return;
  pending_ = true;
  pendingFrame_ = frameNumber_ + quint64(frames);
  const qint64 wait = qint64(frames) * intervalMs_;
  const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : wait;
  // Not drawn here: the rest of the block (the other parts' changes) goes into this frame.
  timer_.start(int(std::max<qint64>(0, wait - since)));
}

void FrameClock::Fire() {
  pending_ = false;
  const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : intervalMs_;
  frameNumber_ +=
      quint64(std::max<qint64>(1, (since + intervalMs_ / 2) / std::max(intervalMs_, 1)));
  sinceFrame_.start();
  emit frame();
}

int FrameClock::FramesUntilDue(const QElapsedTimer& drawn, int skipFrames) const {
  // Without an interval every frame is a part's own (and the count below would never end).
  if (skipFrames <= 0 || !drawn.isValid() || intervalMs_ <= 0) return 0;
  // Frames come late rather than early: a part in step draws at the first frame of its period
  // at least half a period on. Drawn out of step (its change came between two of its frames),
  // it waits for that frame up to half a period longer, and is in step from then on; past
  // one and a half periods it draws at any frame.
  const quint64 frames = quint64(skipFrames) + 1;
  const qint64 period = qint64(frames) * intervalMs_;
  const qint64 atLast = drawn.elapsed() - (sinceFrame_.isValid() ? sinceFrame_.elapsed() : 0);
  for (int n = 0;; ++n) {
    const qint64 then = atLast + qint64(n) * intervalMs_;
    if ((frameNumber_ + quint64(n)) % frames == 0 && then >= period / 2) return n;
    if (then >= period + period / 2 - intervalMs_ / 4) return n;
  }
}

FrameClient::FrameClient(std::function<void()> draw, int skipFrames)
    : draw_(std::move(draw)), skipFrames_(skipFrames) {
  link_ = QObject::connect(&own_, &FrameClock::frame, [this] { OnFrame(); });
}

void FrameClient::OnFrame() {
  if (!clock_->Due(sinceDraw_, skipFrames_)) {
    Ask();
    return;
  }
  sinceDraw_.start();
  draw_();
}

void FrameClient::Ask(int frames) {
  const int in = std::max({frames, 1, clock_->FramesUntilDue(sinceDraw_, skipFrames_)});
  askedAt_ = clock_->frameNumber();
  askedFrames_ = frames;
  clock_->RequestIn(in);
}

void FrameClient::Use(FrameClock& clock) {
  if (&clock == clock_) return;
  QObject::disconnect(link_);
  const bool wasPending = clock_->pending();
  clock_ = &clock;
  askedAt_ = ~quint64(0);
  link_ = QObject::connect(clock_, &FrameClock::frame, [this] { OnFrame(); });
  if (wasPending) Ask();
}

}  // namespace kq
