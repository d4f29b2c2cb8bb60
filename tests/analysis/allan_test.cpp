/*
 * Checks the noise figures read from an Allan deviation curve against simulated recordings whose
 * noise is known beforehand. Noise settings for each sensor axis go into a simulated still
 * recording, one axis at a time goes through OverlappingAllan, and ReadNoiseFigures turns the
 * curve into the figures that are compared with the settings. The seeds are fixed, so the
 * tolerances are met by particular recordings and have to be looked at again if the simulation
 * changes. Unit conversions and refused input are tested on hand-made values instead.
 */
#include "analysis/allan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "recordings.h"

namespace kq::analysis {
namespace {

// One axis per case; a figure of 0 is not set and not checked.
struct NoiseCase {
  const char* name;
  GyroAxisErrors gyro;
};

const NoiseCase kGyroCases[3] = {
    {"white + flicker", {0.5, 0.003, 0.002, 0}},
    {"white + walk", {-0.2, 0.005, 0, 3e-3}},
    {"all three", {0.0, 0.004, 0.003, 2e-5}},
};

constexpr double kRate = 100;
constexpr double kSeconds = 2 * 3600;

TEST(Allan, NoiseFiguresWithinTenPercentOfTheSimulated) {
  testing::PrintRecoveryHeader();
  for (uint64_t seed : {11u, 12u, 13u}) {
    SensorErrors e;
    // The three cases sit on the three axes of one recording, so a seed needs one simulation and
    // noise leaking between axes would show up as a wrong figure.
    for (int a = 0; a < 3; ++a) e.gyr[static_cast<std::size_t>(a)] = kGyroCases[a].gyro;
    e.acc[2].noiseDensity = 1e-4;
    const auto rec = testing::Still(e, kRate, kSeconds, seed);
    for (int a = 0; a < 3; ++a) {
      const NoiseCase& c = kGyroCases[a];
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      const auto curve = OverlappingAllan(rec.gyr.Axis(a), kRate);
      ASSERT_TRUE(curve.ok());
      const NoiseFigures f = ReadNoiseFigures(*curve);
      EXPECT_NEAR(f.whiteDensity, c.gyro.noiseDensity, 0.1 * c.gyro.noiseDensity);
      testing::PrintRecoveryRow(c.name, seed, "white (deg/s/rtHz)", c.gyro.noiseDensity,
                                f.whiteDensity);
      if (c.gyro.biasInstability > 0) {
        EXPECT_FALSE(f.biasUpperBound);
        EXPECT_NEAR(f.biasInstability, c.gyro.biasInstability, 0.1 * c.gyro.biasInstability);
        testing::PrintRecoveryRow(c.name, seed, "bias instab. (deg/s)", c.gyro.biasInstability,
                                  f.biasInstability);
      }
      // The walk is checked where no flicker is simulated: "white + walk" qualifies with 3e-3,
      // while "all three" has a walk of 2e-5 beside a flicker of 0.003 and is left out.
      if (c.gyro.rateRandomWalk > 0 && c.gyro.biasInstability == 0) {
        EXPECT_NEAR(f.randomWalk, c.gyro.rateRandomWalk, 0.1 * c.gyro.rateRandomWalk);
        testing::PrintRecoveryRow(c.name, seed, "walk (deg/s/rts)", c.gyro.rateRandomWalk,
                                  f.randomWalk);
      }
    }
    const auto acc = OverlappingAllan(rec.acc.Axis(2), kRate);
    ASSERT_TRUE(acc.ok());
    const NoiseFigures fa = ReadNoiseFigures(*acc);
    EXPECT_NEAR(fa.whiteDensity, 1e-4, 1e-5);
    testing::PrintRecoveryRow("accel white", seed, "white (g/rtHz)", 1e-4, fa.whiteDensity);
  }
}

TEST(Allan, TheCurveOfWhiteNoiseFallsAsTheRootOfTau) {
  SensorErrors e;
  e.gyr[0].noiseDensity = 0.01;
  const auto rec = testing::Still(e, 200, 600, 4);
  const auto curve = OverlappingAllan(rec.gyr.Axis(0), 200, 5);
  ASSERT_TRUE(curve.ok());
  ASSERT_GT(curve->points.size(), 20u);
  EXPECT_DOUBLE_EQ(curve->points.front().tau, 1.0 / 200);
  // A quarter of the 600 s recording limits the averaging time to 150 s; the 1e-9 absorbs
  // rounding.
  EXPECT_LE(curve->points.back().tau, 600.0 / 4 + 1e-9);
  for (const AllanPoint& p : curve->points) {
    if (p.tau > 10) continue;  // where enough averages stand behind the point
    // At tau = 4 s the root law gives 0.01 / 2 = 0.005, and the 6 % band accepts 0.0047 to 0.0053.
    EXPECT_NEAR(p.deviation, 0.01 / std::sqrt(p.tau), 0.06 * 0.01 / std::sqrt(p.tau)) << p.tau;
  }
  // Averaging times are distinct and increasing.
  for (std::size_t i = 1; i < curve->points.size(); ++i) {
    EXPECT_GT(curve->points[i].tau, curve->points[i - 1].tau);
  }
}

TEST(Allan, ARecordingTooShortForTheFloorGivesAnUpperBound) {
  SensorErrors e;
  e.gyr[0].noiseDensity = 0.01;
  e.gyr[1] = {0, 0.003, 0.002, 0};
  const auto rec = testing::Still(e, 100, 3600, 6);
  const NoiseFigures white = ReadNoiseFigures(*OverlappingAllan(rec.gyr.Axis(0), 100));
  const NoiseFigures flicker = ReadNoiseFigures(*OverlappingAllan(rec.gyr.Axis(1), 100));
  // The curve of pure white noise keeps falling with tau and has no floor, so its lowest value can
  // only bound the bias instability from above.
  EXPECT_TRUE(white.biasUpperBound);
  EXPECT_NEAR(white.biasTau, 360, 360 * 0.25);  // a tenth of the recording
  EXPECT_FALSE(flicker.biasUpperBound);
}

TEST(Allan, UnitsUsersQuoteAndTheSiNoiseFile) {
  NoiseFigures g;
  g.whiteDensity = 0.005;     // deg/s/sqrt(Hz)
  g.biasInstability = 0.001;  // deg/s
  g.randomWalk = 1e-5;        // deg/s/sqrt(s)
  const GyroNoiseUnits u = GyroUnits(g);
  // An hour has 3600 s and its root is 60: 0.005 * 60 = 0.3, 0.001 * 3600 = 3.6, and the walk
  // takes both factors, 1e-5 * 3600 * 60 = 2.16.
  EXPECT_DOUBLE_EQ(u.arwDegPerSqrtHour, 0.3);
  EXPECT_DOUBLE_EQ(u.biasDegPerHour, 3.6);
  EXPECT_DOUBLE_EQ(u.rrwDegPerHourSqrtHour, 2.16);
  NoiseFigures a;
  a.whiteDensity = 1e-4;  // g/sqrt(Hz)
  a.randomWalk = 2e-6;
  const NoiseFigures gyros[] = {g, g, g}, accs[] = {a, a, a};
  const ImuNoiseSi si = ToImuNoiseSi(gyros, accs, 200);
  EXPECT_NEAR(si.gyroNoiseDensity, 0.005 * M_PI / 180, 1e-15);
  EXPECT_NEAR(si.gyroRandomWalk, 1e-5 * M_PI / 180, 1e-18);
  EXPECT_NEAR(si.accelNoiseDensity, 1e-4 * 9.80665, 1e-15);
  EXPECT_NEAR(si.accelRandomWalk, 2e-6 * 9.80665, 1e-18);
  EXPECT_NEAR(AccelUnits(a).vrwMetresPerSecondSqrtHour, 1e-4 * 9.80665 * 60, 1e-12);
}

TEST(Allan, RefusesTooFewSamplesAndABadRate) {
  const std::vector<double> few(15, 1.0), enough(16, 1.0);
  EXPECT_EQ(OverlappingAllan(few, 100).error().kind, ErrorKind::kTooFewSamples);
  // Sixteen samples are accepted where fifteen are not, and a constant series is no error.
  EXPECT_TRUE(OverlappingAllan(enough, 100).ok());
  EXPECT_EQ(OverlappingAllan(enough, 0).error().kind, ErrorKind::kBadInput);
  std::vector<double> nan(100, 0.0);
  nan[3] = std::nan("");
  EXPECT_EQ(OverlappingAllan(nan, 100).error().kind, ErrorKind::kDegenerate);
}

}  // namespace
}  // namespace kq::analysis
