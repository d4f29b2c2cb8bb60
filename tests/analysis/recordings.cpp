/*
 * Builds recordings by passing known true rates, accelerations and fields through a
 * SensorErrorModel, one call a sample and in time order, and keeping what it returns. Tumble and
 * SixFace draw their attitudes from a second generator, whose seed is derived from the given one,
 * so one seed settles the whole recording. They round last, after the errors are in, as a sensor
 * does; Still leaves its samples unrounded. The print functions at the end lay out the table in
 * which tests set the errors put in against those found.
 */
#include "recordings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kq::analysis::testing {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// A rotation spread evenly over all attitudes (from three uniform numbers).
Eigen::Quaterniond UniformRotation(Rng& rng) {
  const double u1 = rng.Uniform(), u2 = rng.Uniform() * 2 * std::numbers::pi,
               u3 = rng.Uniform() * 2 * std::numbers::pi;
  // The squares of a and b add up to 1, so the quaternion has unit length without being
  // normalised. The square roots are what make the spread even; u1 used directly would crowd some
  // attitudes.
  const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
  return Eigen::Quaterniond(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3));
}

}  // namespace

std::vector<double> Triples::Axis(int axis) const {
  std::vector<double> out;
  out.reserve(samples.size());
  for (const Eigen::Vector3d& s : samples) out.push_back(s[axis]);
  return out;
}

Eigen::Vector3d Quantise(const Eigen::Vector3d& v, double step) {
  // A step of 0, the default of the callers, means no rounding and must not reach the division.
  // With a step of 1/4096, 0.03 becomes 122.88 steps, then 123, then 0.03003.
  if (!(step > 0)) return v;
  return (v / step).array().round().matrix() * step;
}

StillRecording Still(const SensorErrors& errors, double rateHz, double seconds, uint64_t seed) {
  SensorErrorModel model(errors, rateHz, seed);
  const auto n = static_cast<std::size_t>(seconds * rateHz);
  StillRecording r;
  r.gyr.samples.reserve(n);
  r.acc.samples.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Gyroscope and accelerometer are read once each per pass, so equal indices in the two series
    // are the same moment.
    r.gyr.samples.push_back(model.Gyro(Eigen::Vector3d::Zero()));
    r.acc.samples.push_back(model.Accel(Eigen::Vector3d(0, 0, 1)));
  }
  return r;
}

Triples Tumble(const SensorErrors& errors, std::size_t count, uint64_t seed, double capDeg,
               double stepUt) {
  SensorErrorModel model(errors, 10.0, seed);
  Rng rng(seed ^ 0x5EEDULL);
  const Eigen::Vector3d earth(20.0, 0.0, 45.0);
  Triples t;
  while (t.samples.size() < count) {
    const Eigen::Quaterniond q = UniformRotation(rng);
    // The field seen by the body must stay within the cap around its level direction.
    const Eigen::Vector3d body = q.conjugate() * earth;
    // Turning keeps the length, so dividing by the squared length gives the cosine; the clamp
    // keeps rounding from pushing it outside the range of acos. Rejected attitudes are drawn again
    // and take no reading from the model. A narrow cap costs draws: 60 deg keeps about one in
    // four.
    if (std::acos(std::clamp(body.dot(earth) / earth.squaredNorm(), -1.0, 1.0)) > capDeg * kDeg) {
      continue;
    }
    t.samples.push_back(Quantise(model.Mag(body), stepUt));
  }
  return t;
}

Triples SixFace(const SensorErrors& errors, double rateHz, double restSeconds,
                const std::vector<int>& faces, double tiltDeg, uint64_t seed, double stepG) {
  SensorErrorModel model(errors, rateHz, seed);
  Rng rng(seed ^ 0xFACEULL);
  Triples t;
  Eigen::Vector3d last(0, 0, 1);
  const auto rest = static_cast<std::size_t>(restSeconds * rateHz);
  const auto turn = static_cast<std::size_t>(rateHz);
  for (int f : faces) {
    Eigen::Vector3d g = Eigen::Vector3d::Zero();
    // Half the index is the axis and its parity the sign: 5 gives axis 2 and -1, which is -z.
    // Indices must lie in 0 to 5.
    g[f / 2] = (f % 2 == 0) ? 1.0 : -1.0;
    // Tilt the face by a random small rotation.
    const Eigen::Vector3d axis =
        Eigen::Vector3d(rng.Gaussian(), rng.Gaussian(), rng.Gaussian()).normalized();
    g = Eigen::AngleAxisd(tiltDeg * kDeg * rng.Uniform(), axis) * g;
    // Turning: the reading sweeps from the last face to this one, shaken.
    for (std::size_t i = 0; i < turn; ++i) {
      const double s = static_cast<double>(i) / static_cast<double>(turn);
      Eigen::Vector3d v = ((1 - s) * last + s * g).normalized();
      // The shaking, up to 0.2 g on x and y, keeps a turn from passing for a rest even between two
      // faces that are nearly alike.
      v += 0.2 * std::sin(40.0 * s) * Eigen::Vector3d(1, -1, 0.5);
      t.samples.push_back(Quantise(model.Accel(v), stepG));
    }
    for (std::size_t i = 0; i < rest; ++i) t.samples.push_back(Quantise(model.Accel(g), stepG));
    // Keeps the tilted direction, so the next turn starts where this rest ended.
    last = g;
  }
  return t;
}

void PrintRecoveryHeader() {
  std::printf("%-18s %4s %-22s %12s %12s %8s\n", "case", "seed", "figure", "set", "found",
              "error %");
}

void PrintRecoveryRow(const char* name, uint64_t seed, const char* figure, double set, double found,
                      double scale) {
  // A scale of 0 means the set value is the reference, so a set value of 0 needs a scale of its
  // own. The sign of the error is kept: 0.0499 found for 0.05 prints as -0.200.
  const double of = scale != 0 ? scale : set;
  std::printf("%-18s %4d %-22s %12.6g %12.6g %8.3f\n", name, static_cast<int>(seed), figure, set,
              found, (found - set) / std::abs(of) * 100);
}

}  // namespace kq::analysis::testing
