// A series' line, drawn with its points on whole pixels that move with the keys: a key lies at
// round(key * pixels per key) less the view's origin, the lower end's place rounded up to
// the plot's scroll step (ChartPlot::scrollStep), past where the newest point would leave the
// area. A picture moved sideways by the change of the origin then has every point where a full
// redraw puts it (within a step and two pixels of the exact place), so the moved picture and
// its new strip give the full redraw's pixels. Drawing a few strips of the plot, it draws only
// the stretches of line that reach them.
#ifndef KQ_VIEW_CHARTGRAPH_H
#define KQ_VIEW_CHARTGRAPH_H

#include <qcustomplot.h>

#include <utility>
#include <vector>

namespace kq {

// Where a partial redraw paints: columns over the plot's height.
struct ChartDamage {
  std::vector<std::pair<int, int>> columns;  // first and last column, in order
  // Whether a line spanning these columns may draw there.
  bool Reaches(double left, double right) const;
};

class ChartGraph : public QCPGraph {
  Q_OBJECT
 public:
  ChartGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

  // The pixel the axis' lines count from when its lower end is `lower`: a multiple of the
  // plot's scroll step.
  static double Origin(const QCPAxis& axis, double lower);

 protected:
  void draw(QCPPainter* painter) override;

 private:
  std::vector<QPointF> points_;
  std::vector<char> drawn_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTGRAPH_H
