#include "view/chartgraph.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "view/chartplot.h"

namespace kq {
namespace {

// Whether [lo, hi] meets one of the spans, which are in order and apart.
bool Meets(const std::vector<std::pair<int, int>>& spans, double lo, double hi) {
  auto at = std::lower_bound(spans.begin(), spans.end(), lo,
                             [](const std::pair<int, int>& s, double v) { return s.second < v; });
  return at != spans.end() && at->first <= hi;
}

// Segments drawn on each side of those a damage reaches: the line's pixels there then come
// out as in the whole line (a line's ends and joins depend on its neighbours).
constexpr int kContext = 1;
// How far a segment's pixels may lie from the box of its ends.
constexpr double kReach = 2;

}  // namespace

bool ChartDamage::Reaches(double left, double right) const {
  return Meets(columns, left - kReach, right + kReach);
}

namespace {

bool Quantized(const QCPAxis& axis) {
  return axis.orientation() == Qt::Horizontal && axis.scaleType() == QCPAxis::stLinear &&
         !axis.rangeReversed() && axis.range().size() > 0;
}

double PerKey(const QCPAxis& axis) { return axis.axisRect()->width() / axis.range().size(); }

int Step(const QCPAxis& axis) {
  // Any plot: its picture is then the scrolling plot's, pixel for pixel.
  const QCustomPlot* plot = axis.parentPlot();
  const int step = plot ? ChartPlot::ScrollStep(*plot) : 1;
  return step > 0 ? step : 1;
}

}  // namespace

double ChartGraph::Origin(const QCPAxis& axis, double lower) {
  const double step = Step(axis);
  // The upper end lies a pixel past the area's last column: the newest point there, or
  // beyond it, would be cut off and the frame show the line before it. Rounded up past it,
  // the newest point lands on the last column or up to a step left of it.
  return step * std::ceil((lower * PerKey(axis) + 1.5) / step);
}

void ChartGraph::draw(QCPPainter* painter) {
  if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty() || mLineStyle != lsLine) {
    QCPGraph::draw(painter);
    return;
  }
  const QCPAxis& key = *mKeyAxis;
  const QCPAxis& value = *mValueAxis;
  if (!(key.range().size() > 0)) return;
  if (mPen.style() == Qt::NoPen || mPen.color().alpha() == 0) return;
  auto begin = mDataContainer->findBegin(key.range().lower);
  auto end = mDataContainer->findEnd(key.range().upper);
  points_.clear();
  if (Quantized(key)) {
    const double perKey = PerKey(key);
    const double origin = key.axisRect()->left() - Origin(key, key.range().lower);
    for (auto p = begin; p != end; ++p)
      points_.emplace_back(origin + std::round(p->key * perKey), value.coordToPixel(p->value));
  } else {
    for (auto p = begin; p != end; ++p)
      points_.emplace_back(key.coordToPixel(p->key), value.coordToPixel(p->value));
  }
  const auto n = points_.size();
  if (n < 2) return;

  QPen pen = mPen;
  // As the plot does: a 1 px pen drawn cosmetic, which is far cheaper and looks the same.
  if (!painter->modes().testFlag(QCPPainter::pmVectorized) && qFuzzyCompare(pen.widthF(), 1.0))
    pen.setWidth(0);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  applyDefaultAntialiasingHint(painter);

  auto broken = [](const QPointF& p) {
    return std::isnan(p.x()) || std::isnan(p.y()) || std::isinf(p.y());
  };
  const auto* plot = qobject_cast<const ChartPlot*>(mParentPlot);
  const ChartDamage* damage = plot ? plot->damagePainted() : nullptr;
  // drawn_[i]: the segment from point i to point i + 1 is drawn.
  drawn_.assign(n - 1, damage ? 0 : 1);
  if (damage) {
    for (size_t i = 0; i + 1 < n; ++i) {
      if (broken(points_[i]) || broken(points_[i + 1])) continue;
      const double a = points_[i].x(), b = points_[i + 1].x();
      if (!damage->Reaches(std::min(a, b), std::max(a, b))) continue;
      const size_t from = i >= size_t(kContext) ? i - kContext : 0;
      const size_t to = std::min(n - 2, i + kContext);
      std::fill(drawn_.begin() + std::ptrdiff_t(from), drawn_.begin() + std::ptrdiff_t(to) + 1, 1);
    }
  }
  // The stretches a partial paint draws are many and short: one path of them is set up once.
  QPainterPath path;
  // Runs of drawn segments between breaks, each one polyline as the plot draws it.
  auto drawRuns = [&] {
    size_t i = 0;
    while (i + 1 < n) {
      if (!drawn_[i] || broken(points_[i]) || broken(points_[i + 1])) {
        ++i;
        continue;
      }
      size_t last = i + 1;
      while (last + 1 < n && drawn_[last] && !broken(points_[last + 1])) ++last;
      if (damage) {
        path.moveTo(points_[i]);
        for (size_t j = i + 1; j <= last; ++j) path.lineTo(points_[j]);
      } else {
        painter->drawPolyline(points_.data() + i, int(last - i + 1));
      }
      i = last;
    }
  };
  drawRuns();
  if (damage && !path.isEmpty()) painter->drawPath(path);
  // A steep last segment leaves its end pixel out: the newest value would show a frame late,
  // when the next segment starts there.
  if (!broken(points_[n - 1]) && !broken(points_[n - 2]) && drawn_[n - 2])
    painter->drawPoint(points_[n - 1]);
}

}  // namespace kq
