// Raised bevel with a single border around the whole chart, drawn on the plot's own layers.
#ifndef KQ_VIEW_CHARTFRAME_H
#define KQ_VIEW_CHARTFRAME_H

#include <qcustomplot.h>

namespace kq {

class ChartFrame : public QCPLayerable {
  Q_OBJECT
 public:
  static constexpr int kBevelWidth = 7;

  ChartFrame(QCustomPlot* plot, const QString& layer, QColor panel);

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;

 private:
  QColor light_;
  QColor dark_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTFRAME_H
