// One pace for everything the window draws. A part that changed asks for a frame; the frame
// comes at the next turn of the event loop when the last one is an interval old, else when
// it is. All parts draw in that one frame, so the window is painted and handed to the
// screen once per interval however fast the data comes, and a change after a quiet spell
// shows at once.
#ifndef KQ_VIEW_FRAMECLOCK_H
#define KQ_VIEW_FRAMECLOCK_H

#include <QObject>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "link/timer.h"
#include "protocol/clock.h"

class QWidget;

namespace kq {

class FrameClock : public QObject {
  Q_OBJECT

 public:
  // The primary screen's refresh interval in whole milliseconds, rounded up (17 ms without a
  // screen that tells).
  static int ScreenIntervalMs();

  // On the system's steady time, woken by a precise QTimer.
  explicit FrameClock(int intervalMs = ScreenIntervalMs(), QObject* parent = nullptr);
  // On `clock`, woken by `timer`; both outlive the frame clock.
  FrameClock(const Clock& clock, Timer& timer, int intervalMs, QObject* parent = nullptr);
  ~FrameClock() override;

  int intervalMs() const { return intervalMs_; }
  void SetIntervalMs(int ms) { intervalMs_ = ms; }
  // Many requests before the frame make one frame.
  void Request() { RequestIn(1); }
  // A frame `frames` (at least 1) after the last one, unless an earlier one is asked for.
  void RequestIn(int frames);
  bool pending() const { return timer_.active(); }
  // Frames are numbered by the intervals since the first, skipped ones too, so parts that
  // draw every few frames keep their common frames however few frames come.
  uint64_t frameNumber() const { return frameNumber_; }
  int64_t nowMs() const { return clock_.MonotonicMs(); }

  // How many frames after the last one (0: at it) a part last drawn at `drawnMs` (never: none)
  // may draw again, when it draws at most once per `skipFrames` + 1 frames while it changes.
  int FramesUntilDue(std::optional<int64_t> drawnMs, int skipFrames) const;
  // The rule, for a part drawn `drawnBeforeMs` before frame `frame` (negative: after it).
  // Parts that keep changing draw at the frames whose number the period divides: the window
  // is painted once for all of them.
  static int FramesUntilDue(uint64_t frame, int64_t drawnBeforeMs, int skipFrames, int intervalMs);
  // The first frame from `frame` on at which such parts draw together.
  static uint64_t FrameOfPeriod(uint64_t frame, int skipFrames) {
    const uint64_t period = uint64_t(std::max(skipFrames, 0)) + 1;
    return (frame + period - 1) / period * period;
  }

 signals:
  // Each part draws what it has pending.
  void frame();

 private:
  void Fire();

  const Clock& clock_;
  std::unique_ptr<Timer> ownTimer_;
  Timer& timer_;
  int intervalMs_;
  std::optional<int64_t> lastFrameMs_;
  uint64_t frameNumber_ = 0;
  uint64_t pendingFrame_ = 0;  // the number of the frame the timer runs for
};

// How often a part draws while what it shows keeps changing, in frames it skips between two
// draws. Whatever the pace, a change after a quiet spell draws at the next frame.
struct DrawPace {
  // The pictures (the chart, the 3D view) and the numbers they turn and plot by (roll, pitch,
  // yaw): every frame of the screen, so motion is smooth and a number keeps up with its picture.
  static constexpr int kPicture = 0;
  // Text read as it runs (the hex log, the byte count, the sensor and quaternion numbers, the
  // rate, the statistics): about this often, whatever the screen's rate. Digits that change
  // faster cannot be read; drawing them faster only costs.
  static constexpr int kReadingMs = 100;
  // kReadingMs in frames of `intervalMs`, as frames skipped between two draws.
  static int ReadingSkipFrames(int intervalMs) {
    return intervalMs > 0 ? std::max(1, (kReadingMs + intervalMs / 2) / intervalMs) - 1 : 0;
  }
};

// The parts of a widget group that draw by one clock (the readouts' boxes and log, the chart,
// the 3D view): which have something new, when each may draw, which frame to ask for (frames
// nobody draws at do not wake the program). Its own clock serves until the window gives it
// the shared one. A part dear to draw skips frames while it keeps changing, but draws at the
// first frame after a quiet spell; a paced part only at the frames of its period, so that a
// value changing now and then makes no frame of its own. Each part has its own pace.
class FrameClient {
 public:
  // `draw(part)` draws one part, at a frame it is due at; each part skips `skipFrames`.
  explicit FrameClient(std::function<void(std::size_t)> draw, int skipFrames = DrawPace::kPicture,
                       std::size_t parts = 1);
  ~FrameClient();

  void Use(FrameClock& clock);
  FrameClock& clock() const { return *clock_; }
  void SetPaced(std::size_t part) { parts_[part].paced = true; }
  void SetSkipFrames(std::size_t part, int skipFrames) { parts_[part].skipFrames = skipFrames; }
  int skipFrames(std::size_t part) const { return parts_[part].skipFrames; }
  // Called at each frame before the parts draw: a part whose picture is worked out then is
  // requested then.
  void OnFrameStart(std::function<void()> prepare) { prepare_ = std::move(prepare); }

  // The part has something new to draw: it draws at the first frame it may. Many requests
  // before the frame cost one.
  void Request(std::size_t part = 0) {
    parts_[part].dirty = true;
    Wake(part);
  }
  // Asks for the frame at which the part may draw, for what is worked out at the frame.
  void Wake(std::size_t part = 0);
  // What the part had to draw is drawn some other way.
  void Drop(std::size_t part = 0) { parts_[part].dirty = false; }
  // Every part with something new draws now, paced ones too, as though none had drawn yet.
  void DrawNow();

 private:
  struct Part {
    int skipFrames = 0;
    bool dirty = false;
    bool paced = false;
    std::optional<int64_t> drawnMs;
    uint64_t dueFrame = 0;  // the first frame it may draw at again
  };
  // Draws the parts due at this frame (`now`: every part with something new).
  void DrawDue(bool now);

  FrameClock own_;
  FrameClock* clock_ = &own_;
  std::function<void(std::size_t)> draw_;
  std::function<void()> prepare_;
  std::vector<Part> parts_;
  bool drawing_ = false;  // inside DrawDue: the frame asks for the next one at its end
  QMetaObject::Connection link_;
};

// A box's picture drawn at the frame ahead of its own text (what text() reads, a copy takes):
// setting that text costs a shaping each time, so it follows at Sync(), and at once when
// someone works in the box (the focus, a click, its context menu).
class LaggingText : public QObject {
 public:
  // `write` sets the own text; `input` is where clicks go (the widget or its viewport).
  LaggingText(QWidget& widget, QWidget& input, std::function<void(const QString&)> write);

  // Whether the own text is behind the one drawn, and that one while it is.
  bool behind() const { return behind_; }
  const QString& shown() const { return shown_; }
  // `text` is drawn ahead of the own text; `behind` whether the two differ.
  void Ahead(const QString& text, bool behind) {
    shown_ = text;
    behind_ = behind;
  }
  // `text` goes into the own text now.
  void Write(const QString& text);
  // The own text becomes the one drawn.
  void Sync() {
    if (behind_) Write(std::exchange(shown_, QString()));
  }
  // The own text changed: set some other way, it is the one drawn from then on.
  void OwnChanged() {
    if (!writing_) behind_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> write_;
  QString shown_;  // while behind_
  bool behind_ = false;
  bool writing_ = false;
};

}  // namespace kq

#endif  // KQ_VIEW_FRAMECLOCK_H
