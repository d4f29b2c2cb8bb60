// One pace for everything the window draws. A part that changed asks for a frame; the frame
// comes at the next turn of the event loop when the last one is an interval old, else when
// it is. All parts draw in that one frame, so the window is painted and handed to the
// screen once per interval however fast the data comes, and a change after a quiet spell
// shows at once.
#ifndef KQ_VIEW_FRAMECLOCK_H
#define KQ_VIEW_FRAMECLOCK_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace kq {

class FrameClock : public QObject {
  Q_OBJECT

 public:
  // The primary screen's refresh interval (16 ms without a screen that tells).
  static int ScreenIntervalMs();

  explicit FrameClock(int intervalMs = ScreenIntervalMs(), QObject* parent = nullptr);

  int intervalMs() const { return intervalMs_; }
  void SetIntervalMs(int ms) { intervalMs_ = ms; }
  // Many requests before the frame make one frame.
  void Request() { RequestIn(1); }
  // A frame `frames` (at least 1) after the last one, unless an earlier one is asked for.
  void RequestIn(int frames);
  bool pending() const { return pending_; }
  quint64 frameNumber() const { return frameNumber_; }
  // Whether a part last drawn at `drawn` may draw at this frame, when it draws at most once
  // per `skipFrames` + 1 frames while it keeps changing. A part never drawn may, and so may
  // one drawn that many frames ago. Parts that keep changing draw on the same frames (those
  // whose number the period divides), so the window is painted once for all of them.
  bool Due(const QElapsedTimer& drawn, int skipFrames) const {
    return FramesUntilDue(drawn, skipFrames) == 0;
  }
  // How many frames after the last one such a part may draw again (0: at the last one).
  int FramesUntilDue(const QElapsedTimer& drawn, int skipFrames) const;
  // The first frame from `frame` on at which such parts draw together.
  static quint64 FrameOfPeriod(quint64 frame, int skipFrames) {
    const quint64 period = quint64(std::max(skipFrames, 0)) + 1;
    return (frame + period - 1) / period * period;
  }

 signals:
  // Each part draws what it has pending.
  void frame();

 private:
  void Fire();

  int intervalMs_;
  QTimer timer_;
  QElapsedTimer sinceFrame_;
  // Frames are numbered by the intervals since the first, skipped ones too, so parts that
  // draw every few frames keep their common frames however few frames come.
  quint64 frameNumber_ = 0;
  bool pending_ = false;
  quint64 pendingFrame_ = 0;  // the number of the frame the timer runs for
};

// A part's tie to the clock it draws by: a clock of its own, until the window gives it the
// one all its parts share. A part dear to draw may skip frames: it draws at most once per
// `skipFrames` + 1 of them while it keeps changing, but at the first frame after a quiet spell.
// It asks for the frame it may draw at, so frames nobody draws at do not wake the program.
class FrameClient {
 public:
  explicit FrameClient(std::function<void()> draw, int skipFrames = 0);
  ~FrameClient() { QObject::disconnect(link_); }
  FrameClient(const FrameClient&) = delete;
  FrameClient& operator=(const FrameClient&) = delete;

  void Use(FrameClock& clock);
  // Many requests before the frame cost one.
  void Request() { RequestIn(1); }
  // A frame at least `frames` after the last one (later when the part skips frames).
  void RequestIn(int frames) {
    // Asked since the last frame for as soon or sooner: the clock still runs for that.
    if (askedAt_ == clock_->frameNumber() && frames >= askedFrames_ && clock_->pending()) return;
    Ask(frames);
  }
  FrameClock& clock() const { return *clock_; }

 private:
  void OnFrame();
  void Ask(int frames = 1);

  FrameClock own_;
  FrameClock* clock_ = &own_;
  std::function<void()> draw_;
  int skipFrames_;
  QElapsedTimer sinceDraw_;
  // The frame after which this part last asked, and how many frames after it it asked for.
  quint64 askedAt_ = ~quint64(0);
  int askedFrames_ = 0;
  QMetaObject::Connection link_;
};

}  // namespace kq

#endif  // KQ_VIEW_FRAMECLOCK_H
