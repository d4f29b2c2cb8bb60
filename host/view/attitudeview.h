// The 3D attitude view: draws the attitude scene with a small software renderer.
#ifndef KQ_VIEW_ATTITUDEVIEW_H
#define KQ_VIEW_ATTITUDEVIEW_H

#include <QImage>
#include <QWidget>
#include <vector>

#include "protocol/livedata.h"
#include "view/attitudescene.h"
#include "view/convexfill.h"
#include "view/frameclock.h"

class QPainter;

namespace kq {

class AttitudeView : public QWidget {
  Q_OBJECT

 public:
  explicit AttitudeView(QWidget* parent = nullptr);

  // Turns the box to one Euler frame's angles plus the offset slider's position. Only asks
  // for a frame: the box is drawn at the frame clock's pace however fast the frames come.
  void ApplyAttitude(AttitudeMapping mapping, const LiveData& live, int scrollPos);
  void UseFrameClock(FrameClock& clock) { frames_.Use(clock); }
  // A sibling laid over part of the view (the offset slider): that part is not redrawn,
  // so the sibling is not repainted with every turn.
  void SetCoveredBy(const QWidget& sibling) { cover_ = &sibling; }

  AttitudeScene& Scene() { return scene_; }
  const AttitudeScene& Scene() const { return scene_; }

  // Draws the scene over black into a viewport of the given size (at the painter's device
  // pixel ratio).
  void Paint(QPainter& painter, QSize size) const;
  QImage Render(QSize size) const;

  QSize sizeHint() const override { return {417, 321}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Redraw();
  // Whether image_ may be drawn into again for `size` at `ratio`; it then holds the scene as
  // last drawn.
  bool HoldsImage(QSize size, qreal ratio) const;
  // Draws the scene into image_, `size` at `ratio` device pixels per pixel. `unlessUnseen`: not
  // when no point of the picture would move by a visible amount; false then.
  bool Draw(QSize size, qreal ratio, bool unlessUnseen = false) const;
  // The picture in image_ onto `area` of a viewport.
  void Present(QPainter& painter, const QRegion& area, qreal ratio) const;
  static QRect Logical(const QRect& pixels, qreal ratio);

  AttitudeScene scene_;
  const QWidget* cover_ = nullptr;
  FrameClient frames_{[this](std::size_t) { Redraw(); }, DrawPace::kPicture};
  // Reused from frame to frame: the scene as image_ holds it, and the next one.
  mutable SceneFrame frame_, next_;
  mutable std::vector<int> rank_;
  mutable std::vector<FillPoint> polygon_;
  mutable ConvexFill fill_;
  mutable QImage image_;
  mutable QRect drawn_;  // the part of image_ the last picture touched; black elsewhere
  QRect shown_;          // where the widget shows that part, black elsewhere
};

}  // namespace kq

#endif  // KQ_VIEW_ATTITUDEVIEW_H
