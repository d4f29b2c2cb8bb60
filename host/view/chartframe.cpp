/*
 * Paints a raised bevel inside a black outline around the plot's viewport, as a layerable drawn
 * with its layer. Both bevel shades are derived once from the panel colour.
 */
#include "view/chartframe.h"

namespace kq {

ChartFrame::ChartFrame(QCustomPlot* plot, const QString& layer, QColor panel)
    : QCPLayerable(plot, layer), light_(panel.lighter(115)), dark_(panel.darker(150)) {}

void ChartFrame::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  painter->setAntialiasing(false);
}

void ChartFrame::draw(QCPPainter* painter) {
  const QRect r = mParentPlot->viewport();
  // At this size or below, the inner rectangle would have no width or height left: outer takes 2
  // pixels off, the bevels 2 * kBevelWidth.
  if (r.width() <= 2 * kBevelWidth + 2 || r.height() <= 2 * kBevelWidth + 2) return;
  const QRectF outer = QRectF(r).adjusted(1, 1, -1, -1);
  const QRectF inner = outer.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
  painter->setPen(Qt::NoPen);
  painter->setBrush(light_);
  // An L-shaped band along the top and left; the dark one meets it on the diagonals at the other
  // two corners.
  painter->drawPolygon(QPolygonF({outer.topLeft(), outer.topRight(), inner.topRight(),
                                  inner.topLeft(), inner.bottomLeft(), outer.bottomLeft()}));
  painter->setBrush(dark_);
  painter->drawPolygon(QPolygonF({outer.bottomRight(), outer.bottomLeft(), inner.bottomLeft(),
                                  inner.bottomRight(), inner.topRight(), outer.topRight()}));
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(Qt::black, 0));
  painter->drawRect(QRectF(r).adjusted(0, 0, -1, -1));
}

}  // namespace kq
