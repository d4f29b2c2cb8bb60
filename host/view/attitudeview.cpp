#include "view/attitudeview.h"

#include <QPainter>
#include <cmath>

namespace kq {
namespace {

QColor ToColor(Rgb c) { return QColor::fromRgbF(c.r, c.g, c.b); }

// Neighbouring faces, each filled with antialiasing, leave a faint seam where they meet. Each
// face is filled widened by this much on every side (as an outline of its own colour with
// bevelled corners would cover it), in one fill instead of a fill and a stroke.
constexpr double kSeamCover = 0.375;

// `face` (a convex polygon) moved out by `d` along each edge's normal, a corner cut where two
// moved edges meet.
void Widen(const Point2* face, int count, double d, QPolygonF& out) {
  out.clear();
  double area = 0;
  for (int i = 0; i < count; ++i) {
    const Point2& a = face[i];
    const Point2& b = face[(i + 1) % count];
    area += a.x * b.y - b.x * a.y;
  }
  const double outward = area < 0 ? -d : d;  // screen y grows downwards
  for (int i = 0; i < count; ++i) {
    const Point2& a = face[i];
    const Point2& b = face[(i + 1) % count];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length < 1e-9) continue;
    const double nx = dy / length * outward, ny = -dx / length * outward;
    out << QPointF(a.x + nx, a.y + ny) << QPointF(b.x + nx, b.y + ny);
  }
}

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
    Widen(p, item.count, kSeamCover, polygon_);
    painter.setPen(Qt::NoPen);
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
