#include "view/chartplot.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "view/chartframe.h"

namespace kq {
namespace {

// The plot's parts keep how they are drawn to themselves; member pointers taken here reach it.
struct LayerableAccess : QCPLayerable {
  using QCPLayerable::applyDefaultAntialiasingHint;
  using QCPLayerable::clipRect;
  using QCPLayerable::draw;
};

struct AxisAccess : QCPAxis {
  using QCPAxis::mSubTickVector;
};

// Columns or rows a scroll leaves wrong on each side of a grid line: none, the plot draws
// them on the pixel nearest their place (an unsmoothed line's ends are rounded).
constexpr int kLineReach = 0;
// Columns redrawn at the ends of the moved area, beyond those the move exposes: the ends of
// lines that left at the left and the caps of lines at the right.
constexpr int kEndReach = 2;

// Spans in order, those that meet or touch made one.
std::vector<std::pair<int, int>> Merged(std::vector<std::pair<int, int>> spans, int lo, int hi) {
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<int, int>> merged;
  for (auto [a, b] : spans) {
    a = std::max(a, lo);
    b = std::min(b, hi);
    if (a > b) continue;
    if (!merged.empty() && a <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, b);
    } else {
      merged.emplace_back(a, b);
    }
  }
  return merged;
}

void AddLines(std::vector<std::pair<int, int>>& spans, const std::vector<double>& at, int shift) {
  for (const double p : at) {
    if (!std::isfinite(p)) continue;
    const int c = int(std::lround(p)) - shift;
    spans.emplace_back(c - kLineReach, c + kLineReach);
  }
}

std::vector<double> Pixels(const QCPAxis& axis) {
  std::vector<double> at;
  const bool major = axis.grid()->visible() && axis.grid()->pen().style() != Qt::NoPen;
  const bool minor = axis.grid()->visible() && axis.grid()->subGridVisible() &&
                     axis.grid()->subGridPen().style() != Qt::NoPen;
  if (major) {
    for (const double t : axis.tickVector()) at.push_back(axis.coordToPixel(t));
  }
  if (minor) {
    for (const double t : axis.*(&AxisAccess::mSubTickVector)) at.push_back(axis.coordToPixel(t));
  }
  return at;
}

}  // namespace

bool ChartPlot::DrawsDirect() const {
  // A background pixmap would be drawn twice (the plot's draw draws it too); a new pixel
  // ratio first remakes the buffers.
  return mBackgroundPixmap.isNull() && qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF());
}

int ChartPlot::ScrollStep(const QCustomPlot& plot) {
  // The dashes of a pen one pixel wide repeat after the sum of its pattern.
  auto period = [](const QPen& pen) {
    if (pen.style() == Qt::NoPen || pen.style() == Qt::SolidLine) return 1;
    if (pen.widthF() > 1) return 0;
    double sum = 0;
    for (const qreal d : pen.dashPattern()) sum += d;
    return sum > 0 && sum == std::floor(sum) && sum < 64 ? int(sum) : 0;
  };
  const QCPGrid& grid = *plot.yAxis->grid();
  int step = 1;
  if (grid.visible()) {
    for (const QPen& pen :
         {grid.pen(), grid.subGridVisible() ? grid.subGridPen() : QPen(Qt::NoPen)}) {
      const int p = period(pen);
      if (p == 0) return 0;
      step = std::lcm(step, p);
    }
  }
  return step;
}

ChartPlot::Look ChartPlot::LookNow() const {
  Look look;
  look.area = axisRect()->rect();
  look.keys = xAxis->range();
  look.values = yAxis->range();
  look.grid = Pixels(*xAxis);
  for (int i = 0; i < graphCount(); ++i) {
    const QCPGraph* g = graph(i);
    look.pens.push_back(g->realVisibility() && !g->data()->isEmpty() ? g->pen().color().rgba() : 0);
  }
  return look;
}

QRect ChartPlot::Scrolled(const QRect& area) const {
  // The lines' clip: the plot area one row up.
  return QRect(area.left() + 1, area.top() - 1, area.width() - 1, area.height());
}

std::optional<int> ChartPlot::ScrollFrom(const Look& now) const {
  if (!drawn_ || damage_ || !isVisible()) return std::nullopt;
  const Look& was = *drawn_;
  if (now.area != was.area || now.values != was.values || now.pens != was.pens ||
      now.keys.size() != was.keys.size() || !(now.keys.lower >= was.keys.lower) ||
      !(now.keys.size() > 0)) {
    return std::nullopt;
  }
  if (scrollStep() == 0) return std::nullopt;
  const double dx =
      ChartGraph::Origin(*xAxis, now.keys.lower) - ChartGraph::Origin(*xAxis, was.keys.lower);
  const QRect moved = Scrolled(now.area);
  // A long move leaves little to keep.
  if (!(dx >= 0) || dx > moved.width() / 2) return std::nullopt;
  // A child over the area (the paused label, the zoom's rectangle) would move with it.
  for (const QObject* child : children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w && !w->isWindow() && w->isVisible() && w->geometry().intersects(moved))
      return std::nullopt;
  }
  return int(dx);
}

void ChartPlot::Scroll(int dx, const Look& now, bool at) {
  const QRect moved = Scrolled(now.area);
  if (dx > 0) scroll(-dx, 0, moved);
  ++scrolls_;
  ChartDamage damage;
  // The last frame's newest point lay up to a step and a column left of the last column
  // (ChartGraph::Origin): the new segments start there.
  const int newest = std::max(scrollStep(), 1) + 1;
  std::vector<std::pair<int, int>> columns = {
      {moved.right() - dx - newest - kEndReach, moved.right()},
      {moved.left(), moved.left() + kEndReach},
  };
  // Grid lines fixed on the screen moved with the picture: put back where they were and
  // where they are.
  AddLines(columns, drawn_->grid, dx);
  AddLines(columns, now.grid, 0);
  damage.columns = Merged(std::move(columns), moved.left(), moved.right());
  // The lines across the move need nothing: it goes by whole periods of their dashes.
  QRegion region;
  for (const auto& [a, b] : damage.columns)
    region += QRect(a, moved.top(), b - a + 1, moved.height());
  // The bottom axis (its line, ticks and labels), new at every move.
  const QCPAxis& keys = *xAxis;
  const int labelsEnd = now.area.bottom() + keys.offset() +
                        std::max(keys.tickLengthOut(), keys.subTickLengthOut()) +
                        keys.tickLabelPadding() + QFontMetrics(keys.tickLabelFont()).height() + 2;
  const QRect labels(QPoint(stillEdge_, now.area.bottom()),
                     QPoint(width() - 1 - stillEdge_,
                            std::min(labelsEnd, height() - 1 - std::max(stillEdge_, stillFoot_))));
  region += labels;
  damage_ = std::move(damage);
  damageRegion_ = region;
  drawn_ = now;
  if (at) {
    repaint(region);
  } else {
    update(region);
  }
}

void ChartPlot::Redraw(bool now, bool scrolled) {
  if (!DrawsDirect()) {
    drawn_.reset();
    replot(now ? rpImmediateRefresh : rpQueuedRefresh);  // the plain paint shows its buffers
    return;
  }
  // The ticks and the area of the axes' new ranges, for what a scroll leaves wrong.
  updateLayout();
  Look look = LookNow();
  const std::optional<int> dx = scrolled ? ScrollFrom(look) : std::nullopt;
  if (dx) {
    Scroll(*dx, look, now);
    return;
  }
  damage_.reset();
  drawn_ = std::move(look);
  if (now) {
    repaint(Moving());
  } else {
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
  // A band per row of a tall, narrow rectangle is many fills: one copy instead.
  if (bands_.empty() || rect.height() > 4 * rect.width()) {
    if (!bands_.empty()) {
      // Through a clip of one rectangle: copied through the paint's region of many, the copy
      // would go to a pool of threads.
      painter.setClipRect(rect);
      painter.drawPixmap(rect.topLeft(), backdrop_, rect.translated(-mViewport.topLeft()));
      return;
    }
    painter.setClipRect(rect);
    painter.drawPixmap(mViewport.topLeft(), backdrop_);
    return;
  }
  painter.setClipping(false);
  const QRect area = rect & mViewport;
  int top = mViewport.top();
  for (const Band& band : bands_) {
    const QRect rows = area & QRect(area.left(), top, area.width(), band.rows);
    if (!rows.isEmpty()) painter.fillRect(rows, band.colour);
    top += band.rows;
    if (top > area.bottom()) break;
  }
}

QRect ChartPlot::Reach(QCPLayerable* part) const {
  const QRect all = rect();
  // Lines and grids keep to their axes' area, one row up (the clip they are drawn with).
  auto areaOf = [&](const QCPAxis* axis) {
    return axis ? axis->axisRect()->rect().adjusted(-1, -2, 1, 1) : all;
  };
  if (const auto* axis = qobject_cast<const QCPAxis*>(part)) {
    const QRect area = axis->axisRect()->rect();
    const int in = std::max(axis->tickLengthIn(), axis->subTickLengthIn()) + 1;
    switch (axis->axisType()) {
      case QCPAxis::atLeft:
        return QRect(QPoint(all.left(), all.top()), QPoint(area.left() + in, all.bottom()));
      case QCPAxis::atRight:
        return QRect(QPoint(area.right() - in, all.top()), all.bottomRight());
      case QCPAxis::atTop:
        return QRect(all.topLeft(), QPoint(all.right(), area.top() + in));
      case QCPAxis::atBottom:
        return QRect(QPoint(all.left(), area.bottom() - in), all.bottomRight());
    }
  }
  if (const auto* grid = qobject_cast<const QCPGrid*>(part))
    return areaOf(qobject_cast<const QCPAxis*>(grid->parentLayerable()));
  if (const auto* plottable = qobject_cast<const QCPAbstractPlottable*>(part))
    return areaOf(plottable->keyAxis());
  return all;
}

int ChartPlot::RefreshUnder() {
  // The layers under the lines: those before the one they are drawn on.
  int lines = -1;
  for (int i = 0; i < mLayers.size(); ++i) {
    if (mLayers[i] == layer(QStringLiteral("main"))) lines = i;
  }
  if (lines <= 0 || !qFuzzyCompare(mBufferDevicePixelRatio, 1.0)) return 0;
  UnderKey key{mViewport, axisRect()->rect(), Pixels(*xAxis), Pixels(*yAxis), mBackgroundBrush};
  if (under_.isNull() || key != underKey_) {
    QPixmap under(mViewport.size());
    {
      QCPPainter painter(&under);
      PaintBackdrop(painter, mViewport);
      painter.setClipping(false);
      DrawLayers(painter, QRegion(mViewport), 0, lines);
    }
    under_ = under;
    underKey_ = std::move(key);
  }
  return lines;
}

void ChartPlot::DrawParts(QCPPainter& painter, const QRegion& region, int firstLayer) {
  DrawLayers(painter, region, firstLayer, int(mLayers.size()));
}

void ChartPlot::DrawLayers(QCPPainter& painter, const QRegion& region, int from, int to) {
  // As the plot's own draw, leaving out the parts the region does not meet.
  const int edge = ChartFrame::kBevelWidth + 1;
  const QRegion frameRing = QRegion(rect()) - QRegion(rect().adjusted(edge, edge, -edge, -edge));
  const QRect bounds = region.boundingRect();
  for (int i = from; i < to; ++i) {
    for (QCPLayerable* part : mLayers[i]->children()) {
      if (!part->realVisibility()) continue;
      const bool meets = qobject_cast<ChartFrame*>(part) ? region.intersects(frameRing)
                                                         : region.intersects(Reach(part));
      if (!meets) continue;
      painter.save();
      // Clipping to a rectangle inside a region of many rectangles builds a clip of its own,
      // which costs more than what a scroll leaves to draw: left out where it cuts nothing
      // of the region. A partial paint's region lies inside the lines' clip but for the
      // bottom axis' band, which the lines never reach while the axes follow the data (the
      // only time a picture scrolls).
      const QRect clip = (part->*(&LayerableAccess::clipRect))().translated(0, -1);
      const bool cuts = painting_ ? !qobject_cast<ChartGraph*>(part) && !clip.contains(bounds)
                                  : !clip.contains(bounds);
      if (cuts) painter.setClipRect(clip);
      (part->*(&LayerableAccess::applyDefaultAntialiasingHint))(&painter);
      (part->*(&LayerableAccess::draw))(&painter);
      painter.restore();
    }
  }
}

void ChartPlot::paintEvent(QPaintEvent* event) {
  paintedOnBackdrop_ = DrawsDirect();
  const QRegion& region = event->region();
  for (const QRect& r : region) pixelsPainted_ += int64_t(r.width()) * r.height();
  if (!paintedOnBackdrop_) {
    QCustomPlot::paintEvent(event);
    return;
  }
  RefreshBackdrop();
  QCPPainter painter(this);
  if (!painter.isActive()) return;
  // Only what a scroll left wrong: the lines draw only their stretches there. The layout is
  // the scroll's, unless something moved the axes since.
  painting_ = damage_ && (region - damageRegion_).isEmpty() ? &*damage_ : nullptr;
  if (painting_ && LookNow() != *drawn_) {
    painting_ = nullptr;
    update(Moving());
  }
  if (!painting_) updateLayout();
  const int above = RefreshUnder();
  for (const QRect& rect : region) {
    if (above > 0) {
      painter.setClipRect(rect);
      painter.drawPixmap(rect.topLeft(), under_, rect);
    } else {
      PaintBackdrop(painter, rect);
    }
  }
  painter.setClipping(false);
  DrawParts(painter, region, std::max(above, 0));
  painting_ = nullptr;
  damage_.reset();
}

}  // namespace kq
