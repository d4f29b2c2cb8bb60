/*
 * Checks the fit that turns magnetometer readings into a hard iron offset, a soft iron matrix and
 * a radius. A known distortion is given to a simulated tumble, FitEllipsoid sees just the
 * readings, and the result is held against the calibration that distortion calls for. Further
 * tests narrow the range of orientations or feed in readings that fix no ellipsoid, to pin down
 * coverage, verdict and the kind of error.
 */
#include "analysis/ellipsoidfit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>

#include "recordings.h"

namespace kq::analysis {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

struct MagCase {
  const char* name;
  Vector3d hardIron;
  Matrix3d softIron;  // distortion A of m = A h + b
  double field, noise, step;
};

// The first three arguments are the diagonal; d, e and f are the entries 12, 13 and 23, each
// mirrored below the diagonal.
Matrix3d Sym(double a, double b, double c, double d, double e, double f) {
  Matrix3d m;
  m << a, d, e, d, b, f, e, f, c;
  return m;
}

const MagCase kCases[] = {
    {"offset only", {25, -12, 40}, Matrix3d::Identity(), 50, 0.2, 0.15},
    {"scaled axes", {-8, 30, 5}, Sym(1.15, 0.9, 1.05, 0, 0, 0), 48, 0.2, 0.15},
    {"full soft iron", {12, 18, -35}, Sym(1.1, 0.95, 1.02, 0.06, -0.04, 0.08), 55, 0.3, 0.15},
    // A rotation on top of the symmetric part: only the symmetric part can be found.
    {"rotated soft iron",
     {-40, 5, 22},
     Sym(1.2, 0.85, 1.0, 0.1, 0.0, -0.05) *
         Eigen::AngleAxisd(0.3, Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
     45,
     0.25,
     0.15},
};

TEST(EllipsoidFit, RecoversHardAndSoftIronWithinHalfAPercent) {
  testing::PrintRecoveryHeader();
  for (const MagCase& c : kCases) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      SensorErrors e;
      e.mag = {c.hardIron, c.softIron, c.field, c.noise};
      const auto data = testing::Tumble(e, 1000, seed, 180, c.step);
      const auto fit = FitEllipsoid(data.samples);
      ASSERT_TRUE(fit.ok()) << fit.error().message;
      // The table holds the distortion, while the fit returns its correction, so the truth has to
      // be converted first. In the rotated case the rotation acts on the field before the
      // symmetric part does; it maps the sphere of field directions onto itself and leaves no
      // trace in the ellipsoid.
      const EllipsoidTruth truth = TrueCalibration(c.softIron, c.field);
      // Errors are taken relative to the norm of the whole vector or matrix, because single
      // entries can be 0. For "offset only" the norm is about 48.7 uT, so half a percent allows
      // about 0.24 uT.
      const double offsetErr = (fit->hardIron - c.hardIron).norm() / c.hardIron.norm();
      const double softErr = (fit->softIron - truth.softIron).norm() / truth.softIron.norm();
      const double radiusErr = std::abs(fit->radius - truth.radius) / truth.radius;
      EXPECT_LT(offsetErr, 0.005);
      EXPECT_LT(softErr, 0.005);
      EXPECT_LT(radiusErr, 0.005);
      // Doubling both matrix and radius would describe the same ellipsoid; a determinant of 1
      // settles which part of the scale belongs to the radius.
      EXPECT_NEAR(fit->softIron.determinant(), 1.0, 1e-9);
      EXPECT_TRUE(fit->softIron.isApprox(fit->softIron.transpose(), 1e-12));
      EXPECT_LT(fit->residualAfter, 0.01);
      EXPECT_GT(fit->coverage, 0.9);
      EXPECT_EQ(fit->verdict, MagVerdict::kGood);
      const char* axes[] = {"hard iron x (uT)", "hard iron y (uT)", "hard iron z (uT)"};
      for (int i = 0; i < 3; ++i) {
        testing::PrintRecoveryRow(c.name, seed, axes[i], c.hardIron[i], fit->hardIron[i],
                                  c.hardIron.norm());
      }
      const char* entries[] = {"soft iron W11", "soft iron W22", "soft iron W33",
                               "soft iron W12", "soft iron W13", "soft iron W23"};
      // Row and column of each printed entry. The upper triangle is enough, as the matrix has just
      // been checked to be symmetric.
      const int rc[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
      for (int i = 0; i < 6; ++i) {
        testing::PrintRecoveryRow(c.name, seed, entries[i], truth.softIron(rc[i][0], rc[i][1]),
                                  fit->softIron(rc[i][0], rc[i][1]), truth.softIron.norm());
      }
      testing::PrintRecoveryRow(c.name, seed, "radius (uT)", truth.radius, fit->radius);
    }
  }
}

TEST(EllipsoidFit, ResidualBeforeShowsTheDistortionAfterShowsTheNoise) {
  SensorErrors e;
  e.mag = {{30, 0, 0}, Matrix3d::Identity(), 50, 0.5};
  const auto fit = FitEllipsoid(testing::Tumble(e, 1000, 7).samples);
  ASSERT_TRUE(fit.ok());
  EXPECT_GT(fit->residualBefore, 0.2);  // |m| swings between 20 and 80 uT
  // Radial noise of 0.5 uT on a 50 uT field: 1 %.
  EXPECT_NEAR(fit->residualAfter, 0.01, 0.002);
  // The refined fit may not be worse than the algebraic one; the small margin lets the two be
  // equal.
  EXPECT_LE(fit->residualAfter, fit->residualAlgebraic + 1e-12);
}

TEST(EllipsoidFit, CoverageAndVerdictFollowHowFarTheModuleWasTurned) {
  SensorErrors e;
  e.mag = {{10, -5, 20}, Sym(1.1, 0.9, 1.0, 0.05, 0, 0), 50, 0.2};
  struct Row {
    double capDeg;
    double minCoverage, maxCoverage;
    MagVerdict verdict;
  };
  // A cap of half-angle c covers (1 - cos c) / 2 of the sphere: 0.25 for 60 degrees, 0.59 for 100
  // and 1 for 180, which lies within each row's limits.
  for (const Row& r :
       {Row{180, 0.95, 1.0, MagVerdict::kGood}, Row{100, 0.5, 0.7, MagVerdict::kUsable},
        Row{60, 0.2, 0.3, MagVerdict::kPoor}}) {
    SCOPED_TRACE(r.capDeg);
    const auto fit = FitEllipsoid(testing::Tumble(e, 1500, 3, r.capDeg).samples);
    ASSERT_TRUE(fit.ok()) << fit.error().message;
    EXPECT_GE(fit->coverage, r.minCoverage);
    EXPECT_LE(fit->coverage, r.maxCoverage);
    EXPECT_EQ(fit->verdict, r.verdict);
  }
}

TEST(EllipsoidFit, SphereCoverageCountsEqualAreaRegions) {
  EXPECT_EQ(SphereCoverage({}), 0.0);
  // The first two vectors share a direction and so a region, and the zero vector has no direction
  // to count. One region of a hundred gives 0.01.
  const std::vector<Vector3d> one = {{0, 0, 1}, {0, 0, 2}, {0, 0, 0}};
  EXPECT_DOUBLE_EQ(SphereCoverage(one), 0.01);
}

TEST(EllipsoidFit, RefusesWhatDoesNotDetermineAnEllipsoid) {
  SensorErrors e;
  e.mag = {{10, -5, 20}, Matrix3d::Identity(), 50, 0.2};
  const auto full = testing::Tumble(e, 1000, 5).samples;

  // Turned about the vertical only: the readings lie on a circle.
  std::vector<Vector3d> ring;
  for (int i = 0; i < 500; ++i) {
    // 500 steps of 0.0126 rad make just over one full turn. With z fixed at 20 the points lie in
    // one plane, and many ellipsoids pass through such a circle.
    const double a = i * 0.0126;
    ring.push_back(Vector3d(10 + 50 * std::cos(a), -5 + 50 * std::sin(a), 20));
  }
  std::vector<Vector3d> withNan = full;
  withNan[10].y() = std::numeric_limits<double>::quiet_NaN();
  // Plenty of readings, so it is their lack of spread that gets them refused and not their number.
  const std::vector<Vector3d> same(200, Vector3d(1, 2, 3));

  struct Row {
    const char* name;
    std::vector<Vector3d> samples;
    ErrorKind kind;
  };
  // Each row pins the kind of error, not just the failure. The cap of 30 degrees covers about 7 %
  // of the sphere and is refused, whereas the 60 degree cap tested above still gives a fit with a
  // poor verdict.
  const Row rows[] = {
      {"empty", {}, ErrorKind::kTooFewSamples},
      {"29 samples", std::vector<Vector3d>(full.begin(), full.begin() + 29),
       ErrorKind::kTooFewSamples},
      {"ring", ring, ErrorKind::kDegenerate},
      {"one point", same, ErrorKind::kDegenerate},
      {"not a number", withNan, ErrorKind::kDegenerate},
      {"small cap", testing::Tumble(e, 1000, 5, 30).samples, ErrorKind::kTooLittleCoverage},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto fit = FitEllipsoid(r.samples);
    // Ends the test here if a fit was returned, since the lines below read its error.
    ASSERT_FALSE(fit.ok());
    EXPECT_EQ(fit.error().kind, r.kind) << fit.error().message;
    EXPECT_FALSE(fit.error().message.empty());
  }
}

}  // namespace
}  // namespace kq::analysis
