/*
 * Draws and sizes tick labels from glyph runs, handing a label back to QCustomPlot's own painter
 * where it can't. UseGlyphLabels swaps the painter into an axis; from then on the plot calls
 * getMaxTickLabelSize to size margins and placeTickLabel to draw. Both go through LayOut, which
 * finds or makes the entry for the font and lays the text out inside it, so Bounds and the drawing
 * read the text laid out last. The entries and the cached hash are mutable because the plot asks
 * through const methods.
 */
#include "view/chartlabels.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// Centred in a rectangle of no size, a line reaches equally far to both sides of x = 0, which is
// the shape Bounds rebuilds.
constexpr int kLabelFlags = Qt::TextDontClip | Qt::AlignHCenter;

// The axis keeps its painter to itself; a member pointer taken here reaches it.
struct AxisPainterSlot : QCPAxis {
  using QCPAxis::mAxisPainter;
};

// Everything an axis feeds its painter, from the old painter to the new one.
void TakeOver(QCPAxisPainterPrivate& to, const QCPAxisPainterPrivate& from) {
  to.type = from.type;
  to.basePen = from.basePen;
  to.lowerEnding = from.lowerEnding;
  to.upperEnding = from.upperEnding;
  to.labelPadding = from.labelPadding;
  to.labelFont = from.labelFont;
  to.labelColor = from.labelColor;
  to.label = from.label;
  to.tickLabelPadding = from.tickLabelPadding;
  to.tickLabelRotation = from.tickLabelRotation;
  to.tickLabelSide = from.tickLabelSide;
  to.substituteExponent = from.substituteExponent;
  to.numberMultiplyCross = from.numberMultiplyCross;
  to.tickLengthIn = from.tickLengthIn;
  to.tickLengthOut = from.tickLengthOut;
  to.subTickLengthIn = from.subTickLengthIn;
  to.subTickLengthOut = from.subTickLengthOut;
  to.tickPen = from.tickPen;
  to.subTickPen = from.subTickPen;
  to.tickLabelFont = from.tickLabelFont;
  to.tickLabelColor = from.tickLabelColor;
  to.axisRect = from.axisRect;
  to.viewportRect = from.viewportRect;
  to.offset = from.offset;
  to.abbreviateDecimalPowers = from.abbreviateDecimalPowers;
  to.reversedEndings = from.reversedEndings;
  to.subTickPositions = from.subTickPositions;
  to.tickPositions = from.tickPositions;
  to.tickLabels = from.tickLabels;
}

void Expand(QSize* size, QSize by) {
  size->setWidth(std::max(size->width(), by.width()));
  size->setHeight(std::max(size->height(), by.height()));
}

}  // namespace

QFont GlyphLabelPainter::LabelFont(const QFont& font) {
  QFont f = font;
  // 10 pt becomes 10.05 pt. A font set in pixels reports a point size of -1 and stays as it is.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() + 0.05);
  return f;
}

// The result points into fonts_ and holds this text only until the next call, which may lay out
// another text in the same entry or move the entries.
const GlyphLabelPainter::Measured* GlyphLabelPainter::LayOut(const QFont& font,
                                                             const QString& text) const {
  if (!qFuzzyIsNull(tickLabelRotation)) return nullptr;
  // Any "e" counts, so an ordinary word containing one also goes to the plot's painter while
  // substituteExponent is on.
  if (substituteExponent && text.contains(u'e')) return nullptr;  // drawn as a power of ten
  const QFont f = LabelFont(font);
  auto at =
      std::find_if(fonts_.begin(), fonts_.end(), [&](const Measured& m) { return m.font == f; });
  if (at == fonts_.end()) {
    constexpr std::size_t kFonts = 4;
    // The entry added first goes, not the one least recently used.
    if (fonts_.size() == kFonts) fonts_.erase(fonts_.begin());
    Measured m{
        f, {}, QFontMetrics(f).boundingRect(0, 0, 0, 0, kLabelFlags, QStringLiteral("0")).height()};
    m.glyphs.SetFont(f);
    fonts_.push_back(std::move(m));
    at = fonts_.end() - 1;
  }
  return at->glyphs.LayOut(text) ? &*at : nullptr;
}

QRect GlyphLabelPainter::Bounds(const Measured& m) {
  // A line centred on the origin, out to whole pixels on both sides.
  const qreal w = m.glyphs.width();
  // Rounding each side outward can add a pixel: a width of 25 spans -12.5 to 12.5, aligned to -13
  // to 13, so the box is 26 wide.
  QRect box = QRectF(-w / 2, 0, w, m.lineHeight).toAlignedRect();
  box.moveTopLeft(QPoint(0, 0));
  return box;
}

std::optional<QRect> GlyphLabelPainter::PlainBounds(const QFont& font, const QString& text) const {
  const Measured* m = LayOut(font, text);
  return m ? std::optional<QRect>(Bounds(*m)) : std::nullopt;
}

void GlyphLabelPainter::getMaxTickLabelSize(const QFont& font, const QString& text,
                                            QSize* tickLabelsSize) const {
  if (const std::optional<QRect> box = PlainBounds(font, text)) {
    Expand(tickLabelsSize, box->size());
    return;
  }
  QCPAxisPainterPrivate::getMaxTickLabelSize(font, text, tickLabelsSize);
}

QByteArray GlyphLabelPainter::generateLabelParameterHash() const {
  const HashedFrom now{tickLabelRotation,   tickLabelSide,  substituteExponent,
                       numberMultiplyCross, tickLabelColor, tickLabelFont};
  // hashedFrom_ starts empty, which differs from any value, so the first call builds the hash.
  if (hashedFrom_ != now) {
    hashedFrom_ = now;
    hash_ = QCPAxisPainterPrivate::generateLabelParameterHash();
  }
  return hash_;
}

// Needs inset_ set. With a viewport from 0 to 399, an inset of 2 and a width of 26, centres are
// held to 15 to 384, so a label at 0 moves to 15. A label too wide to fit keeps its position, as
// std::clamp requires lo <= hi.
double GlyphLabelPainter::Inside(double position, int width) const {
  const double lo = std::ceil(viewportRect.left() + *inset_ + width / 2.0);
  const double hi = std::floor(viewportRect.right() - *inset_ - width / 2.0);
  return lo > hi ? position : std::clamp(position, lo, hi);
}

void GlyphLabelPainter::placeTickLabel(QCPPainter* painter, double position, int distanceToAxis,
                                       const QString& text, QSize* tickLabelsSize) {
  // Exports and scaled pictures keep the plot's own way.
  const bool onScreen = mParentPlot->plottingHints().testFlag(QCP::phCacheLabels) &&
                        !painter->modes().testFlag(QCPPainter::pmNoCaching) &&
                        !painter->modes().testFlag(QCPPainter::pmVectorized) &&
                        painter->transform().type() <= QTransform::TxTranslate;
  const Measured* m = onScreen ? LayOut(painter->font(), text) : nullptr;
  // Done before the fallback below, so labels left to the plot's painter are moved inward too.
  if (inset_ && QCPAxis::orientation(type) == Qt::Horizontal &&
      tickLabelSide == QCPAxis::lsOutside && qFuzzyIsNull(tickLabelRotation)) {
    const int width =
        m ? Bounds(*m).width() : getTickLabelData(painter->font(), text).totalBounds.width();
    position = Inside(position, width);
  }
  if (!m) {
    QCPAxisPainterPrivate::placeTickLabel(painter, position, distanceToAxis, text, tickLabelsSize);
    return;
  }
  QPointF anchor;
  switch (type) {
    case QCPAxis::atLeft:
      anchor = QPointF(axisRect.left() - distanceToAxis - offset, position);
      break;
    case QCPAxis::atRight:
      anchor = QPointF(axisRect.right() + distanceToAxis + offset, position);
      break;
    case QCPAxis::atTop:
      anchor = QPointF(position, axisRect.top() - distanceToAxis - offset);
      break;
    case QCPAxis::atBottom:
      anchor = QPointF(position, axisRect.bottom() + distanceToAxis + offset);
      break;
  }
  const QRect box = Bounds(*m);
  TickLabelData data;
  // Without rotation both bounds are the same box; getTickLabelDrawOffset works from them.
  data.totalBounds = data.rotatedTotalBounds = box;
  const QPointF topLeft = anchor + getTickLabelDrawOffset(data);
  // A label the plot's edge would cut is left out.
  const bool cut =
      QCPAxis::orientation(type) == Qt::Horizontal
          ? topLeft.x() + box.width() > viewportRect.right() || topLeft.x() < viewportRect.left()
          : topLeft.y() + box.height() > viewportRect.bottom() || topLeft.y() < viewportRect.top();
  // Returns before the count and the size are touched, so a label left out does not widen
  // tickLabelsSize.
  if (cut) return;
  // Where the plot would put its label's picture, and the line centred in it.
  const QPointF origin(std::round(topLeft.x()) + (box.width() - m->glyphs.width()) / 2,
                       std::round(topLeft.y()));
  painter->drawGlyphRun(origin, m->glyphs.run());
  ++fromGlyphs_;
  Expand(tickLabelsSize, box.size());
}

GlyphLabelPainter* UseGlyphLabels(QCPAxis* axis) {
  // A reference to the axis's own pointer, so assigning to it below installs the new painter.
  QCPAxisPainterPrivate*& slot = axis->*(&AxisPainterSlot::mAxisPainter);
  auto* glyphs = new GlyphLabelPainter(axis->parentPlot());
  // Must run before the delete, as it reads the old painter. An inset set by KeepLabelsInside is
  // not carried over when an axis is given a second glyph painter.
  TakeOver(*glyphs, *slot);
  delete slot;
  slot = glyphs;
  // The axis owns the painter and deletes it; callers only borrow the pointer.
  return glyphs;
}

}  // namespace kq
