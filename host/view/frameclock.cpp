#include "view/frameclock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "link/systemclock.h"
#include "link/timer.h"

namespace kq {

int FrameClock::ScreenIntervalMs() {
  constexpr int kDefaultMs = 17;  // 60 Hz
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen ? screen->refreshRate() : 0;
  // Whole milliseconds no shorter than a refresh: never two frames drawn for one the screen
  // shows. Never slower than the default: a screen that reports a few hertz is not believed.
  return hz > 1 ? std::clamp(int(std::ceil(1000.0 / hz - 1e-6)), 1, kDefaultMs) : kDefaultMs;
}

namespace {
const SystemClock kSystemTime;
}  // namespace

FrameClock::FrameClock(int intervalMs, QObject* parent)
    : QObject(parent),
      clock_(kSystemTime),
      ownTimer_(std::make_unique<QtTimer>(Qt::PreciseTimer)),
      timer_(*ownTimer_),
      intervalMs_(intervalMs) {
  timer_.OnTimeout([this] { Fire(); });
}

FrameClock::FrameClock(const Clock& clock, Timer& timer, int intervalMs, QObject* parent)
    : QObject(parent), clock_(clock), timer_(timer), intervalMs_(intervalMs) {
  timer_.OnTimeout([this] { Fire(); });
}

FrameClock::~FrameClock() { timer_.OnTimeout(nullptr); }

void FrameClock::RequestIn(int frames) {
  frames = std::max(frames, 1);
  if (pending() && pendingFrame_ <= frameNumber_ + uint64_t(frames)) return;
  pendingFrame_ = frameNumber_ + uint64_t(frames);
  const int64_t wait = int64_t(frames) * intervalMs_;
  const int64_t since = lastFrameMs_ ? nowMs() - *lastFrameMs_ : wait;
  // Not drawn here: the rest of the block (the other parts' changes) goes into this frame.
  timer_.Start(std::max<int64_t>(0, wait - since));
}

void FrameClock::Fire() {
  const int64_t now = nowMs();
  const int64_t since = lastFrameMs_ ? now - *lastFrameMs_ : intervalMs_;
  frameNumber_ +=
      uint64_t(std::max<int64_t>(1, (since + intervalMs_ / 2) / std::max(intervalMs_, 1)));
  lastFrameMs_ = now;
  emit frame();
}

int FrameClock::FramesUntilDue(std::optional<int64_t> drawnMs, int skipFrames) const {
  if (!drawnMs) return 0;
  return FramesUntilDue(frameNumber_, lastFrameMs_.value_or(nowMs()) - *drawnMs, skipFrames,
                        intervalMs_);
}

int FrameClock::FramesUntilDue(uint64_t frame, int64_t drawnBeforeMs, int skipFrames,
                               int intervalMs) {
  // Without an interval every frame is a part's own.
  if (skipFrames <= 0 || intervalMs <= 0) return 0;
  // Frames come late rather than early: a part in step draws at the first frame of its period
  // at least half a period on. Drawn out of step (its change came between two of its frames),
  // it waits for that frame up to half a period longer, and is in step from then on; past
  // one and a half periods it draws at any frame.
  const int64_t frames = int64_t(skipFrames) + 1;
  const int64_t period = frames * intervalMs;
  // The first of the frames after `frame` that comes at least `ms` after the draw.
  const auto reaching = [&](int64_t ms) {
    return ms <= drawnBeforeMs ? 0 : (ms - drawnBeforeMs + intervalMs - 1) / intervalMs;
  };
  const int64_t anyFrame = reaching(period + period / 2 - intervalMs / 4);
  const int64_t first = reaching(period / 2);
  const int64_t ofPeriod = int64_t(FrameOfPeriod(frame + uint64_t(first), skipFrames) - frame);
  return int(std::min<int64_t>({ofPeriod, anyFrame, std::numeric_limits<int>::max()}));
}

FrameClient::FrameClient(std::function<void(std::size_t)> draw, int skipFrames, std::size_t parts)
    : draw_(std::move(draw)), parts_(parts) {
  for (Part& p : parts_) p.skipFrames = skipFrames;
  link_ = QObject::connect(&own_, &FrameClock::frame, [this] { DrawDue(false); });
}

FrameClient::~FrameClient() { QObject::disconnect(link_); }

void FrameClient::Use(FrameClock& clock) {
  if (&clock == clock_) return;
  QObject::disconnect(link_);
  bool asked = clock_->pending();
  clock_ = &clock;
  link_ = QObject::connect(clock_, &FrameClock::frame, [this] { DrawDue(false); });
  // Frame numbers are the clock's own.
  for (Part& p : parts_) {
    p.dueFrame = 0;
    asked = asked || p.dirty;
  }
  if (asked) clock_->Request();
}

void FrameClient::Wake(std::size_t part) {
  if (drawing_) return;
  const Part& p = parts_[part];
  const uint64_t now = clock_->frameNumber();
  const uint64_t due = p.paced ? FrameClock::FrameOfPeriod(std::max(p.dueFrame, now + 1),
                                                            p.skipFrames)
                                : p.dueFrame;
  constexpr uint64_t kFar = 1u << 20;
  clock_->RequestIn(due > now ? int(std::min(due - now, kFar)) : 1);
}

void FrameClient::DrawDue(bool now) {
  drawing_ = true;
  if (prepare_) prepare_();
  // The frames until the earliest part that waits for its turn.
  constexpr int kNone = std::numeric_limits<int>::max();
  int later = kNone;
  const uint64_t frame = clock_->frameNumber();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    Part& p = parts_[i];
    if (!p.dirty) continue;
    int wait = clock_->FramesUntilDue(p.drawnMs, p.skipFrames);
    // A paced part waits on for the frame of its period.
    if (p.paced && !now)
      wait = int(FrameClock::FrameOfPeriod(frame + uint64_t(wait), p.skipFrames) - frame);
    if (wait > 0) {
      later = std::min(later, wait);
      continue;
    }
    p.dirty = false;
    draw_(i);
    p.drawnMs = clock_->nowMs();
    p.dueFrame = frame + uint64_t(std::max(1, clock_->FramesUntilDue(p.drawnMs, p.skipFrames)));
  }
  drawing_ = false;
  if (later != kNone) clock_->RequestIn(later);
}

void FrameClient::DrawNow() {
  for (Part& p : parts_) p = {p.skipFrames, p.dirty, p.paced, std::nullopt, 0};
  DrawDue(true);
}

LaggingText::LaggingText(QWidget& widget, QWidget& input, std::function<void(const QString&)> write)
    : write_(std::move(write)) {
  widget.installEventFilter(this);
  if (&input != &widget) input.installEventFilter(this);
}

void LaggingText::Write(const QString& text) {
  behind_ = false;
  writing_ = true;
  write_(text);
  writing_ = false;
}

bool LaggingText::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress || type == QEvent::ContextMenu)
    Sync();
  return QObject::eventFilter(watched, event);
}

}  // namespace kq
