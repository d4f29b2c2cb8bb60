// Mouse gestures of the chart: left-drag down-right zooms into the rectangle, left-drag up or
// left undoes the zoom, right-drag pans, a right click asks for the menu, the wheel zooms about
// the pointer: both axes over the plot area, one over its labels or with Ctrl (samples) or
// Shift (values).
#ifndef KQ_VIEW_CHARTGESTURES_H
#define KQ_VIEW_CHARTGESTURES_H

#include <qcustomplot.h>

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QRubberBand;
class QWheelEvent;

namespace kq {

class ChartGestures : public QObject {
  Q_OBJECT
 public:
  // Shorter drags are taken as clicks: no zoom, no pan.
  static constexpr int kMinDragPixels = 4;
  // Range scale per wheel notch towards the user (zoom in); the other way divides by it.
  static constexpr double kWheelZoomStep = 0.85;

  explicit ChartGestures(QCustomPlot* plot, QObject* parent = nullptr);

 signals:
  void viewChanged();             // the user zoomed or panned; the axes hold the user's ranges
  void zoomUndone();              // back to automatic axes
  void menuRequested(QPoint at);  // right click without a drag, in the plot's coordinates

 private:
  enum class Drag { kNone, kZoom, kPan };

  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void Wheel(QWheelEvent* event);
  bool Moved(QPoint to) const;
  void Pan(QPoint to);

  QCustomPlot* plot_;
  QRubberBand* band_;
  Drag drag_ = Drag::kNone;
  QPoint origin_;
  bool canPan_ = false;  // the right press was on the plot area, not on an axis
  bool panned_ = false;
  QCPRange startX_;
  QCPRange startY_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTGESTURES_H
