// Figures of a run: percentiles of a set of times, and the monotonic clock they are taken on.
#ifndef KQ_BENCH_SCREEN_BENCHSTATS_H
#define KQ_BENCH_SCREEN_BENCHSTATS_H

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kq::bench {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

double Milliseconds(Clock::duration d);

// Looks every 20 ms until `done` holds; false if it did not within `timeout`.
template <typename Condition>
bool WaitFor(Condition done, Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// "median 16.2 ms, 90th 30.1 ms, 99th 35.9 ms, max 38.0 ms, n = 300" (nearest-rank
// percentiles); "none" for an empty set.
std::string Summary(std::vector<double> values, const char* unit = "ms");

// The value at or below which a fraction p (0..1) of the sorted values lie.
double Percentile(const std::vector<double>& sorted, double p);

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_BENCHSTATS_H
