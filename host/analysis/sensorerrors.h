// Errors of known size for simulated sensor readings: what a user's gyroscope, accelerometer
// and magnetometer add to the true values. Pure and seeded: the same parameters, rate and
// seed give the same readings, sample for sample, on every run. The simulator gives its raw
// counts these errors and the tests check each analysis against the parameters set here.
//
// Units follow the readings: rates in deg/s, specific force in g, field in microtesla (any
// consistent unit works; the names below say deg/s, g and uT).
//
// Gyroscope, per axis, the rate read is
//   true + bias + white + flicker + random walk
// - white: noiseDensity N in (deg/s)/sqrt(Hz) (angle random walk). Each sample holds the mean
//   of white rate noise over one period, standard deviation N * sqrt(rate). Allan deviation
//   N / sqrt(tau): the slope -1/2 line, N at tau = 1 s.
// - flicker (bias instability B, deg/s): approximated by a sum of first-order Gauss-Markov
//   processes whose correlation times are spaced half a decade apart over
//   [flickerShortest, flickerLongest]; each has the variance B^2 ln(sqrt 10) / pi, which gives
//   the 1/f spectrum B^2 / (2 pi f) between the band's ends. Its Allan deviation is flat at
//   0.664 B (0.664 = sqrt(2 ln 2 / pi)) from about 10 x flickerShortest to flickerLongest / 10
//   (1 % to 2 % below it with the default band), falling off outside, so the curve's minimum
//   / 0.664 reads B back.
// - random walk: rateRandomWalk K in (deg/s)/sqrt(s); the bias steps by K * sqrt(period) * w
//   each sample. Allan deviation K * sqrt(tau / 3): the slope +1/2 line, K at tau = 3 s.
// Accelerometer, per axis: read = scale * true + bias + white (noiseDensity in g/sqrt(Hz),
// velocity random walk, as for the gyroscope).
// Magnetometer: read = softIron * (fieldStrength * true / |true|) + hardIron + white (noise
// as a standard deviation per sample, uT). fieldStrength 0 keeps the true field's length.
#ifndef KQ_ANALYSIS_SENSORERRORS_H
#define KQ_ANALYSIS_SENSORERRORS_H

#include <Eigen/Dense>
#include <array>
#include <cstdint>
#include <vector>

namespace kq::analysis {

// A small, fast generator with a fixed algorithm (xoshiro256**, seeded by splitmix64), so a
// seed means the same numbers with every standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed);
  uint64_t Next();
  double Uniform();   // [0, 1)
  double Gaussian();  // standard normal (polar method)

 private:
  std::array<uint64_t, 4> s_{};
  double spare_ = 0;
  bool hasSpare_ = false;
};

struct GyroAxisErrors {
  double bias = 0;             // deg/s
  double noiseDensity = 0;     // (deg/s)/sqrt(Hz)
  double biasInstability = 0;  // deg/s
  double rateRandomWalk = 0;   // (deg/s)/sqrt(s)
};

struct AccelAxisErrors {
  double bias = 0;          // g
  double scale = 1;         // read per true
  double noiseDensity = 0;  // g/sqrt(Hz)
};

struct MagErrors {
  Eigen::Vector3d hardIron = Eigen::Vector3d::Zero();  // uT
  Eigen::Matrix3d softIron = Eigen::Matrix3d::Identity();
  double fieldStrength = 0;  // uT; 0 keeps the true field's length
  double noise = 0;          // uT, standard deviation per sample
};

struct SensorErrors {
  std::array<GyroAxisErrors, 3> gyr{};
  std::array<AccelAxisErrors, 3> acc{};
  MagErrors mag{};
  double flickerShortest = 0.3;  // s, shortest correlation time of the flicker sum
  double flickerLongest = 3000;  // s, longest
};

// One seeded instance per simulated module. Each sensor draws from its own stream, so how
// often one is read does not change another's numbers.
class SensorErrorModel {
 public:
  SensorErrorModel(const SensorErrors& errors, double sampleRateHz, uint64_t seed);

  const SensorErrors& errors() const { return errors_; }
  double sampleRateHz() const { return rateHz_; }

  // Each call is one sample period of that sensor: its processes advance by one step.
  Eigen::Vector3d Gyro(const Eigen::Vector3d& trueRate);
  Eigen::Vector3d Accel(const Eigen::Vector3d& trueForce);
  Eigen::Vector3d Mag(const Eigen::Vector3d& trueField);

 private:
  struct Markov {
    double phi;     // exp(-period / correlation time)
    double drive;   // sqrt(1 - phi^2)
    double weight;  // standard deviation for a bias instability of 1
  };
  SensorErrors errors_;
  double rateHz_;
  Rng gyrRng_, accRng_, magRng_;
  std::vector<Markov> markov_;
  std::array<std::vector<double>, 3> markovState_;  // per axis, unit variance
  std::array<double, 3> walk_{};                    // random-walk part of the gyro bias
};

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_SENSORERRORS_H
