#include "view/attitudeview.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace kq {
namespace {

uint32_t ToRgb(Rgb c) {
  const auto channel = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Neighbouring faces, each filled with antialiasing, leave a faint seam where they meet. Each
// face is filled widened by this much on every side (as an outline of its own colour would
// cover it), in one fill instead of a fill and a stroke.
constexpr double kSeamCover = 0.375;

// `face` (a convex polygon) moved out by `d` along each edge's normal. Where two moved edges
// meet they are extended to their crossing if the outline turns there by a right angle or
// less, else the corner is cut: one point or two.
void Widen(const Point2* face, int count, double d, std::vector<FillPoint>& out) {
  double area = 0;
  for (int i = 0; i < count; ++i) {
    const Point2& a = face[i];
    const Point2& b = face[i + 1 < count ? i + 1 : 0];
    area += a.x * b.y - b.x * a.y;
  }
  const double outward = area < 0 ? -1 : 1;  // screen y grows downwards
  // The unit normal of edge i, false for an edge without length.
  const auto normal = [&](int i, double& nx, double& ny) {
    const Point2& a = face[i];
    const Point2& b = face[i + 1 < count ? i + 1 : 0];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 1e-9)) return false;
    nx = dy / length * outward;
    ny = -dx / length * outward;
    return true;
  };
  out.clear();
  double px = 0, py = 0;  // the normal of the edge before
  bool found = false;
  for (int i = count - 1; i >= 0 && !found; --i) found = normal(i, px, py);
  for (int i = 0; i < count && found; ++i) {
    double nx, ny;
    if (!normal(i, nx, ny)) continue;
    const Point2& corner = face[i];
    const double c = px * nx + py * ny;  // cosine of the turn
    if (c >= 0) {
      const double s = d / (1 + c);
      out.push_back({corner.x + (px + nx) * s, corner.y + (py + ny) * s});
    } else {
      out.push_back({corner.x + px * d, corner.y + py * d});
      out.push_back({corner.x + nx * d, corner.y + ny * d});
    }
    px = nx;
    py = ny;
  }
}

// The outline of a line `width` wide from a to b, its ends squared off half the width beyond
// them, as a pen draws it.
void LineOutline(Point2 a, Point2 b, double width, std::vector<FillPoint>& out) {
  const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  const double h = width / 2;
  // Along the line and across it; a point becomes a square.
  const double ux = length > 1e-9 ? (b.x - a.x) / length * h : h;
  const double uy = length > 1e-9 ? (b.y - a.y) / length * h : 0;
  out.assign({{a.x - ux + uy, a.y - uy - ux},
              {b.x + ux + uy, b.y + uy - ux},
              {b.x + ux - uy, b.y + uy + ux},
              {a.x - ux - uy, a.y - uy + ux}});
}

// A point of the picture moved by less than this (in device pixels) changes a pixel it
// crosses by a tenth of the colours' difference at most: not seen at the screen's pace.
constexpr double kUnseenShift = 0.1;
// Faces this close in depth (scene units; the box is about one long) may be drawn in either
// order: mirror images across the line of sight swap at the slightest turn.
constexpr double kDepthTie = 1e-3;

// Colours no channel of which differs by more than a step: a shade that turns that little is
// not seen.
bool CloseColours(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    if (d > 1 || d < -1) return false;
  }
  return true;
}

// Whether `next` draws what `drawn` drew: the same faces in the same colours within a step, no point moved by
// kUnseenShift or more, none drawn the other way round unless their depths tie. `rank` is
// working space.
bool LooksTheSame(const SceneFrame& drawn, const SceneFrame& next, std::vector<int>& rank) {
  const std::size_t n = next.items.size();
  if (drawn.items.size() != n || drawn.points.size() != next.points.size()) return false;
  // Items are told apart by where their points start.
  rank.assign(next.points.size() + 1, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const int first = drawn.items[i].first;
    if (first < 0 || std::size_t(first) > next.points.size()) return false;
    rank[std::size_t(first)] = int(i);
  }
  for (const DrawItem& b : next.items) {
    if (b.first < 0 || std::size_t(b.first) > next.points.size()) return false;
    const int r = rank[std::size_t(b.first)];
    if (r < 0) return false;
    const DrawItem& a = drawn.items[std::size_t(r)];
    if (a.count != b.count || a.line != b.line || a.layer != b.layer ||
        !CloseColours(ToRgb(a.colour), ToRgb(b.colour)))
      return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const DrawItem& a = next.items[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      const DrawItem& b = next.items[j];
      if (rank[std::size_t(a.first)] > rank[std::size_t(b.first)] &&
          !(std::abs(a.depth - b.depth) <= kDepthTie))
        return false;
    }
  }
  for (std::size_t i = 0; i < next.points.size(); ++i) {
    const Point2& a = drawn.points[i];
    const Point2& b = next.points[i];
    // Also false for NaN.
    if (!(std::abs(a.x - b.x) < kUnseenShift && std::abs(a.y - b.y) < kUnseenShift)) return false;
  }
  return true;
}

}  // namespace

AttitudeView::AttitudeView(QWidget* parent) : QWidget(parent) {
  setObjectName("GLSceneViewer1");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AttitudeView::ApplyAttitude(AttitudeMapping mapping, const LiveData& live, int scrollPos) {
  if (!scene_.ApplyAttitude(mapping, live.roll, live.pitch, live.yaw, scrollPos)) return;
  frames_.Request();
}

bool AttitudeView::HoldsImage(QSize size, qreal ratio) const {
  // A picture still held by a caller of Render is left to it: the next goes into a new image.
  return image_.size() == (QSizeF(size) * ratio).toSize() && image_.isDetached();
}

void AttitudeView::Redraw() {
  // Drawn at the frame, so only what changed is repainted: where the box was and where it is.
  // Without an image at the widget's size the paint draws it, all of it.
  const qreal ratio = devicePixelRatioF();
  QRegion changed = rect();
  if (HoldsImage(size(), ratio)) {
    if (!Draw(size(), ratio, true)) return;
    changed = QRegion(shown_) | QRegion(Logical(drawn_, ratio));
  }
  if (cover_ && cover_->isVisible() && cover_->parentWidget() == parentWidget()) {
    changed -= QRegion(cover_->geometry().translated(-pos()));
  }
  update(changed);
}

void AttitudeView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  if (!HoldsImage(size(), ratio)) Draw(size(), ratio);
  Present(painter, event->region(), ratio);
  shown_ = Logical(drawn_, ratio);
}

void AttitudeView::Paint(QPainter& painter, QSize size) const {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  Draw(size, ratio);
  Present(painter, QRect(QPoint(0, 0), size), ratio);
}

QRect AttitudeView::Logical(const QRect& pixels, qreal ratio) {
  return QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio).toAlignedRect();
}

void AttitudeView::Present(QPainter& painter, const QRegion& area, qreal ratio) const {
  // Only the part last drawn differs from black: black around it, the picture copied in it.
  const QRectF drawn(QPointF(drawn_.topLeft()) / ratio, QSizeF(drawn_.size()) / ratio);
  // The whole pixels inside it: a pixel the picture covers only in part is filled first.
  const QRect inside(
      QPoint(int(std::ceil(drawn.left())), int(std::ceil(drawn.top()))),
      QPoint(int(std::floor(drawn.right())) - 1, int(std::floor(drawn.bottom())) - 1));
  for (const QRect& r : area.subtracted(QRegion(inside))) painter.fillRect(r, Qt::black);
  if (!drawn.isEmpty()) painter.drawImage(drawn, image_, QRectF(drawn_));
}

QImage AttitudeView::Render(QSize size) const {
  Draw(size, 1);
  return image_;
}

bool AttitudeView::Draw(QSize size, qreal ratio, bool unlessUnseen) const {
  const QSize pixels = (QSizeF(size) * ratio).toSize();
  if (!HoldsImage(size, ratio)) {
    image_ = QImage(pixels, QImage::Format_RGB32);
    image_.fill(Qt::black);
    drawn_ = QRect();
    unlessUnseen = false;
  }
  image_.setDevicePixelRatio(ratio);
  if (image_.isNull()) return true;
  scene_.BuildFrame(pixels.width(), pixels.height(), next_);
  // The picture is compared with the one drawn, not the last one skipped: a slow turn still
  // shows once it adds up.
  if (unlessUnseen && LooksTheSame(frame_, next_, rank_)) return false;
  std::swap(frame_, next_);
  const PixelBuffer target{reinterpret_cast<uint32_t*>(image_.bits()), pixels.width(),
                           pixels.height(), image_.bytesPerLine() / 4};
  // Black again where the last picture was: all of the image is black then.
  for (int y = drawn_.top(); y <= drawn_.bottom(); ++y)
    std::fill_n(target.pixels + y * target.stride + drawn_.left(), drawn_.width(), 0xff000000u);
  double left = pixels.width(), top = pixels.height(), right = 0, bottom = 0;
  const auto grow = [&](double x, double y, double margin) {
    left = std::min(left, x - margin);
    top = std::min(top, y - margin);
    right = std::max(right, x + margin);
    bottom = std::max(bottom, y + margin);
  };
  for (const DrawItem& item : frame_.items) {
    const Point2* p = frame_.points.data() + item.first;
    const uint32_t rgb = ToRgb(item.colour);
    if (item.line && ratio <= 1) {
      DrawLine(target, {p[0].x, p[0].y}, {p[1].x, p[1].y}, rgb);
      grow(p[0].x, p[0].y, 1);
      grow(p[1].x, p[1].y, 1);
      continue;
    }
    if (item.line) {
      LineOutline(p[0], p[1], ratio, polygon_);  // as wide as a pixel of the paint
    } else {
      Widen(p, item.count, kSeamCover * ratio, polygon_);
    }
    fill_.Fill(target, polygon_, rgb);
    for (const FillPoint& q : polygon_) grow(q.x, q.y, 0);
  }
  // Every pixel a polygon touches lies within its points' bounds, a line's within a pixel of its
  // ends (one more to the right and below is harmless); NaN points touch none.
  const auto pixel = [](double v, int limit) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  drawn_ = left < right && top < bottom ? QRect(QPoint(pixel(std::floor(left), pixels.width()),
                                                       pixel(std::floor(top), pixels.height())),
                                                QPoint(pixel(std::ceil(right), pixels.width()),
                                                       pixel(std::ceil(bottom), pixels.height())))
                                              .intersected(image_.rect())
                                        : QRect();
  return true;
}

}  // namespace kq
