/*
 * Tests the six-face accelerometer calibration on recordings whose bias and scale are known.
 * SixFace turns a case into readings rounded to counts, CalibrateSixFace gets only those and the
 * rate, and the result is held against the case. The tests cover full sets of faces, a face rested
 * on twice, a face left out, and input that must be refused with the right kind of error.
 */
#include "analysis/sixface.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "recordings.h"

namespace kq::analysis {
namespace {

using Eigen::Vector3d;

// No two neighbours are opposite faces. The turn between rests blends the two directions, and a
// blend of opposites would pass through zero.
const std::vector<int> kAllFaces = {4, 0, 2, 5, 1, 3};

// Bias in g, scale as reading per true g, noise as a density in g/sqrt(Hz); tiltDeg is the largest
// tilt, not the one each face gets.
struct AccelCase {
  const char* name;
  Vector3d bias, scale;
  double noise, tiltDeg, restSeconds;
};

// Later tests pick cases by index, so the order matters. At 100 Hz a density of 1e-4 is 1 mg a
// sample, which 1000 samples of rest average to about 0.03 mg. The noisier case has 3 mg and rests
// 30 s to reach about 0.055 mg.
const AccelCase kCases[] = {
    {"level", {0.03, -0.05, 0.08}, {1.01, 0.985, 1.02}, 1e-4, 0, 10},
    {"tilted faces", {-0.06, 0.04, 0.035}, {0.99, 1.015, 0.975}, 1e-4, 4, 10},
    {"noisier", {0.05, 0.07, -0.04}, {1.03, 0.97, 1.0}, 3e-4, 2, 30},
};

constexpr double kRate = 100;
constexpr double kCountG = 1.0 / 4096;  // one count of a +-8 g range

SensorErrors ErrorsOf(const AccelCase& c) {
  SensorErrors e;
  for (int a = 0; a < 3; ++a) e.acc[static_cast<std::size_t>(a)] = {c.bias[a], c.scale[a], c.noise};
  return e;
}

TEST(SixFace, BiasAndScaleWithinAFifthOfAPercent) {
  testing::PrintRecoveryHeader();
  for (const AccelCase& c : kCases) {
    for (uint64_t seed : {21u, 22u, 23u}) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      const auto data =
          testing::SixFace(ErrorsOf(c), kRate, c.restSeconds, kAllFaces, c.tiltDeg, seed, kCountG);
      const auto cal = CalibrateSixFace(data.samples, kRate);
      ASSERT_TRUE(cal.ok()) << cal.error().message;
      EXPECT_TRUE(cal->missing.empty());
      // One rest a face: the turns in between must not be taken for rests, nor a rest be split.
      EXPECT_EQ(cal->rests.size(), 6u);
      for (int a = 0; a < 3; ++a) {
        const char* axis[] = {"x", "y", "z"};
        // The tolerance is relative to the bias, so the smallest one is the hardest: 0.2 % of 0.03
        // g is 0.06 mg, a quarter of a count. Only the mean over a whole rest gets that close.
        EXPECT_NEAR(cal->bias[a], c.bias[a], 0.002 * std::abs(c.bias[a])) << axis[a];
        EXPECT_NEAR(cal->scale[a], c.scale[a], 0.002 * c.scale[a]) << axis[a];
        const std::string bias = std::string("bias ") + axis[a] + " (g)";
        const std::string scale = std::string("scale ") + axis[a];
        testing::PrintRecoveryRow(c.name, seed, bias.c_str(), c.bias[a], cal->bias[a]);
        testing::PrintRecoveryRow(c.name, seed, scale.c_str(), c.scale[a], cal->scale[a]);
      }
      for (const FaceSummary& f : cal->faces) {
        EXPECT_TRUE(f.present);
        // Six rests for six unknowns, a bias and a scale for each axis, leave nothing over to
        // disagree.
        EXPECT_LT(std::abs(f.residual), 1e-6);  // one rest per face: the fit is exact
      }
    }
  }
}

TEST(SixFace, ASecondRestOnAFaceChecksTheFit) {
  const AccelCase& c = kCases[1];
  std::vector<int> faces = kAllFaces;
  faces.push_back(4);  // +z again, tilted otherwise
  const auto data = testing::SixFace(ErrorsOf(c), kRate, 10, faces, c.tiltDeg, 5, kCountG);
  const auto cal = CalibrateSixFace(data.samples, kRate);
  ASSERT_TRUE(cal.ok()) << cal.error().message;
  const FaceSummary& up = cal->faces[static_cast<int>(Face::kPlusZ)];
  EXPECT_EQ(up.rests, 2);
  // Seven rests for six unknowns can no longer all be met, so a residual of practically zero would
  // mean that the second rest was not used.
  EXPECT_GT(std::abs(up.residual), 1e-7);
  EXPECT_LT(std::abs(up.residual), 1e-3);  // noise and rounding, well under a milli-g
}

TEST(SixFace, MissingFacesAreListedAndTheirAxisLeftUnsolved) {
  const AccelCase& c = kCases[0];
  const auto data = testing::SixFace(ErrorsOf(c), kRate, 10, {4, 0, 2, 1, 3}, 0, 8, kCountG);
  const auto cal = CalibrateSixFace(data.samples, kRate);
  // A missing face does not fail the calibration; only the axis without its pair goes unsolved.
  ASSERT_TRUE(cal.ok()) << cal.error().message;
  ASSERT_EQ(cal->missing.size(), 1u);
  EXPECT_EQ(cal->missing[0], Face::kMinusZ);
  EXPECT_EQ(FaceName(cal->missing[0]), "-z");
  EXPECT_TRUE(cal->axisSolved[0]);
  EXPECT_TRUE(cal->axisSolved[1]);
  EXPECT_FALSE(cal->axisSolved[2]);
  EXPECT_NEAR(cal->bias[0], c.bias[0], 0.002 * std::abs(c.bias[0]));
  EXPECT_NEAR(cal->scale[1], c.scale[1], 0.002 * c.scale[1]);
}

TEST(SixFace, RefusesRecordingsWithoutRestsOrPairs) {
  const AccelCase& c = kCases[0];
  std::vector<Vector3d> moving;
  for (int i = 0; i < 3000; ++i) {
    const double t = i / kRate;
    // x and y are a quarter period apart, so one is moving fastest while the other turns back, and
    // no stretch looks still.
    moving.push_back(Vector3d(std::sin(t), std::cos(t) * 0.5, 1.0));
  }
  // Three good rests, but only on the plus sides: no axis has the opposite face that separates
  // bias from scale.
  const auto oneOfEach = testing::SixFace(ErrorsOf(c), kRate, 10, {0, 2, 4}, 0, 3, kCountG);
  struct Row {
    const char* name;
    std::vector<Vector3d> samples;
    double rate;
    ErrorKind kind;
  };
  // The short recording is perfectly still, so its length alone is what refuses it. The moving
  // samples serve twice: with a rate of 0 the bad rate must be reported, not the lack of a rest.
  const Row rows[] = {
      {"short", std::vector<Vector3d>(100, Vector3d(0, 0, 1)), kRate, ErrorKind::kTooFewSamples},
      {"moving", moving, kRate, ErrorKind::kNoRest},
      {"no pair", oneOfEach.samples, kRate, ErrorKind::kTooLittleCoverage},
      {"no rate", moving, 0, ErrorKind::kBadInput},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto cal = CalibrateSixFace(r.samples, r.rate);
    ASSERT_FALSE(cal.ok());
    EXPECT_EQ(cal.error().kind, r.kind) << cal.error().message;
  }
  EXPECT_EQ(CalibrateSixFace(moving, kRate).error().message,
            "no rest found: no span of 2 s with readings steadier than 1 % of 1 g");
}

}  // namespace
}  // namespace kq::analysis
