// Tick rules of the chart's axes that the stock ticker lacks.
#ifndef KQ_VIEW_CHARTTICKER_H
#define KQ_VIEW_CHARTTICKER_H

#include <qcustomplot.h>

namespace kq {

class ChartTicker : public QCPAxisTicker {
 public:
  // minStep: smallest distance between labels (0 = none). subTicks: minor ticks between two
  // labels. fromLower: the first label sits at the range's lower end instead of a round value.
  ChartTicker(double minStep, int subTicks, bool fromLower);

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
  // Labels from the lower end (a zoomed view starts anywhere) read to the precision of the
  // step between them, not to the number format's digits. Whole numbers in the C locale
  // without the locale's number formatting (a scrolling axis has new labels at every frame);
  // the same text.
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                       int precision) override;

 private:
  double minStep_;
  int subTicks_;
  bool fromLower_;
  double step_ = 0;  // of the labels last laid out from the lower end
};

}  // namespace kq

#endif  // KQ_VIEW_CHARTTICKER_H
