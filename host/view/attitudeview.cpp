#include "view/attitudeview.h"

#include <QPainter>

namespace kq {
namespace {

QColor ToColor(Rgb c) { return QColor::fromRgbF(c.r, c.g, c.b); }

}  // namespace

AttitudeView::AttitudeView(QWidget* parent) : QWidget(parent) {
  setObjectName("GLSceneViewer1");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AttitudeView::ApplyAttitude(AttitudeMapping mapping, const LiveData& live, int scrollPos) {
  if (!scene_.ApplyAttitude(mapping, live.roll, live.pitch, live.yaw, scrollPos)) return;
  turned_ = true;
  frames_.Request();
}

void AttitudeView::Redraw() {
  if (!cover_ || !cover_->isVisible() || cover_->parentWidget() != parentWidget()) {
    update();
    return;
  }
  update(QRegion(rect()).subtracted(QRegion(cover_->geometry().translated(-pos()))));
}

void AttitudeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, size());
}

void AttitudeView::Paint(QPainter& painter, QSize size) const {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
  painter.setRenderHint(QPainter::Antialiasing);
  scene_.BuildFrame(size.width(), size.height(), frame_);
  for (const DrawItem& item : frame_.items) {
    const QColor colour = ToColor(item.colour);
    const Point2* p = frame_.points.data() + item.first;
    if (item.line) {
      painter.setPen(QPen(colour, 1));
      painter.drawLine(QPointF(p[0].x, p[0].y), QPointF(p[1].x, p[1].y));
      continue;
    }
    polygon_.resize(item.count);
    for (int i = 0; i < item.count; ++i) polygon_[i] = QPointF(p[i].x, p[i].y);
    // An outline of the face's own colour closes the hairline seams that antialiasing leaves
    // between neighbouring faces.
    painter.setPen(QPen(colour, 0.75));
    painter.setBrush(colour);
    painter.drawConvexPolygon(polygon_);
  }
}

QImage AttitudeView::Render(QSize size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  Paint(painter, size);
  return image;
}

}  // namespace kq
