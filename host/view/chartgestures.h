// Mouse gestures of the chart: left-drag down-right zooms into the rectangle, left-drag up or
// left undoes the zoom, right-drag pans.
#ifndef KQ_VIEW_CHARTGESTURES_H
#define KQ_VIEW_CHARTGESTURES_H

#include <qcustomplot.h>

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QRubberBand;

namespace kq {

class ChartGestures : public QObject {
  Q_OBJECT
 public:
  // Shorter drags are taken as clicks and change nothing.
  static constexpr int kMinDragPixels = 4;

  explicit ChartGestures(QCustomPlot* plot, QObject* parent = nullptr);

 signals:
  void viewChanged();  // the user zoomed or panned; the axes hold the user's ranges
  void zoomUndone();   // back to automatic axes

 private:
  enum class Drag { kNone, kZoom, kPan };

  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void Pan(QPoint to);

  QCustomPlot* plot_;
  QRubberBand* band_;
  Drag drag_ = Drag::kNone;
  QPoint origin_;
  bool panned_ = false;
  QCPRange startX_;
  QCPRange startY_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTGESTURES_H
