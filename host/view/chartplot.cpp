#include "view/chartplot.h"

#include <QPaintEvent>
#include <QPainter>

namespace kq {

// The plot's first buffer: cleared to the backdrop when there is one of its size. It is never
// filled transparent, so its pixmap stays opaque and is copied, not blended, onto the widget.
class ChartPlot::BackdropBuffer : public QCPPaintBufferPixmap {
 public:
  BackdropBuffer(const QPixmap& backdrop, const QSize& size, double devicePixelRatio)
      : QCPPaintBufferPixmap(size, devicePixelRatio), backdrop_(backdrop) {}

  void clear(const QColor& color) override {
    painted_ = !backdrop_.isNull() && backdrop_.size() == mBuffer.size();
    if (!painted_) {
      QCPPaintBufferPixmap::clear(color);
      return;
    }
    QPainter painter(&mBuffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, backdrop_);
  }
  bool painted() const { return painted_; }

 private:
  const QPixmap& backdrop_;
  bool painted_ = false;
};

ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent) {
  const QSharedPointer<QCPAbstractPaintBuffer> buffer(
      new BackdropBuffer(backdrop_, viewport().size(), mBufferDevicePixelRatio));
  mPaintBuffers.append(buffer);
  buffer_ = buffer;
}

bool ChartPlot::BackdropPainted() const {
  const QSharedPointer<QCPAbstractPaintBuffer> ours = buffer_.toStrongRef();
  return ours && !mPaintBuffers.isEmpty() && mPaintBuffers.first() == ours &&
         static_cast<const BackdropBuffer*>(ours.data())->painted();
}

void ChartPlot::updateLayout() {
  QCustomPlot::updateLayout();
  RefreshBackdrop();
}

void ChartPlot::RefreshBackdrop() {
  const QSize size = (QSizeF(mViewport.size()) * mBufferDevicePixelRatio).toSize();
  if (backdrop_.size() == size && backdropBrush_ == mBackgroundBrush &&
      backdropPixmapKey_ == mBackgroundPixmap.cacheKey()) {
    return;
  }
  backdropBrush_ = mBackgroundBrush;
  backdropPixmapKey_ = mBackgroundPixmap.cacheKey();
  QPixmap backdrop(size);
  backdrop.setDevicePixelRatio(mBufferDevicePixelRatio);
  backdrop.fill(palette().color(QPalette::Window));
  {
    QCPPainter painter(&backdrop);
    painter.translate(-mViewport.topLeft());
    if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(mViewport, mBackgroundBrush);
    drawBackground(&painter);
  }
  backdrop_ = backdrop;
}

void ChartPlot::paintEvent(QPaintEvent* event) {
  paintedOnBackdrop_ =
      qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF()) && BackdropPainted();
  if (!paintedOnBackdrop_) {
    QCustomPlot::paintEvent(event);  // buffers to remake first, or no backdrop under them
    return;
  }
  QCPPainter painter(this);
  if (!painter.isActive()) return;
  for (const QRect& rect : event->region()) {
    painter.setClipRect(rect);
    for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) {
      buffer->draw(&painter);
    }
  }
}

}  // namespace kq
