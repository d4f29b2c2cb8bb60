// The chart's plot widget, cheaper to paint twenty times a second:
// - its paint buffer starts each replot as a copy of the backdrop (the background brush and
//   pixmap, drawn once per size) instead of transparent, so a paint is one opaque copy, not
//   a gradient fill and a blend of the whole plot;
// - it paints one rectangle of the exposed region at a time. Siblings over its edge (the series
//   check boxes along the bottom) cut the region into many rectangles, and painting through
//   such a clip takes the raster engine's general path, which hands the copy to a pool of
//   threads and waits for them.
#ifndef KQ_VIEW_CHARTPLOT_H
#define KQ_VIEW_CHARTPLOT_H

#include <qcustomplot.h>

#include <QPixmap>

namespace kq {

class ChartPlot : public QCustomPlot {
  Q_OBJECT
 public:
  explicit ChartPlot(QWidget* parent = nullptr);

  // Whether the last paint copied the buffer drawn on the backdrop, rectangle by rectangle.
  bool paintedOnBackdrop() const { return paintedOnBackdrop_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void updateLayout() override;

 private:
  class BackdropBuffer;

  // The backdrop for the current size, brush and background pixmap.
  void RefreshBackdrop();
  // Whether the first paint buffer holds the backdrop under this replot's drawing.
  bool BackdropPainted() const;

  QPixmap backdrop_;
  QBrush backdropBrush_;
  qint64 backdropPixmapKey_ = 0;
  bool paintedOnBackdrop_ = false;
  // Ours while it is the plot's first paint buffer (the plot owns it and may drop it).
  QWeakPointer<QCPAbstractPaintBuffer> buffer_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTPLOT_H
