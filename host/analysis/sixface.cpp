/*
 * Calibrates an accelerometer's bias and scale per axis from the spans where it lay still.
 * CalibrateSixFace cuts the recording into windows, joins steady ones into rests and lets FaceOf
 * assign each rest to a face. Axes with rests on both faces get a start value from the two means,
 * which Solve then refines so that every corrected rest has length 1. The residuals are computed
 * last, from the refined values. An axis seen from fewer than two faces stays unsolved and is kept
 * out of the fit.
 */
#include "analysis/sixface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace kq::analysis {

namespace {

using Eigen::Vector3d;
constexpr int kMaxIterations = 30;

// scatter is the RMS distance from the mean over all three axes together, in the readings' unit.
struct Window {
  Vector3d mean;
  double scatter;
};

Window Measure(std::span<const Vector3d> acc, std::size_t first, std::size_t count) {
  Vector3d sum = Vector3d::Zero();
  for (std::size_t i = first; i < first + count; ++i) sum += acc[i];
  const Vector3d mean = sum / static_cast<double>(count);
  double var = 0;
  for (std::size_t i = first; i < first + count; ++i) var += (acc[i] - mean).squaredNorm();
  return {mean, std::sqrt(var / static_cast<double>(count))};
}

// Returns axis * 2, plus 1 for the negative side, or -1 when the mean is too far from every axis.
// With a cosine of 0.9, (0.02, -0.99, 0.05) has its largest part on axis 1 and gives 3, which is
// -y. The order must match kNames in FaceName.
int FaceOf(const Vector3d& mean, double cosine) {
  Eigen::Index axis = 0;
  mean.cwiseAbs().maxCoeff(&axis);
  const double n = mean.norm();
  if (!(n > 0) || std::abs(mean[axis]) < cosine * n) return -1;
  return static_cast<int>(axis) * 2 + (mean[axis] > 0 ? 0 : 1);
}

// Gauss-Newton on |(m - b) / s| - 1 over the solved axes' bias and scale.
int Solve(const std::vector<RestSpan>& rests, const std::array<bool, 3>& solved, Vector3d& bias,
          Vector3d& scale) {
  // Only solved axes enter the system; an unsolved one would add columns of zeros and make jtj
  // singular.
  std::vector<int> unknown;  // index into (b0, b1, b2, s0, s1, s2)
  for (int a = 0; a < 3; ++a) {
    if (solved[static_cast<std::size_t>(a)]) {
      unknown.push_back(a);
      unknown.push_back(a + 3);
    }
  }
  const auto k = static_cast<Eigen::Index>(unknown.size());
  int it = 0;
  for (; it < kMaxIterations; ++it) {
    Eigen::MatrixXd jtj = Eigen::MatrixXd::Zero(k, k);
    Eigen::VectorXd jtr = Eigen::VectorXd::Zero(k);
    for (const RestSpan& r : rests) {
      if (r.face < 0 || !solved[static_cast<std::size_t>(r.face / 2)]) continue;
      Vector3d c = (r.mean - bias).cwiseQuotient(scale);
      for (int a = 0; a < 3; ++a) {
        // Without a fitted bias and scale this component would distort the length, so it is left
        // out here and again in the residuals.
        if (!solved[static_cast<std::size_t>(a)]) c[a] = 0;
      }
      const double n = c.norm();
      if (!(n > 0)) continue;
      Eigen::VectorXd j(k);
      for (Eigen::Index u = 0; u < k; ++u) {
        const int p = unknown[static_cast<std::size_t>(u)];
        const int a = p % 3;
        // d|c|/dc_a = c_a / n; dc_a/db_a = -1/s_a; dc_a/ds_a = -c_a/s_a.
        j[u] = (c[a] / n) * (p < 3 ? -1.0 / scale[a] : -c[a] / scale[a]);
      }
      jtj += j * j.transpose();
      jtr += j * (n - 1.0);
    }
    // The step is taken undamped and without comparing costs, so it relies on the close start from
    // the face means. The caller checks that the result is finite and the scales positive.
    const Eigen::VectorXd delta = jtj.ldlt().solve(-jtr);
    if (!delta.allFinite()) break;
    for (Eigen::Index u = 0; u < k; ++u) {
      const int p = unknown[static_cast<std::size_t>(u)];
      (p < 3 ? bias[p] : scale[p - 3]) += delta[u];
    }
    if (delta.norm() < 1e-13 * (1.0 + scale.norm())) return it + 1;
  }
  return it;
}

}  // namespace

std::string_view FaceName(Face f) {
  static constexpr std::string_view kNames[kFaces] = {"+x", "-x", "+y", "-y", "+z", "-z"};
  return kNames[static_cast<int>(f)];
}

Outcome<SixFaceCalibration> CalibrateSixFace(std::span<const Vector3d> acc, double rateHz,
                                             const SixFaceOptions& o) {
  if (!(rateHz > 0) || !std::isfinite(rateHz)) {
    return Error{ErrorKind::kBadInput, "the sample rate must be a positive number"};
  }
  // A single sample has no scatter and would pass as still whenever the limit is positive, hence
  // at least two.
  const auto window = static_cast<std::size_t>(std::max(2.0, std::round(o.windowSeconds * rateHz)));
  const auto minRest = static_cast<std::size_t>(std::ceil(o.minRestSeconds * rateHz));
  if (acc.size() < std::max(window, minRest)) {
    return Error{ErrorKind::kTooFewSamples,
                 "the accelerometer recording has " + std::to_string(acc.size()) +
                     " samples, a rest alone needs " + std::to_string(std::max(window, minRest))};
  }
  std::vector<double> norms;
  norms.reserve(acc.size());
  for (const Vector3d& a : acc) {
    if (!a.allFinite())
      return Error{ErrorKind::kDegenerate, "an accelerometer sample is not a number"};
    norms.push_back(a.norm());
  }
  // The median length stands for 1 g in whatever unit the readings have, and brief shocks hardly
  // move it. Only norms is reordered; acc keeps its time order.
  std::nth_element(norms.begin(), norms.begin() + static_cast<std::ptrdiff_t>(norms.size() / 2),
                   norms.end());
  const double limit = o.maxScatter * norms[norms.size() / 2];

  SixFaceCalibration cal;
  // Still windows, joined while their means agree within the scatter limit.
  std::size_t spanFirst = 0, spanCount = 0;
  Vector3d lastMean = Vector3d::Zero();
  // Ends the current span: one shorter than minRest is dropped, a longer one is measured again as
  // a whole. Either way the count returns to zero.
  auto close = [&] {
    if (spanCount >= minRest) {
      RestSpan r;
      r.first = spanFirst;
      r.count = spanCount;
      r.mean = Measure(acc, spanFirst, spanCount).mean;
      r.face = FaceOf(r.mean, o.faceCosine);
      cal.rests.push_back(r);
    }
    spanCount = 0;
  };
  // The windows do not overlap, and a remainder shorter than one window is not examined.
  for (std::size_t first = 0; first + window <= acc.size(); first += window) {
    const Window w = Measure(acc, first, window);
    const bool still = w.scatter < limit;
    // Two still windows with different means, as after a quick turn to another face, must not be
    // joined, so the old span is closed and a new one starts here.
    if (still && spanCount > 0 && (w.mean - lastMean).norm() < limit) {
      spanCount += window;
    } else {
      close();
      if (still) {
        spanFirst = first;
        spanCount = window;
      }
    }
    if (still) lastMean = w.mean;
  }
  // A recording that ends at rest still has its last span open.
  close();
  if (cal.rests.empty()) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "no rest found: no span of %g s with readings steadier than %g %% of 1 g",
                  o.minRestSeconds, o.maxScatter * 100);
    return Error{ErrorKind::kNoRest, text};
  }

  for (const RestSpan& r : cal.rests) {
    if (r.face < 0) continue;
    FaceSummary& f = cal.faces[static_cast<std::size_t>(r.face)];
    // Weighted by samples, so a long rest counts for more: 1.00 over 100 samples and 1.03 over 200
    // give 1.02.
    f.mean = (f.mean * static_cast<double>(f.samples) + r.mean * static_cast<double>(r.count)) /
             static_cast<double>(f.samples + r.count);
    f.samples += r.count;
    f.rests += 1;
    f.present = true;
  }
  double scaleSum = 0;
  int solvedAxes = 0;
  for (int a = 0; a < 3; ++a) {
    const FaceSummary& up = cal.faces[static_cast<std::size_t>(2 * a)];
    const FaceSummary& down = cal.faces[static_cast<std::size_t>(2 * a + 1)];
    for (const FaceSummary* f : {&up, &down}) {
      if (!f->present) cal.missing.push_back(static_cast<Face>(f == &up ? 2 * a : 2 * a + 1));
    }
    if (up.present && down.present) {
      cal.axisSolved[static_cast<std::size_t>(a)] = true;
      // The two faces read bias + scale and bias - scale when the axis is upright. Means of 1.03
      // and -0.99 give a bias of 0.02 and a scale of 1.01. Tilt makes this inexact, which Solve
      // corrects.
      cal.bias[a] = (up.mean[a] + down.mean[a]) / 2;
      cal.scale[a] = (up.mean[a] - down.mean[a]) / 2;
      scaleSum += cal.scale[a];
      ++solvedAxes;
    }
  }
  if (solvedAxes == 0) {
    std::string names;
    for (Face f : cal.missing) names += (names.empty() ? "" : " ") + std::string(FaceName(f));
    return Error{ErrorKind::kTooLittleCoverage,
                 "no axis rested on both its faces (missing: " + names + ")"};
  }
  for (int a = 0; a < 3; ++a) {
    // An unsolved axis borrows the mean scale of the solved ones; the division is valid because
    // zero solved axes returned above.
    if (!cal.axisSolved[static_cast<std::size_t>(a)]) cal.scale[a] = scaleSum / solvedAxes;
  }
  cal.iterations = Solve(cal.rests, cal.axisSolved, cal.bias, cal.scale);
  if (!cal.bias.allFinite() || !cal.scale.allFinite() || (cal.scale.array() <= 0).any()) {
    return Error{ErrorKind::kDegenerate, "the accelerometer rests give no consistent calibration"};
  }
  std::array<double, kFaces> sq{};
  for (RestSpan& r : cal.rests) {
    if (r.face < 0) continue;
    if (!cal.axisSolved[static_cast<std::size_t>(r.face / 2)]) {
      // NaN marks a residual that could not be determined, so that it is not mistaken for a
      // perfect 0.
      r.residual = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    Vector3d c = cal.Correct(r.mean);
    for (int a = 0; a < 3; ++a) {
      if (!cal.axisSolved[static_cast<std::size_t>(a)]) c[a] = 0;
    }
    r.residual = c.norm() - 1.0;
    sq[static_cast<std::size_t>(r.face)] += r.residual * r.residual;
  }
  for (int f = 0; f < kFaces; ++f) {
    FaceSummary& s = cal.faces[static_cast<std::size_t>(f)];
    if (!s.present) continue;
    // A present face has at least one rest, so the division is by 1 or more.
    s.residual = cal.axisSolved[static_cast<std::size_t>(f / 2)]
                     ? std::sqrt(sq[static_cast<std::size_t>(f)] / s.rests)
                     : std::numeric_limits<double>::quiet_NaN();
  }
  return cal;
}

}  // namespace kq::analysis
