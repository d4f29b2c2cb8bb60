#include "view/chartgestures.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <cmath>

namespace kq {
namespace {

constexpr double kWheelNotch = 120.0;  // angle delta of one notch, in eighths of a degree

}  // namespace

// The band is a child of the plot, which therefore deletes it and shares its coordinates with the
// mouse events.
ChartGestures::ChartGestures(QCustomPlot* plot, QObject* parent)
    : QObject(parent), plot_(plot), band_(new QRubberBand(QRubberBand::Rectangle, plot)) {
  connect(plot, &QCustomPlot::mousePress, this, &ChartGestures::Press);
  connect(plot, &QCustomPlot::mouseMove, this, &ChartGestures::Move);
  connect(plot, &QCustomPlot::mouseRelease, this, &ChartGestures::Release);
  connect(plot, &QCustomPlot::mouseWheel, this, &ChartGestures::Wheel);
}

void ChartGestures::Press(QMouseEvent* event) {
  // A second button pressed mid-drag must not overwrite the origin and start ranges of the first.
  if (drag_ != Drag::kNone) return;
  const QPoint at = event->position().toPoint();
  const bool onPlotArea = plot_->axisRect()->rect().contains(at);
  origin_ = at;
  if (event->button() == Qt::LeftButton && onPlotArea) {
    drag_ = Drag::kZoom;
  } else if (event->button() == Qt::RightButton) {
    // Anywhere on the chart a right click gives the menu; only the plot area pans.
    drag_ = Drag::kPan;
    canPan_ = onPlotArea;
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
  } else if (drag_ == Drag::kPan && canPan_ && (panned_ || Moved(at))) {
    // Once panned_ is set the distance no longer counts, so dragging back to the origin restores
    // the starting view.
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
    // Zooming needs both distances, undoing just one: (50, 3) does nothing, (50, -4) undoes.
    if (dx >= kMinDragPixels && dy >= kMinDragPixels) {
      QCPAxis* x = plot_->xAxis;
      QCPAxis* y = plot_->yAxis;
      const QCPRange xr(x->pixelToCoord(origin_.x()), x->pixelToCoord(at.x()));
      // Pixel y grows downwards, so the release point gives the lower value on an axis that is not
      // reversed.
      const QCPRange yr(y->pixelToCoord(at.y()), y->pixelToCoord(origin_.y()));
      x->setRange(xr);
      y->setRange(yr);
      emit viewChanged();
    } else if (dx <= -kMinDragPixels || dy <= -kMinDragPixels) {
      emit zoomUndone();
    }
  } else if (drag_ == Drag::kPan && event->button() == Qt::RightButton) {
    drag_ = Drag::kNone;
    // A long right-drag that began outside the plot area ends with neither menu nor pan.
    if (!panned_ && !Moved(at)) {
      emit menuRequested(at);
    } else if (canPan_) {
      Pan(at);
    }
  }
}

void ChartGestures::Wheel(QWheelEvent* event) {
  // Some systems turn a wheel with Shift held into a sideways one.
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (drag_ != Drag::kNone || delta == 0) return;
  const QPointF at = event->position();
  const QRect area = plot_->axisRect()->rect();
  // Over the plot area both axes zoom about the pointer; over an axis's labels, or with Ctrl
  // (samples) or Shift (values) held, that axis alone.
  const Qt::KeyboardModifiers keys = event->modifiers();
  const bool samplesOnly = keys.testFlag(Qt::ControlModifier) || at.y() > area.bottom();
  const bool valuesOnly =
      !samplesOnly && (keys.testFlag(Qt::ShiftModifier) || at.x() < area.left());
  const double factor = std::pow(kWheelZoomStep, delta / kWheelNotch);
  if (!valuesOnly) plot_->xAxis->scaleRange(factor, plot_->xAxis->pixelToCoord(at.x()));
  if (!samplesOnly) plot_->yAxis->scaleRange(factor, plot_->yAxis->pixelToCoord(at.y()));
  emit viewChanged();
}

bool ChartGestures::Moved(QPoint to) const {
  return (to - origin_).manhattanLength() >= kMinDragPixels;
}

void ChartGestures::Pan(QPoint to) {
  panned_ = true;
  // Measured against the ranges at the press, so the point under the cursor stays under it.
  for (auto [axis, start, from, now] : {std::tuple{plot_->xAxis, startX_, origin_.x(), to.x()},
                                        std::tuple{plot_->yAxis, startY_, origin_.y(), to.y()}}) {
    // Pixels are converted on the scale of the press. With 0 to 100 across 400 pixels, 40 pixels
    // to the right shift by -10, giving -10 to 90.
    axis->setRange(start);
    const double shift = axis->pixelToCoord(from) - axis->pixelToCoord(now);
    axis->setRange(start.lower + shift, start.upper + shift);
  }
  emit viewChanged();
}

}  // namespace kq
