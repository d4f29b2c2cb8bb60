#include "view/chartgestures.h"

#include <QMouseEvent>
#include <QRubberBand>

namespace kq {

ChartGestures::ChartGestures(QCustomPlot* plot, QObject* parent)
    : QObject(parent), plot_(plot), band_(new QRubberBand(QRubberBand::Rectangle, plot)) {
  connect(plot, &QCustomPlot::mousePress, this, &ChartGestures::Press);
  connect(plot, &QCustomPlot::mouseMove, this, &ChartGestures::Move);
  connect(plot, &QCustomPlot::mouseRelease, this, &ChartGestures::Release);
}

void ChartGestures::Press(QMouseEvent* event) {
  if (drag_ != Drag::kNone) return;
  const QPoint at = event->position().toPoint();
  if (!plot_->axisRect()->rect().contains(at)) return;
  origin_ = at;
  if (event->button() == Qt::LeftButton) {
    drag_ = Drag::kZoom;
  } else if (event->button() == Qt::RightButton) {
    drag_ = Drag::kPan;
    panned_ = false;
    startX_ = plot_->xAxis->range();
    startY_ = plot_->yAxis->range();
  }
}

void ChartGestures::Move(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (drag_ == Drag::kZoom) {
    // The rectangle only shows while the drag would zoom.
    if (at.x() > origin_.x() && at.y() > origin_.y()) {
      band_->setGeometry(QRect(origin_, at));
      band_->show();
    } else {
      band_->hide();
    }
  } else if (drag_ == Drag::kPan) {
    Pan(at);
  }
}

void ChartGestures::Release(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (drag_ == Drag::kZoom && event->button() == Qt::LeftButton) {
    drag_ = Drag::kNone;
    band_->hide();
    const int dx = at.x() - origin_.x();
    const int dy = at.y() - origin_.y();
    if (dx >= kMinDragPixels && dy >= kMinDragPixels) {
      QCPAxis* x = plot_->xAxis;
      QCPAxis* y = plot_->yAxis;
      const QCPRange xr(x->pixelToCoord(origin_.x()), x->pixelToCoord(at.x()));
      const QCPRange yr(y->pixelToCoord(at.y()), y->pixelToCoord(origin_.y()));
      x->setRange(xr);
      y->setRange(yr);
      emit viewChanged();
    } else if (dx <= -kMinDragPixels || dy <= -kMinDragPixels) {
      emit zoomUndone();
    }
  } else if (drag_ == Drag::kPan && event->button() == Qt::RightButton) {
    Pan(at);
    drag_ = Drag::kNone;
  }
}

void ChartGestures::Pan(QPoint to) {
  if (to == origin_ && !panned_) return;
  panned_ = true;
  // Measured against the ranges at the press, so the point under the cursor stays under it.
  for (auto [axis, start, from, now] : {std::tuple{plot_->xAxis, startX_, origin_.x(), to.x()},
                                        std::tuple{plot_->yAxis, startY_, origin_.y(), to.y()}}) {
    axis->setRange(start);
    const double shift = axis->pixelToCoord(from) - axis->pixelToCoord(now);
    axis->setRange(start.lower + shift, start.upper + shift);
  }
  emit viewChanged();
}

}  // namespace kq
