// The 3D attitude view: draws the attitude scene with a small software renderer.
#ifndef KQ_VIEW_ATTITUDEVIEW_H
#define KQ_VIEW_ATTITUDEVIEW_H

#include <QElapsedTimer>
#include <QImage>
#include <QPolygonF>
#include <QTimer>
#include <QWidget>

#include "protocol/livedata.h"
#include "view/attitudescene.h"

class QPainter;

namespace kq {

class AttitudeView : public QWidget {
  Q_OBJECT

 public:
  explicit AttitudeView(QWidget* parent = nullptr);

  // Turns the box to one Euler frame's angles plus the offset slider's position. Only asks
  // for a paint, and at most one per screen refresh however fast the frames come.
  void ApplyAttitude(AttitudeMapping mapping, const LiveData& live, int scrollPos);

  AttitudeScene& Scene() { return scene_; }
  const AttitudeScene& Scene() const { return scene_; }

  // Draws the scene over black into a viewport of the given size.
  void Paint(QPainter& painter, QSize size) const;
  QImage Render(QSize size) const;

  QSize sizeHint() const override { return {417, 321}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ScheduleFrame();
  qint64 FramePeriodNs() const;

  AttitudeScene scene_;
  QTimer frameTimer_;
  QElapsedTimer sinceLastPaint_;
  mutable SceneFrame frame_;  // reused buffers
  mutable QPolygonF polygon_;
};

}  // namespace kq

#endif  // KQ_VIEW_ATTITUDEVIEW_H
