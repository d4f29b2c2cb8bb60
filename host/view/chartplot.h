// The chart's plot widget, cheap to draw at every frame. It draws straight onto the widget at
// the paint, over a backdrop (the background brush) made once per size: no paint buffer to
// clear and copy, no gradient fill, no blend of the whole plot. A backdrop whose rows are each
// of one colour (a vertical gradient) is filled band by band, which writes the pixels without
// reading a copy of them. Else it copies the backdrop one rectangle of the exposed region at a
// time: siblings over its edge (the series check boxes along the bottom) cut the region into
// many rectangles, and copying through such a clip takes the raster engine's general path,
// which hands the copy to a pool of threads and waits for them.
//
// While the curves only scroll (the same axes but for the keys' lower end, new points at the
// right end, old ones gone at the left), a redraw moves what the plot area shows sideways by
// whole pixels (on X the server copies it) and draws only what the move leaves wrong: the new
// strip, the grid lines that stay where they are, and the bottom axis with its labels. It moves
// by whole periods of the dotted lines across it, which so stay in step, and the lines' points
// lie on pixels that move with it (ChartGraph): the picture is the one a full redraw gives. A
// replot the plot makes itself (a resize) still goes through its buffers; with a background pixmap
// it paints as the plain plot.
#ifndef KQ_VIEW_CHARTPLOT_H
#define KQ_VIEW_CHARTPLOT_H

#include <qcustomplot.h>

#include <QPixmap>
#include <cstdint>
#include <optional>
#include <vector>

#include "view/chartgraph.h"

namespace kq {

class ChartPlot : public QCustomPlot {
  Q_OBJECT
 public:
  using QCustomPlot::QCustomPlot;

  // Draws the plot at the next paint, or at once. `scrolled`: since the last redraw the
  // curves only took new points after their last and lost the oldest, and nothing else of
  // the plot changed but the axes' ranges; the redraw then scrolls where it can.
  void Redraw(bool now, bool scrolled = false);
  // Rows along the foot that a redraw leaves out: siblings lie over them, and what the plot
  // draws there (its frame) never changes with the data, so they need no repaint each frame.
  void SetStillFoot(int rows) { stillFoot_ = rows; }
  // Pixels along every edge that hold nothing that changes with the data (the frame).
  void SetStillEdge(int pixels) { stillEdge_ = pixels; }
  // Whether the last paint drew straight onto the backdrop (else as the plain plot).
  bool paintedOnBackdrop() const { return paintedOnBackdrop_; }
  // Redraws that moved the picture instead of drawing it whole.
  int scrolls() const { return scrolls_; }
  // Pixels the paints drew so far (what goes to the screen as new pixels).
  int64_t pixelsPainted() const { return pixelsPainted_; }
  // The pixels a scroll moves by are a multiple of this: the period of the dashes of the grid
  // lines across it, which then stay in step (0: none serves, the picture is drawn whole).
  int scrollStep() const { return ScrollStep(*this); }
  // The same for any plot, from its value axis' grid.
  static int ScrollStep(const QCustomPlot& plot);
  // While a paint draws only what a scroll left wrong: where that is.
  const ChartDamage* damagePainted() const { return painting_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a picture was drawn from, as far as a scroll must keep it.
  struct Look {
    QRect area;
    QCPRange keys, values;
    std::vector<double> grid;  // pixel columns of the key axis' grid lines
    std::vector<QRgb> pens;    // of the shown graphs, in order; 0 for a hidden one
    bool operator==(const Look&) const = default;
  };
  Look LookNow() const;
  // The pixels to move the plot area left by, from the last picture to `now`; none when the
  // picture must be drawn whole.
  std::optional<int> ScrollFrom(const Look& now) const;
  // Moves the plot area and asks for what the move leaves wrong.
  void Scroll(int dx, const Look& now, bool at);
  // Whether a paint draws the plot straight onto the backdrop (else it shows the buffers).
  bool DrawsDirect() const;
  // What a redraw repaints.
  QRect Moving() const;
  // What a scroll moves: the plot area, without its left column and its bottom row, where the
  // axes' lines lie (they do not move).
  QRect Scrolled(const QRect& area) const;
  // The backdrop for the current size and brush.
  void RefreshBackdrop();
  // Puts the backdrop under `rect`.
  void PaintBackdrop(QPainter& painter, const QRect& rect) const;
  // The layers' parts that `region` meets, as the plot draws them, from `firstLayer` on.
  void DrawParts(QCPPainter& painter, const QRegion& region, int firstLayer);
  void DrawLayers(QCPPainter& painter, const QRegion& region, int from, int to);
  // The picture under the lines (backdrop, frame, grid), made anew when it changes; the
  // number of layers it holds (0: none, the paint draws them).
  int RefreshUnder();
  // Where a part of the plot draws, at most.
  QRect Reach(QCPLayerable* part) const;

  QPixmap backdrop_;
  // What lies under the lines, kept while the grid stays: a copy of it is what most paints
  // need of it, instead of the gradient, the frame and the dotted lines drawn again.
  struct UnderKey {
    QRect viewport, area;
    std::vector<double> columns, rows;
    QBrush brush;
    bool operator==(const UnderKey&) const = default;
  };
  QPixmap under_;
  UnderKey underKey_;
  // Runs of rows of one colour, from the top, when every row of the backdrop is one colour.
  struct Band {
    int rows;
    QColor colour;
  };
  std::vector<Band> bands_;
  QBrush backdropBrush_;
  bool paintedOnBackdrop_ = false;
  int stillFoot_ = 0;
  int stillEdge_ = 0;
  std::optional<Look> drawn_;  // what the last redraw showed
  // What a scroll left to draw, until it is painted.
  std::optional<ChartDamage> damage_;
  QRegion damageRegion_;
  const ChartDamage* painting_ = nullptr;
  int scrolls_ = 0;
  int64_t pixelsPainted_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTPLOT_H
