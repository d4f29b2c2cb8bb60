#include "view/chartticker.h"

#include <algorithm>
#include <cmath>

namespace kq {

ChartTicker::ChartTicker(double min_step, int sub_ticks, bool from_lower)
    : min_step_(min_step), sub_ticks_(sub_ticks), from_lower_(from_lower) {}

double ChartTicker::getTickStep(const QCPRange& range) {
  return std::max(QCPAxisTicker::getTickStep(range), min_step_);
}

int ChartTicker::getSubTickCount(double /*tick_step*/) { return sub_ticks_; }

QVector<double> ChartTicker::createTickVector(double tick_step, const QCPRange& range) {
  if (!from_lower_ || !(tick_step > 0) || !std::isfinite(range.lower) ||
      !std::isfinite(range.upper)) {
    return QCPAxisTicker::createTickVector(tick_step, range);
  }
  // One step beyond the upper end gives the minor ticks after the last label their anchor.
  const auto count = static_cast<qsizetype>(std::floor(range.size() / tick_step)) + 2;
  QVector<double> ticks;
  ticks.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    ticks.append(range.lower + static_cast<double>(i) * tick_step);
  }
  return ticks;
}

}  // namespace kq
