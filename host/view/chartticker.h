// Tick rules of the chart's axes that the stock ticker lacks.
#ifndef KQ_VIEW_CHARTTICKER_H
#define KQ_VIEW_CHARTTICKER_H

#include <qcustomplot.h>

namespace kq {

class ChartTicker : public QCPAxisTicker {
 public:
  // min_step: smallest distance between labels (0 = none). sub_ticks: minor ticks between two
  // labels. from_lower: the first label sits at the range's lower end instead of a round value.
  ChartTicker(double min_step, int sub_ticks, bool from_lower);

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tick_step) override;
  QVector<double> createTickVector(double tick_step, const QCPRange& range) override;

 private:
  double min_step_;
  int sub_ticks_;
  bool from_lower_;
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTTICKER_H
