/*
 * Fits an ellipsoid to magnetometer readings and grades the result. FitEllipsoid rejects too few,
 * non-finite or flat samples, then shifts and scales the rest so that both fitting steps work near
 * unit size. AlgebraicEllipsoid gives a direct solution, Refine improves that centre and matrix in
 * place, and only then are they converted back to the readings' units. Coverage and verdict come
 * last, because they need the corrected directions and the final residual. TrueCalibration stands
 * apart: it computes the expected answer from a known distortion.
 */
#include "analysis/ellipsoidfit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace kq::analysis {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Matrix6d = Eigen::Matrix<double, 6, 6>;
using Vector6d = Eigen::Matrix<double, 6, 1>;
using Matrix9d = Eigen::Matrix<double, 9, 9>;
using Vector9d = Eigen::Matrix<double, 9, 1>;

// The readings' spread along their flattest direction, as a share of the widest: below
// this they lie near a plane or a line, and the ellipsoid across it is a guess.
constexpr double kMinFlatness = 1e-3;
constexpr int kMaxIterations = 50;

// The symmetric square root of a positive definite matrix.
Matrix3d SymmetricSqrt(const Matrix3d& q) {
  // A negative eigenvalue would put NaN in the result, so q has to pass PositiveDefinite first, as
  // the shape from AlgebraicEllipsoid does.
  Eigen::SelfAdjointEigenSolver<Matrix3d> es(q);
  return es.eigenvectors() * es.eigenvalues().cwiseSqrt().asDiagonal() *
         es.eigenvectors().transpose();
}

bool PositiveDefinite(const Matrix3d& q) {
  // The solver reads one triangle only, so q must already be symmetric. A singular matrix fails
  // too.
  Eigen::SelfAdjointEigenSolver<Matrix3d> es(q);
  return es.info() == Eigen::Success && es.eigenvalues().minCoeff() > 0;
}

// L (= W / R) from its six free entries and back.
Matrix3d FromSix(const Vector6d& p) {
  // The order is xx, yy, zz, yz, xz, xy. ToSix and the derivatives j[3] to j[8] in Refine depend
  // on the same order.
  Matrix3d l;
  l << p[0], p[5], p[4], p[5], p[1], p[3], p[4], p[3], p[2];
  return l;
}
Vector6d ToSix(const Matrix3d& l) {
  Vector6d p;
  p << l(0, 0), l(1, 1), l(2, 2), l(1, 2), l(0, 2), l(0, 1);
  return p;
}

// RMS of |L (x - c)| - 1 over the normalised samples.
double RadialRms(std::span<const Vector3d> x, const Vector3d& c, const Matrix3d& l) {
  double sum = 0;
  for (const Vector3d& xi : x) {
    const double r = (l * (xi - c)).norm() - 1.0;
    sum += r * r;
  }
  return std::sqrt(sum / static_cast<double>(x.size()));
}

struct Quadric {
  Vector3d centre;
  Matrix3d shape;  // (x - centre)^T shape (x - centre) = 1
};

// Least squares of a x^2 + b y^2 + c z^2 + 2f yz + 2g xz + 2h xy + 2p x + 2q y + 2r z + d = 0
// under 4J - I^2 = 1 (I = a + b + c, J = ab + bc + ca - f^2 - g^2 - h^2), which holds only
// for ellipsoids. Samples already centred and scaled to about unit size.
std::optional<Quadric> AlgebraicEllipsoid(std::span<const Vector3d> x) {
  Eigen::Matrix<double, 10, 10> s = Eigen::Matrix<double, 10, 10>::Zero();
  for (const Vector3d& p : x) {
    // The factors of 2 make f, g, h the off-diagonal entries of the quadric's matrix and p, q, r
    // its linear term, so nothing is halved when m and lin are read out below.
    Eigen::Matrix<double, 10, 1> d;
    d << p.x() * p.x(), p.y() * p.y(), p.z() * p.z(), 2 * p.y() * p.z(), 2 * p.x() * p.z(),
        2 * p.x() * p.y(), 2 * p.x(), 2 * p.y(), 2 * p.z(), 1.0;
    s.selfadjointView<Eigen::Lower>().rankUpdate(d);
  }
  // rankUpdate fills only the lower triangle, and s12 is cut from the upper one, so the mirroring
  // must come first.
  s = s.selfadjointView<Eigen::Lower>();
  const Matrix6d s11 = s.topLeftCorner<6, 6>();
  const Eigen::Matrix<double, 6, 4> s12 = s.topRightCorner<6, 4>();
  const Eigen::Matrix4d s22 = s.bottomRightCorner<4, 4>();
  Eigen::LDLT<Eigen::Matrix4d> s22f(s22);
  if (s22f.info() != Eigen::Success) return std::nullopt;
  // For a given quadratic part v1 the best linear and constant part is -t v1. Substituting it
  // leaves six unknowns, the ones the constraint applies to.
  const Eigen::Matrix<double, 4, 6> t = s22f.solve(s12.transpose());
  const Matrix6d reduced = s11 - s12 * t;
  Matrix6d c = Matrix6d::Zero();
  // The constraint as a matrix: v1^T c v1 = 4J - I^2. For a sphere with a = b = c = 1 it gives 4 *
  // 3 - 9 = 3, which is positive.
  c.topLeftCorner<3, 3>() << -1, 1, 1, 1, -1, 1, 1, 1, -1;
  c.bottomRightCorner<3, 3>() = -4.0 * Matrix3d::Identity();
  Eigen::EigenSolver<Matrix6d> es(c.inverse() * reduced);
  if (es.info() != Eigen::Success) return std::nullopt;
  // c has one positive and five negative eigenvalues, so a positive definite reduced matrix leaves
  // exactly one positive eigenvalue, and its vector is the constrained minimum.
  int best = -1;
  for (int i = 0; i < 6; ++i) {
    const auto ev = es.eigenvalues()[i];
    if (std::abs(ev.imag()) > 1e-12 * std::abs(ev.real())) continue;
    if (ev.real() > 0 && (best < 0 || ev.real() > es.eigenvalues()[best].real())) best = i;
  }
  if (best < 0) return std::nullopt;
  const Vector6d v1 = es.eigenvectors().col(best).real();
  const Eigen::Vector4d v2 = -t * v1;
  Matrix3d m;
  m << v1[0], v1[5], v1[4], v1[5], v1[1], v1[3], v1[4], v1[3], v1[2];
  const Vector3d lin = v2.head<3>();
  Eigen::LDLT<Matrix3d> mf(m);
  const Vector3d centre = -mf.solve(lin);
  // Completing the square gives (x - centre)^T m (x - centre) = k. An eigenvector's sign and
  // length are arbitrary, but they change m and k by the same factor, which m / k cancels.
  const double k = centre.dot(m * centre) - v2[3];
  if (!(std::abs(k) > 0) || !centre.allFinite()) return std::nullopt;
  const Matrix3d shape = m / k;
  if (!PositiveDefinite(shape)) return std::nullopt;
  return Quadric{centre, shape};
}

// Gauss-Newton (Levenberg-Marquardt damped) on r_i = |L (x_i - c)| - 1 over c and the six
// entries of the symmetric L. Returns the iterations taken.
int Refine(std::span<const Vector3d> x, Vector3d& c, Matrix3d& l) {
  // c and l hold the last accepted step on return, or the start if none was accepted. The cost
  // never rises, but l may lose positive definiteness, which the caller has to check.
  double lambda = 1e-3;
  double cost = RadialRms(x, c, l);
  int it = 0;
  for (; it < kMaxIterations; ++it) {
    Matrix9d jtj = Matrix9d::Zero();
    Vector9d jtr = Vector9d::Zero();
    for (const Vector3d& xi : x) {
      const Vector3d e = xi - c;
      const Vector3d u = l * e;
      const double n = u.norm();
      // A sample exactly at the centre has no radial direction; dividing by n would put NaN in the
      // sums.
      if (!(n > 0)) continue;
      Vector9d j;
      j.head<3>() = -(l * u) / n;
      j[3] = u[0] * e[0] / n;
      j[4] = u[1] * e[1] / n;
      j[5] = u[2] * e[2] / n;
      j[6] = (u[1] * e[2] + u[2] * e[1]) / n;
      j[7] = (u[0] * e[2] + u[2] * e[0]) / n;
      j[8] = (u[0] * e[1] + u[1] * e[0]) / n;
      jtj.selfadjointView<Eigen::Lower>().rankUpdate(j);
      jtr += j * (n - 1.0);
    }
    jtj = jtj.selfadjointView<Eigen::Lower>();
    bool stepped = false;
    // Each rejected try multiplies lambda by 10, which shortens the step; from 1e-3 the eighth try
    // uses 1e4. A NaN cost fails the comparison and counts as rejected.
    for (int tries = 0; tries < 8 && !stepped; ++tries) {
      Matrix9d a = jtj;
      a.diagonal() *= 1.0 + lambda;
      const Vector9d delta = a.ldlt().solve(-jtr);
      if (!delta.allFinite()) return it;
      const Vector3d c2 = c + delta.head<3>();
      const Matrix3d l2 = FromSix(ToSix(l) + delta.tail<6>());
      const double cost2 = RadialRms(x, c2, l2);
      if (cost2 <= cost) {
        const bool converged = cost - cost2 <= 1e-12 * (cost + 1e-300) || delta.norm() < 1e-12;
        c = c2;
        l = l2;
        cost = cost2;
        lambda = std::max(lambda * 0.1, 1e-12);
        stepped = true;
        if (converged) return it + 1;
      } else {
        lambda *= 10.0;
      }
    }
    if (!stepped) return it;
  }
  return it;
}

}  // namespace

std::string_view MagVerdictName(MagVerdict v) {
  switch (v) {
    case MagVerdict::kGood:
      return "good";
    case MagVerdict::kUsable:
      return "usable";
    case MagVerdict::kPoor:
      break;
  }
  return "poor";
}

double SphereCoverage(std::span<const Vector3d> directions) {
  std::array<bool, kCoverageBands * kCoverageSectors> hit{};
  for (const Vector3d& d : directions) {
    const double n = d.norm();
    if (!(n > 0)) continue;
    // The pole (0, 0, 1) has z = 1, which gives band 10, clamped to 9; its longitude 0 + pi gives
    // sector 5, so it marks index 95.
    const double z = std::clamp(d.z() / n, -1.0, 1.0);
    // Bands of equal height in z have equal area (Archimedes), as do equal sectors.
    const int band =
        std::min(kCoverageBands - 1, static_cast<int>((z + 1.0) * 0.5 * kCoverageBands));
    const double lon = std::atan2(d.y(), d.x()) + std::numbers::pi;
    const int sector = std::min(kCoverageSectors - 1,
                                static_cast<int>(lon / (2 * std::numbers::pi) * kCoverageSectors));
    hit[static_cast<std::size_t>(band * kCoverageSectors + sector)] = true;
  }
  return static_cast<double>(std::count(hit.begin(), hit.end(), true)) /
         static_cast<double>(hit.size());
}

Outcome<EllipsoidFit> FitEllipsoid(std::span<const Vector3d> samples, const MagThresholds& th) {
  const std::size_t n = samples.size();
  if (n < th.minSamples) {
    return Error{ErrorKind::kTooFewSamples, "the magnetometer fit needs at least " +
                                                std::to_string(th.minSamples) + " samples, got " +
                                                std::to_string(n)};
  }
  Vector3d mean = Vector3d::Zero();
  for (const Vector3d& m : samples) {
    if (!m.allFinite()) {
      return Error{ErrorKind::kDegenerate, "a magnetometer sample is not a number"};
    }
    mean += m;
  }
  mean /= static_cast<double>(n);
  Matrix3d cov = Matrix3d::Zero();
  double meanNorm = 0;
  for (const Vector3d& m : samples) {
    cov += (m - mean) * (m - mean).transpose();
    meanNorm += m.norm();
  }
  cov /= static_cast<double>(n);
  meanNorm /= static_cast<double>(n);
  // The eigenvalues are variances, so 1e-3 means a ratio of about 0.03 in standard deviation.
  // Deviations of 30, 30 and 0.9 give 0.81 / 900 = 0.0009 and are rejected.
  Eigen::SelfAdjointEigenSolver<Matrix3d> spread(cov);
  const double widest = spread.eigenvalues().maxCoeff();
  if (!(widest > 0) || spread.eigenvalues().minCoeff() < kMinFlatness * widest) {
    return Error{ErrorKind::kDegenerate,
                 "the magnetometer samples lie near a plane or a line: turn the module about "
                 "all three axes"};
  }
  // This is the RMS distance from the mean. The scatter matrix sums fourth powers next to
  // constants, so unscaled readings would make it badly conditioned.
  const double scale = std::sqrt(cov.trace());
  std::vector<Vector3d> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = (samples[i] - mean) / scale;

  const auto quadric = AlgebraicEllipsoid(x);
  if (!quadric) {
    return Error{ErrorKind::kDegenerate, "the magnetometer samples fit no ellipsoid"};
  }
  // In normalised units: L = sqrt(shape) maps the ellipsoid onto the unit sphere.
  Vector3d c = quadric->centre;
  Matrix3d l = SymmetricSqrt(quadric->shape);
  EllipsoidFit fit;
  fit.samples = n;
  // Has to be taken before Refine overwrites c and l.
  fit.residualAlgebraic = RadialRms(x, c, l);
  fit.iterations = Refine(x, c, l);
  // |L (x - c)| is the same for L and -L, so a small residual does not prove l positive definite,
  // and the cube root below relies on it.
  if (!PositiveDefinite(l) || !c.allFinite()) {
    return Error{ErrorKind::kDegenerate, "the magnetometer fit did not settle on an ellipsoid"};
  }
  fit.residualAfter = RadialRms(x, c, l);

  // Back to the readings' units: L_m = L / scale, with det W = 1 and W = R L_m.
  const Matrix3d lm = l / scale;
  // For a sphere of radius 50, lm is I / 50 with determinant 1 / 125000, so the radius is 50 and
  // softIron the identity.
  fit.radius = std::cbrt(1.0 / lm.determinant());
  fit.softIron = lm * fit.radius;
  fit.hardIron = mean + scale * c;

  double before = 0;
  for (const Vector3d& m : samples) {
    const double r = m.norm() - meanNorm;
    before += r * r;
  }
  fit.residualBefore = meanNorm > 0 ? std::sqrt(before / static_cast<double>(n)) / meanNorm : 0;

  std::vector<Vector3d> dirs(n);
  for (std::size_t i = 0; i < n; ++i) dirs[i] = l * (x[i] - c);
  fit.coverage = SphereCoverage(dirs);
  if (fit.coverage < th.minCoverage) {
    return Error{
        ErrorKind::kTooLittleCoverage,
        "the magnetometer samples cover " + std::to_string(std::lround(fit.coverage * 100)) +
            " % of the sphere, at least " + std::to_string(std::lround(th.minCoverage * 100)) +
            " % is needed: turn the module through more directions"};
  }
  if (fit.coverage >= th.goodCoverage && fit.residualAfter <= th.goodResidual) {
    fit.verdict = MagVerdict::kGood;
  } else if (fit.coverage >= th.usableCoverage && fit.residualAfter <= th.usableResidual) {
    fit.verdict = MagVerdict::kUsable;
  } else {
    fit.verdict = MagVerdict::kPoor;
  }
  return fit;
}

EllipsoidTruth TrueCalibration(const Matrix3d& a, double field) {
  // |A^-1 (m - b)| = field rewritten as (m - b)^T q (m - b) = 1; a must be invertible and field
  // non-zero. det q is the radius to the power -6: a = diag(2, 1, 1) and field 50 give 50 *
  // cbrt(2), about 63.
  const Matrix3d q = (a * a.transpose()).inverse() / (field * field);
  const double radius = std::pow(q.determinant(), -1.0 / 6.0);
  return {SymmetricSqrt(q) * radius, radius};
}

}  // namespace kq::analysis
