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

  // The distance between labels over `range`.
  double StepFor(const QCPRange& range) { return getTickStep(range); }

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

// The value axis' span around `data` (its values' range): from a multiple of `step` at or
// below its lower end to one at or above its upper end. The span `held` stays while it covers
// the data and lies at most one step beyond that on either side: the axis holds still while the
// curves move inside it (every change of it redraws the whole plot).
QCPRange HeldSpan(const QCPRange& held, const QCPRange& data, double step);

}  // namespace kq

#endif  // KQ_VIEW_CHARTTICKER_H
