// The chart's plot widget: paints its buffers one rectangle of the exposed region at a time.
// Siblings lying over its edge (the series check boxes along the bottom) cut its region into
// many rectangles; painting through such a clip takes the raster engine's general path, which
// hands every blend of the whole plot to a pool of threads and waits for them, twenty times a
// second. Within one rectangle the blend is a plain copy on this thread. Same pixels either way.
#ifndef KQ_VIEW_CHARTPLOT_H
#define KQ_VIEW_CHARTPLOT_H

#include <qcustomplot.h>

namespace kq {

class ChartPlot : public QCustomPlot {
  Q_OBJECT
 public:
  using QCustomPlot::QCustomPlot;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTPLOT_H
