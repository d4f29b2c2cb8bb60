#include "view/chartplot.h"

#include <QPaintEvent>
#include <QPainter>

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
    repaint();
  } else {
    update();
  }
}

void ChartPlot::RefreshBackdrop() {
  const QSize size = (QSizeF(mViewport.size()) * mBufferDevicePixelRatio).toSize();
  if (backdrop_.size() == size && backdropBrush_ == mBackgroundBrush) return;
  backdropBrush_ = mBackgroundBrush;
  QPixmap backdrop(size);
  backdrop.setDevicePixelRatio(mBufferDevicePixelRatio);
  backdrop.fill(palette().color(QPalette::Window));
  if (mBackgroundBrush.style() != Qt::NoBrush) {
    QPainter painter(&backdrop);
    painter.fillRect(QRect(QPoint(0, 0), mViewport.size()), mBackgroundBrush);
  }
  backdrop_ = backdrop;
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
  for (const QRect& rect : event->region()) {
    painter.setClipRect(rect);
    painter.drawPixmap(mViewport.topLeft(), backdrop_);
  }
  painter.setClipping(false);
  draw(&painter);
}

}  // namespace kq
