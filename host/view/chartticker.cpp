/*
 * Places and words an axis' ticks on top of the stock ticker, and picks a value axis' span. The
 * step chosen for a range is kept when ticks are laid out from the lower end, and the labels later
 * take their decimals from it, so layout must come before labelling.
 */
#include "view/chartticker.h"

#include <algorithm>
#include <cmath>

namespace kq {

ChartTicker::ChartTicker(double minStep, int subTicks, bool fromLower)
    : minStep_(minStep), subTicks_(subTicks), fromLower_(fromLower) {}

double ChartTicker::getTickStep(const QCPRange& range) {
  return std::max(QCPAxisTicker::getTickStep(range), minStep_);
}

int ChartTicker::getSubTickCount(double /*tickStep*/) { return subTicks_; }

QVector<double> ChartTicker::createTickVector(double tickStep, const QCPRange& range) {
  // The negated comparison also sends a NaN step to the stock layout.
  if (!fromLower_ || !(tickStep > 0) || !std::isfinite(range.lower) ||
      !std::isfinite(range.upper)) {
    return QCPAxisTicker::createTickVector(tickStep, range);
  }
  step_ = tickStep;
  // One step beyond the upper end gives the minor ticks after the last label their anchor.
  const auto count = static_cast<qsizetype>(std::floor(range.size() / tickStep)) + 2;
  // A range of 10 to 35 with step 10 gives 10, 20, 30 and 40.
  QVector<double> ticks;
  ticks.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    // Multiplying, rather than adding up steps, keeps rounding errors from accumulating.
    ticks.append(range.lower + static_cast<double>(i) * tickStep);
  }
  return ticks;
}

QString ChartTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                                  int precision) {
  if (fromLower_ && step_ > 0 && tick != std::trunc(tick)) {
    // Step 0.01 gives two decimals, step 5 none; the 1e-9 keeps a rounding error in the logarithm
    // from adding one.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step_) - 1e-9)));
    // Adding 0.0 turns -0 into 0, which the whole-number path below accepts.
    tick = decimals == 0 ? std::round(tick) + 0.0 : tick;  // -0.4 reads as 0
    if (decimals > 0) return locale.toString(tick, 'f', decimals);
  }
  // Below 10^precision a whole number prints all its digits in 'g' form; -0 keeps its sign.
  const bool whole = formatChar == u'g' && locale.language() == QLocale::C && precision <= 15 &&
                     std::abs(tick) < std::pow(10.0, precision) && tick == std::trunc(tick) &&
                     !(tick == 0 && std::signbit(tick));
  if (whole) return QString::number(static_cast<qint64>(tick));
  return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
}

QCPRange HeldSpan(const QCPRange& held, const QCPRange& data, double step) {
  if (!(step > 0) || !std::isfinite(data.lower) || !std::isfinite(data.upper)) return data;
  QCPRange fit(std::floor(data.lower / step) * step, std::ceil(data.upper / step) * step);
  // Flat data on a multiple, such as 10 to 10 with step 5, would give an empty span; it becomes 10
  // to 15.
  if (!(fit.upper > fit.lower)) fit.upper = fit.lower + step;
  const double slack = step * (1 + 1e-9);
  const bool covers = held.lower <= data.lower && held.upper >= data.upper;
  // For data 3 to 12 and step 5 the fit is 0 to 15: a held -5 to 20 stays, -10 to 15 does not.
  const bool snug = held.lower >= fit.lower - slack && held.upper <= fit.upper + slack;
  return covers && snug ? held : fit;
}

}  // namespace kq
