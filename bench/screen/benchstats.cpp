/*
 * Reduces a set of measured times to one printable line; Percentile needs ascending input, which
 * Summary provides by sorting its own copy.
 */
#include "benchstats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kq::bench {

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // Nearest rank: 5 values at p = 0.5 give ceil(2.5) = 3, so index 2. The clamp keeps p = 0 on the
  // first value.
  const auto rank = static_cast<size_t>(std::ceil(p * double(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

std::string Summary(std::vector<double> values, const char* unit) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  char text[200];
  std::snprintf(text, sizeof text,
                "median %.1f %s, 90th %.1f %s, 99th %.1f %s, max %.1f %s, n = %zu",
                Percentile(values, 0.5), unit, Percentile(values, 0.9), unit,
                Percentile(values, 0.99), unit, values.back(), unit, values.size());
  return text;
}

}  // namespace kq::bench
