#include "view/chartplot.h"

#include <QPaintEvent>

namespace kq {

void ChartPlot::paintEvent(QPaintEvent* event) {
  const QRegion& region = event->region();
  if (region.rectCount() <= 1 || !qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF())) {
    QCustomPlot::paintEvent(event);  // one rectangle already, or buffers to remake first
    return;
  }
  QCPPainter painter(this);
  if (!painter.isActive()) return;
  for (const QRect& rect : region) {
    painter.setClipRect(rect);
    if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(mViewport, mBackgroundBrush);
    drawBackground(&painter);
    for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) {
      buffer->draw(&painter);
    }
  }
}

}  // namespace kq
