/*
 * Checks the error model that the synthetic recordings rest on. Readings must repeat for a seed,
 * follow the bias, scale and iron formulas exactly once the noise is set to zero, and scatter by
 * the density asked for when it is not.
 */
#include "analysis/sensorerrors.h"

#include <gtest/gtest.h>

namespace kq::analysis {
namespace {

SensorErrors Noisy() {
  SensorErrors e;
  for (int a = 0; a < 3; ++a) {
    e.gyr[static_cast<std::size_t>(a)] = {0.1 * a, 0.01, 0.002, 1e-4};
    e.acc[static_cast<std::size_t>(a)] = {0.02, 1.01, 1e-4};
  }
  e.mag.noise = 0.3;
  return e;
}

std::vector<Eigen::Vector3d> Readings(SensorErrorModel& m, int n, bool readMag) {
  std::vector<Eigen::Vector3d> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(m.Gyro(Eigen::Vector3d::Zero()));
    out.push_back(m.Accel(Eigen::Vector3d(0, 0, 1)));
    // The reading is dropped on purpose: the lists with and without it stay comparable, and only
    // its effect on the other two sensors could show.
    if (readMag) m.Mag(Eigen::Vector3d(20, 0, 45));
  }
  return out;
}

TEST(SensorErrors, ASeedGivesTheSameReadingsAndEachSensorHasItsOwnStream) {
  SensorErrorModel a(Noisy(), 100, 42), b(Noisy(), 100, 42), c(Noisy(), 100, 43),
      d(Noisy(), 100, 42);
  const auto ra = Readings(a, 500, false);
  EXPECT_EQ(ra, Readings(b, 500, false));
  EXPECT_NE(ra, Readings(c, 500, false));
  // Reading the magnetometer in between leaves the gyroscope and accelerometer as they were.
  EXPECT_EQ(ra, Readings(d, 500, true));
}

TEST(SensorErrors, DeterministicErrorsAreExact) {
  SensorErrors e;
  e.gyr[1].bias = 0.25;
  e.acc[0] = {0.03, 1.02, 0};
  e.acc[2] = {-0.01, 0.98, 0};
  Eigen::Matrix3d soft;
  soft << 1.1, 0.05, 0, 0.05, 0.9, 0, 0, 0, 1.0;
  e.mag = {{5, -6, 7}, soft, 50, 0};
  SensorErrorModel m(e, 100, 1);
  EXPECT_TRUE(m.Gyro(Eigen::Vector3d(1, 2, 3)).isApprox(Eigen::Vector3d(1, 2.25, 3)));
  // Scale first, then bias: 1 * 1.02 + 0.03 = 1.05 and 1 * 0.98 - 0.01 = 0.97.
  EXPECT_TRUE(m.Accel(Eigen::Vector3d(1, 0, 1)).isApprox(Eigen::Vector3d(1.05, 0, 0.97)));
  // The field is scaled to 50 uT before the soft iron acts.
  const Eigen::Vector3d h(0, 0, 10);
  EXPECT_TRUE(m.Mag(h).isApprox(soft * Eigen::Vector3d(0, 0, 50) + Eigen::Vector3d(5, -6, 7)));
}

TEST(SensorErrors, WhiteNoiseHasTheDensitySet) {
  SensorErrors e;
  e.acc[0].noiseDensity = 2e-4;  // g/sqrt(Hz) at 400 Hz: 4 mg per sample
  SensorErrorModel m(e, 400, 9);
  double sq = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) sq += std::pow(m.Accel(Eigen::Vector3d::Zero())[0], 2);
  // Over 200000 samples the RMS itself scatters by about 0.16 %, so the 1 % allowed leaves ample
  // room.
  EXPECT_NEAR(std::sqrt(sq / n), 4e-3, 4e-3 * 0.01);
}

}  // namespace
}  // namespace kq::analysis
