// The chart's plot widget, cheaper to draw twenty times a second. Drawn by Redraw, it draws
// straight onto the widget at the paint, over a backdrop (the background brush) made once
// per size: no paint buffer to clear and copy, no gradient fill, no blend of the
// whole plot. A backdrop whose rows are each of one colour (a vertical gradient) is filled
// band by band, which writes the pixels without reading a copy of them. Else it copies the
// backdrop one rectangle of the exposed region at a time: siblings
// over its edge (the series check boxes along the bottom) cut the region into many
// rectangles, and copying through such a clip takes the raster engine's general path, which
// hands the copy to a pool of threads and waits for them. A replot the plot makes itself (a
// resize) still goes through its buffers; the paint draws the plot afresh either way. With a
// background pixmap it paints as the plain plot.
#ifndef KQ_VIEW_CHARTPLOT_H
#define KQ_VIEW_CHARTPLOT_H

#include <qcustomplot.h>

#include <QPixmap>
#include <vector>

namespace kq {

class ChartPlot : public QCustomPlot {
  Q_OBJECT
 public:
  using QCustomPlot::QCustomPlot;

  // Draws the plot at the next paint, or at once.
  void Redraw(bool now);
  // Rows along the foot that a redraw leaves out: siblings lie over them, and what the plot
  // draws there (its frame) never changes with the data, so they need no repaint each frame.
  void SetStillFoot(int rows) { stillFoot_ = rows; }
  // Whether the last paint drew straight onto the backdrop (else as the plain plot).
  bool paintedOnBackdrop() const { return paintedOnBackdrop_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Whether a paint draws the plot straight onto the backdrop (else it shows the buffers).
  bool DrawsDirect() const;
  // What a redraw repaints.
  QRect Moving() const;
  // The backdrop for the current size and brush.
  void RefreshBackdrop();

  // Puts the backdrop under `rect`.
  void PaintBackdrop(QPainter& painter, const QRect& rect) const;

  QPixmap backdrop_;
  // Runs of rows of one colour, from the top, when every row of the backdrop is one colour.
  struct Band {
    int rows;
    QColor colour;
  };
  std::vector<Band> bands_;
  QBrush backdropBrush_;
  bool paintedOnBackdrop_ = false;
  int stillFoot_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTPLOT_H
