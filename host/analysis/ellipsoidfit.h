// Magnetometer calibration: the ellipsoid the readings lie on, and the map back to a sphere.
//
// A magnetometer turned in a constant field reads m = A h + b: the hard-iron offset b and a
// soft-iron distortion A of the true field h. The readings lie on an ellipsoid; the fit finds
//   h' = W (m - b),  |h'| = R,
// with W the symmetric positive definite matrix that maps the ellipsoid onto a sphere and
// det W = 1, so the radius R is the geometric mean of the ellipsoid's semi-axes. (Only the
// symmetric part of A shows in the readings: a rotation on top of it is invisible.)
//
// Steps: a least-squares fit of the quadric constrained to be an ellipsoid (the constraint
// 4ac - b^2 > 0 generalised to three dimensions, solved as a generalised eigenproblem), then
// a Gauss-Newton refinement of b and W / R on the radial residual |W (m - b)| / R - 1.
// Residual RMS before: the spread of |m| about its mean, as a share of that mean (what the
// uncalibrated readings show); after: RMS of the refined residual, as a share of R.
// Coverage: the share of 100 equal-area regions of the sphere (10 bands of equal height in
// z times 10 sectors of longitude) holding at least one corrected direction.
#ifndef KQ_ANALYSIS_ELLIPSOIDFIT_H
#define KQ_ANALYSIS_ELLIPSOIDFIT_H

#include <Eigen/Dense>
#include <span>
#include <string_view>

#include "analysis/outcome.h"

namespace kq::analysis {

enum class MagVerdict { kGood, kUsable, kPoor };
std::string_view MagVerdictName(MagVerdict v);  // "good", "usable", "poor"

// Thresholds of the verdict; a report prints them beside it.
struct MagThresholds {
  std::size_t minSamples = 30;  // fewer: no fit
  double minCoverage = 0.15;    // below: no fit (an ellipsoid from a small cap is a guess)
  double goodCoverage = 0.70;
  double goodResidual = 0.01;  // share of the field
  double usableCoverage = 0.40;
  double usableResidual = 0.03;
};

struct EllipsoidFit {
  Eigen::Vector3d hardIron = Eigen::Vector3d::Zero();
  Eigen::Matrix3d softIron = Eigen::Matrix3d::Identity();  // W: symmetric, det 1
  double radius = 0;                                       // R, unit of the readings
  double residualBefore = 0;                               // share of the field
  double residualAlgebraic = 0;                            // after the first step
  double residualAfter = 0;
  double coverage = 0;  // share of regions, 0..1
  int iterations = 0;   // of the refinement
  std::size_t samples = 0;
  MagVerdict verdict = MagVerdict::kPoor;

  Eigen::Vector3d Correct(const Eigen::Vector3d& m) const { return softIron * (m - hardIron); }
};

inline constexpr int kCoverageBands = 10;
inline constexpr int kCoverageSectors = 10;

// Share of the equal-area regions holding at least one of the directions (any length > 0).
double SphereCoverage(std::span<const Eigen::Vector3d> directions);

Outcome<EllipsoidFit> FitEllipsoid(std::span<const Eigen::Vector3d> samples,
                                   const MagThresholds& thresholds = {});

// The calibration that undoes m = A h + b with |h| = field: what a fit should find.
struct EllipsoidTruth {
  Eigen::Matrix3d softIron;
  double radius;
};
EllipsoidTruth TrueCalibration(const Eigen::Matrix3d& softIronDistortion, double field);

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_ELLIPSOIDFIT_H
