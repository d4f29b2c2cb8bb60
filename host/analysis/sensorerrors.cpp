/*
 * Adds bias, noise and distortion to true sensor values, reproducibly from a seed. The constructor
 * derives one generator per sensor and prepares the flicker processes; each Gyro call then
 * advances those processes and the random walk by one sample, so the order and number of calls
 * shape the output. Accel and Mag carry no state between calls except their generators.
 */
#include "analysis/sensorerrors.h"

#include <cmath>
#include <numbers>

namespace kq::analysis {

namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// k must lie in 1..63, since shifting by 64 is undefined.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Half a decade between neighbouring correlation times of the flicker sum.
const double kFlickerStep = std::sqrt(10.0);

}  // namespace

Rng::Rng(uint64_t seed) {
  // SplitMix advances its argument, so the four words differ and cannot all be zero, a state the
  // generator would never leave.
  for (auto& w : s_) w = SplitMix(seed);
}

uint64_t Rng::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

// The shift keeps 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Rng::Gaussian() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  double u, v, s;
  // Only points inside the unit circle give a normal pair, and s = 0 would take the logarithm of
  // zero. The second value of the pair is kept for the next call.
  do {
    u = 2.0 * Uniform() - 1.0;
    v = 2.0 * Uniform() - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * f;
  hasSpare_ = true;
  return u * f;
}

SensorErrorModel::SensorErrorModel(const SensorErrors& errors, double sampleRateHz, uint64_t seed)
    : errors_(errors),
      rateHz_(sampleRateHz),
      gyrRng_(seed * 3 + 1),
      accRng_(seed * 3 + 2),
      magRng_(seed * 3 + 3) {
  const double period = 1.0 / rateHz_;
  const double weight = std::sqrt(std::log(kFlickerStep) / std::numbers::pi);
  // The defaults, 0.3 to 3000 s, span four decades and give nine processes. The factor 1.0001
  // keeps rounding from dropping the last.
  for (double t = errors_.flickerShortest; t <= errors_.flickerLongest * 1.0001;
       t *= kFlickerStep) {
    // phi^2 + drive^2 = 1, so each step keeps the state's variance at 1.
    const double phi = std::exp(-period / t);
    markov_.push_back({phi, std::sqrt(1.0 - phi * phi), weight});
  }
  for (int axis = 0; axis < 3; ++axis) {
    walk_[axis] = 0;
    // Start each process in its stationary state, so the recording has no warm-up.
    for (std::size_t i = 0; i < markov_.size(); ++i)
      markovState_[axis].push_back(gyrRng_.Gaussian());
  }
}

Eigen::Vector3d SensorErrorModel::Gyro(const Eigen::Vector3d& trueRate) {
  const double sqrtRate = std::sqrt(rateHz_), sqrtPeriod = 1.0 / sqrtRate;
  Eigen::Vector3d out;
  for (int axis = 0; axis < 3; ++axis) {
    const GyroAxisErrors& e = errors_.gyr[axis];
    double flicker = 0;
    if (e.biasInstability != 0) {
      auto& state = markovState_[axis];
      for (std::size_t i = 0; i < markov_.size(); ++i) {
        state[i] = markov_[i].phi * state[i] + markov_[i].drive * gyrRng_.Gaussian();
        flicker += markov_[i].weight * state[i];
      }
      flicker *= e.biasInstability;
    }
    double white = 0;
    // A term set to zero draws nothing, so enabling it shifts the later gyroscope draws. At 100 Hz
    // a density of 0.01 gives a deviation of 0.1.
    if (e.noiseDensity != 0) white = e.noiseDensity * sqrtRate * gyrRng_.Gaussian();
    if (e.rateRandomWalk != 0) walk_[axis] += e.rateRandomWalk * sqrtPeriod * gyrRng_.Gaussian();
    out[axis] = trueRate[axis] + e.bias + white + flicker + walk_[axis];
  }
  return out;
}

Eigen::Vector3d SensorErrorModel::Accel(const Eigen::Vector3d& trueForce) {
  const double sqrtRate = std::sqrt(rateHz_);
  Eigen::Vector3d out;
  for (int axis = 0; axis < 3; ++axis) {
    const AccelAxisErrors& e = errors_.acc[axis];
    double white = 0;
    if (e.noiseDensity != 0) white = e.noiseDensity * sqrtRate * accRng_.Gaussian();
    out[axis] = e.scale * trueForce[axis] + e.bias + white;
  }
  return out;
}

Eigen::Vector3d SensorErrorModel::Mag(const Eigen::Vector3d& trueField) {
  const MagErrors& e = errors_.mag;
  Eigen::Vector3d h = trueField;
  const double norm = h.norm();
  // A zero field has no direction to scale and stays zero.
  if (e.fieldStrength > 0 && norm > 0) h *= e.fieldStrength / norm;
  Eigen::Vector3d out = e.softIron * h + e.hardIron;
  if (e.noise != 0) {
    for (int axis = 0; axis < 3; ++axis) out[axis] += e.noise * magRng_.Gaussian();
  }
  return out;
}

}  // namespace kq::analysis
