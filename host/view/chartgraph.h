// A series' line, drawn with its points on whole pixels of a grid that stays put on the screen
// while the chart scrolls: a key lies at round(key * pixels per key) from the grid's origin,
// less the same for the view's lower end. Scrolling by whole pixels then moves every point
// exactly where a full redraw puts it (within a pixel of the exact place), so a picture moved
// sideways and its new strip drawn give the full redraw's pixels. Drawing a few strips and
// lines of the plot, it draws only the stretches of line that reach them.
#ifndef KQ_VIEW_CHARTGRAPH_H
#define KQ_VIEW_CHARTGRAPH_H

#include <qcustomplot.h>

#include <utility>
#include <vector>

namespace kq {

// Where a partial redraw paints: columns over the plot's height and rows across its width.
struct ChartDamage {
  std::vector<std::pair<int, int>> columns;  // first and last column, in order
  std::vector<std::pair<int, int>> rows;     // first and last row, in order
  bool Reaches(const QRectF& box) const;
};

class ChartGraph : public QCPGraph {
  Q_OBJECT
 public:
  ChartGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

  // Pixel column of `key` on the key axis as it lies now (horizontal axes only).
  static double KeyPixel(const QCPAxis& axis, double key);

 protected:
  void draw(QCPPainter* painter) override;

 private:
  std::vector<QPointF> points_;
  std::vector<char> drawn_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTGRAPH_H
