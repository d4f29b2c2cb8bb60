/*
 * Paints the plot over a cached backdrop, or through the base class's buffers when DrawsDirect
 * says no. Redraw just requests the painting; paintEvent asks DrawsDirect again, since things may
 * have changed by then, renews the backdrop if needed, lays it under the exposed rectangles and
 * draws the plot on top.
 */
#include "view/chartplot.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kq {

bool ChartPlot::DrawsDirect() const {
  // A background pixmap would be drawn twice (the plot's draw draws it too); a new pixel
  // ratio first remakes the buffers.
  return mBackgroundPixmap.isNull() && qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF());
}

void ChartPlot::Redraw(bool now) {
  if (!DrawsDirect()) {
    replot(now ? rpImmediateRefresh : rpQueuedRefresh);  // the plain paint shows its buffers
  } else if (now) {
    repaint(Moving());
  } else {
    // Requests made before the next paint merge into one, whereas repaint draws before it returns.
    update(Moving());
  }
}

// With a height of 300 and a foot of 24, rows 0 to 275 are repainted.
QRect ChartPlot::Moving() const { return rect().adjusted(0, 0, 0, -stillFoot_); }

void ChartPlot::RefreshBackdrop() {
  const QSize size = (QSizeF(mViewport.size()) * mBufferDevicePixelRatio).toSize();
  if (backdrop_.size() == size && backdropBrush_ == mBackgroundBrush) return;
  backdropBrush_ = mBackgroundBrush;
  QPixmap backdrop(size);
  backdrop.setDevicePixelRatio(mBufferDevicePixelRatio);
  // Goes under the brush, which may be absent or partly transparent.
  backdrop.fill(palette().color(QPalette::Window));
  if (mBackgroundBrush.style() != Qt::NoBrush) {
    QPainter painter(&backdrop);
    painter.fillRect(QRect(QPoint(0, 0), mViewport.size()), mBackgroundBrush);
  }
  backdrop_ = backdrop;
  bands_.clear();
  // Bands count the pixmap's rows, which match the widget's only at a ratio of 1. Left empty, they
  // make PaintBackdrop copy the pixmap.
  if (!qFuzzyCompare(backdrop.devicePixelRatio(), 1.0)) return;
  const QImage image = backdrop.toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (!std::all_of(row, row + image.width(), [&](QRgb p) { return p == row[0]; })) {
      bands_.clear();
      return;
    }
    // Three rows of one colour and then one of another give bands of 3 and 1.
    if (!bands_.empty() && bands_.back().colour.rgb() == row[0]) {
      ++bands_.back().rows;
    } else {
      bands_.push_back({1, QColor::fromRgb(row[0])});
    }
  }
}

void ChartPlot::PaintBackdrop(QPainter& painter, const QRect& rect) const {
  if (bands_.empty()) {
    painter.setClipRect(rect);
    painter.drawPixmap(mViewport.topLeft(), backdrop_);
    return;
  }
  const QRect area = rect & mViewport;
  int top = mViewport.top();
  for (const Band& band : bands_) {
    const QRect rows = area & QRect(area.left(), top, area.width(), band.rows);
    if (!rows.isEmpty()) painter.fillRect(rows, band.colour);
    top += band.rows;
    if (top > area.bottom()) break;
  }
}

void ChartPlot::paintEvent(QPaintEvent* event) {
  paintedOnBackdrop_ = DrawsDirect();
  if (!paintedOnBackdrop_) {
    QCustomPlot::paintEvent(event);
    return;
  }
  RefreshBackdrop();
  QCPPainter painter(this);
  if (!painter.isActive()) return;
  for (const QRect& rect : event->region()) PaintBackdrop(painter, rect);
  // Lifts the clip PaintBackdrop may have left on the last rectangle, which would otherwise
  // confine the whole plot to it.
  painter.setClipping(false);
  draw(&painter);
}

}  // namespace kq
