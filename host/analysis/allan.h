// Overlapping Allan deviation of a rate signal and the noise figures read from it.
//
// The curve: for averaging times tau = m / rate, m log-spaced (about `perDecade` values a
// decade) from one sample up to a quarter of the recording, the overlapping Allan variance
//   AVAR(tau) = sum_k (theta[k+2m] - 2 theta[k+m] + theta[k])^2 / (2 tau^2 (N + 1 - 2m))
// over the cumulative sums theta of the N samples: O(N) for each tau.
//
// The figures. The straight lines of the log-log plot are fitted together to the variance,
//   AVAR(tau) = 3 Q^2 / tau^2 + N^2 / tau + F^2 + K^2 tau / 3,
// each term kept non-negative and each point weighted by how many averages stand behind it:
// - N, the slope -1/2 line read at tau = 1 s: white noise density (angle / velocity random
//   walk), unit/sqrt(Hz);
// - K, the slope +1/2 line read at tau = 3 s: rate (or acceleration) random walk,
//   unit/sqrt(s);
// - Q, the slope -1 line: quantisation noise (reported, for counts of coarse resolution).
// Bias instability is the curve's minimum divided by 0.664 (= sqrt(2 ln 2 / pi), the floor a
// flicker spectrum B^2 / (2 pi f) leaves): the minimum of the fitted curve, which every
// point supports, over the averaging times of which at least ten fit into the recording.
// The measured curve's own minimum there is given beside it; it scatters with the few
// averages of long times and, being a minimum, reads low more often than high.
#ifndef KQ_ANALYSIS_ALLAN_H
#define KQ_ANALYSIS_ALLAN_H

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/outcome.h"

namespace kq::analysis {

inline constexpr double kFlickerFloorFactor = 0.664;

struct AllanPoint {
  double tau = 0;         // s
  double deviation = 0;   // unit of the rate
  std::size_t terms = 0;  // overlapping differences averaged
};

struct AllanCurve {
  std::vector<AllanPoint> points;  // tau increasing
  double seconds = 0;              // length of the recording
};

// Needs at least 16 samples and a positive rate.
Outcome<AllanCurve> OverlappingAllan(std::span<const double> rate, double sampleRateHz,
                                     int perDecade = 10);

struct NoiseFigures {
  double whiteDensity = 0;     // N, unit/sqrt(Hz)
  double biasInstability = 0;  // B, unit
  double biasTau = 0;          // s, where the fitted curve has its minimum
  double curveMinimum = 0;     // unit, the measured curve's minimum
  // The fitted curve still falls at the longest trusted time, a tenth or more of it white
  // noise: the recording is too short to show the floor; biasInstability is an upper bound.
  bool biasUpperBound = false;
  double randomWalk = 0;    // K, unit/sqrt(s)
  double quantisation = 0;  // Q, unit * s
};

NoiseFigures ReadNoiseFigures(const AllanCurve& curve);

// The fitted lines at tau (what a plot draws over the curve).
double WhiteLine(const NoiseFigures& f, double tau);  // N / sqrt(tau)
double WalkLine(const NoiseFigures& f, double tau);   // K sqrt(tau / 3)

// Units users quote, for a gyroscope read in deg/s and an accelerometer read in g.
struct GyroNoiseUnits {
  double arwDegPerSqrtHour;      // N * 60
  double biasDegPerHour;         // B * 3600
  double rrwDegPerHourSqrtHour;  // K * 3600 * 60
};
struct AccelNoiseUnits {
  double vrwMetresPerSecondSqrtHour;      // N * g * 60
  double biasMicroG;                      // B * 1e6
  double walkMetresPerSecondCubedSqrtHz;  // K * g
};
GyroNoiseUnits GyroUnits(const NoiseFigures& degPerSecond);
AccelNoiseUnits AccelUnits(const NoiseFigures& gUnits);

// The noise file of camera-IMU calibration, SI: continuous-time noise densities and random
// walks, the largest of the three axes (the conservative choice).
struct ImuNoiseSi {
  double gyroNoiseDensity = 0;   // rad/s/sqrt(Hz)
  double gyroRandomWalk = 0;     // rad/s^2/sqrt(Hz)
  double accelNoiseDensity = 0;  // m/s^2/sqrt(Hz)
  double accelRandomWalk = 0;    // m/s^3/sqrt(Hz)
  double rateHz = 0;
};
ImuNoiseSi ToImuNoiseSi(std::span<const NoiseFigures> gyroDegPerSecond,
                        std::span<const NoiseFigures> accelG, double rateHz);

inline constexpr double kStandardGravity = 9.80665;  // m/s^2 per g

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_ALLAN_H
