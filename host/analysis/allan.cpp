#include "analysis/allan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kq::analysis {

namespace {

constexpr std::size_t kMinSamples = 16;
constexpr int kTerms = 4;  // Q, N, F, K
// Fewer than this many averaging times in the recording: not trusted for the minimum.
constexpr double kMinRecordsPerTau = 10.0;

// Basis of the variance model at tau, in the order Q, N, F, K (squared coefficients).
Eigen::Vector4d Basis(double tau) { return {3.0 / (tau * tau), 1.0 / tau, 1.0, tau / 3.0}; }

// Weighted least squares of the model over the terms in `mask`; the others stay 0.
Eigen::Vector4d FitTerms(const Eigen::Matrix4d& normal, const Eigen::Vector4d& rhs, int mask) {
  std::vector<int> used;
  for (int t = 0; t < kTerms; ++t) {
    if (mask & (1 << t)) used.push_back(t);
  }
  const auto k = static_cast<Eigen::Index>(used.size());
  Eigen::MatrixXd a(k, k);
  Eigen::VectorXd b(k);
  for (Eigen::Index r = 0; r < k; ++r) {
    b[r] = rhs[used[static_cast<std::size_t>(r)]];
    for (Eigen::Index c = 0; c < k; ++c) {
      a(r, c) = normal(used[static_cast<std::size_t>(r)], used[static_cast<std::size_t>(c)]);
    }
  }
  const Eigen::VectorXd x = a.ldlt().solve(b);
  Eigen::Vector4d coef = Eigen::Vector4d::Zero();
  for (Eigen::Index r = 0; r < k; ++r) coef[used[static_cast<std::size_t>(r)]] = x[r];
  return coef;
}

}  // namespace

Outcome<AllanCurve> OverlappingAllan(std::span<const double> rate, double sampleRateHz,
                                     int perDecade) {
  const std::size_t n = rate.size();
  if (!(sampleRateHz > 0) || !std::isfinite(sampleRateHz) || perDecade < 1) {
    return Error{ErrorKind::kBadInput, "the sample rate must be a positive number"};
  }
  if (n < kMinSamples) {
    return Error{ErrorKind::kTooFewSamples, "Allan deviation needs at least " +
                                                std::to_string(kMinSamples) + " samples, got " +
                                                std::to_string(n)};
  }
  double mean = 0;
  for (double v : rate) {
    if (!std::isfinite(v))
      return Error{ErrorKind::kDegenerate, "the samples hold a value that is not a number"};
    mean += v;
  }
  mean /= static_cast<double>(n);
  // Cumulative sums of the rate less its mean, in samples: the mean drops out of every
  // second difference and keeps the sums small.
  Eigen::VectorXd theta(static_cast<Eigen::Index>(n + 1));
  theta[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    theta[static_cast<Eigen::Index>(i + 1)] =
        theta[static_cast<Eigen::Index>(i)] + (rate[i] - mean);
  }

  AllanCurve curve;
  curve.seconds = static_cast<double>(n) / sampleRateHz;
  const std::size_t maxM = n / 4;
  const double step = std::pow(10.0, 1.0 / perDecade);
  std::size_t lastM = 0;
  for (double mf = 1.0; mf <= static_cast<double>(maxM) + 0.5; mf *= step) {
    const auto m = static_cast<std::size_t>(std::llround(mf));
    if (m == lastM) continue;
    lastM = m;
    const auto terms = static_cast<Eigen::Index>(n + 1 - 2 * m);
    const auto im = static_cast<Eigen::Index>(m);
    const double sum =
        (theta.segment(2 * im, terms) - 2.0 * theta.segment(im, terms) + theta.segment(0, terms))
            .squaredNorm();
    const double md = static_cast<double>(m);
    const double avar = sum / (2.0 * md * md * static_cast<double>(terms));
    curve.points.push_back({md / sampleRateHz, std::sqrt(avar), static_cast<std::size_t>(terms)});
  }
  return curve;
}

NoiseFigures ReadNoiseFigures(const AllanCurve& curve) {
  NoiseFigures f;
  const auto& pts = curve.points;
  if (pts.empty()) return f;

  // Weighted least squares of the variance model over every subset of the terms, keeping
  // the best fit whose coefficients are all non-negative. A point's relative scatter falls
  // as the square root of the independent averages in the recording; the weights use the
  // model's value (refitted), not the measured one, so a low-scattered point is not favoured.
  Eigen::Vector4d coef = Eigen::Vector4d::Zero();
  std::vector<double> avar(pts.size()), model(pts.size()), weight(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i)
    model[i] = avar[i] = pts[i].deviation * pts[i].deviation;
  for (int pass = 0; pass < 3; ++pass) {
    Eigen::Matrix4d normal = Eigen::Matrix4d::Zero();
    Eigen::Vector4d rhs = Eigen::Vector4d::Zero();
    for (std::size_t i = 0; i < pts.size(); ++i) {
      weight[i] = (curve.seconds / pts[i].tau) / (model[i] * model[i]);
      const Eigen::Vector4d basis = Basis(pts[i].tau);
      normal += weight[i] * basis * basis.transpose();
      rhs += weight[i] * avar[i] * basis;
    }
    double bestCost = std::numeric_limits<double>::infinity();
    for (int mask = 1; mask < (1 << kTerms); ++mask) {
      const Eigen::Vector4d trial = FitTerms(normal, rhs, mask);
      if (!trial.allFinite() || (trial.array() < 0).any()) continue;
      double cost = 0;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const double r = avar[i] - trial.dot(Basis(pts[i].tau));
        cost += weight[i] * r * r;
      }
      if (cost < bestCost) {
        bestCost = cost;
        coef = trial;
      }
    }
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double fit = coef.dot(Basis(pts[i].tau));
      model[i] = fit > 0 ? fit : avar[i];
    }
  }
  // The minimum of the fitted curve, over the averaging times where it can be trusted, and
  // of the measured one beside it.
  const double longest = curve.seconds / kMinRecordsPerTau;
  double fitMin = std::numeric_limits<double>::infinity();
  f.curveMinimum = std::numeric_limits<double>::infinity();
  for (const AllanPoint& p : pts) {
    if (p.tau > longest && p.tau != pts.front().tau) break;
    if (p.deviation < f.curveMinimum) f.curveMinimum = p.deviation;
    // Ten steps between neighbouring points are fine enough for a smooth curve.
    for (int s = 0; s < 10; ++s) {
      const double tau = p.tau * std::pow(10.0, s / 100.0);
      const double v = coef.dot(Basis(tau));
      if (v < fitMin) {
        fitMin = v;
        f.biasTau = tau;
      }
    }
  }
  f.biasInstability = std::sqrt(fitMin) / kFlickerFloorFactor;
  // Still falling at the end, and not yet flat: the white part holds a tenth or more.
  const Eigen::Vector4d atMin = Basis(f.biasTau);
  f.biasUpperBound = coef.dot(Basis(f.biasTau * 1.01)) < fitMin &&
                     coef[0] * atMin[0] + coef[1] * atMin[1] > 0.1 * fitMin;
  f.quantisation = std::sqrt(coef[0]);
  f.whiteDensity = std::sqrt(coef[1]);
  f.randomWalk = std::sqrt(coef[3]);
  return f;
}

double WhiteLine(const NoiseFigures& f, double tau) { return f.whiteDensity / std::sqrt(tau); }
double WalkLine(const NoiseFigures& f, double tau) { return f.randomWalk * std::sqrt(tau / 3.0); }

GyroNoiseUnits GyroUnits(const NoiseFigures& d) {
  return {d.whiteDensity * 60.0, d.biasInstability * 3600.0, d.randomWalk * 3600.0 * 60.0};
}

AccelNoiseUnits AccelUnits(const NoiseFigures& g) {
  return {g.whiteDensity * kStandardGravity * 60.0, g.biasInstability * 1e6,
          g.randomWalk * kStandardGravity};
}

ImuNoiseSi ToImuNoiseSi(std::span<const NoiseFigures> gyro, std::span<const NoiseFigures> accel,
                        double rateHz) {
  constexpr double kRad = std::numbers::pi / 180.0;
  ImuNoiseSi s;
  s.rateHz = rateHz;
  for (const NoiseFigures& f : gyro) {
    s.gyroNoiseDensity = std::max(s.gyroNoiseDensity, f.whiteDensity * kRad);
    s.gyroRandomWalk = std::max(s.gyroRandomWalk, f.randomWalk * kRad);
  }
  for (const NoiseFigures& f : accel) {
    s.accelNoiseDensity = std::max(s.accelNoiseDensity, f.whiteDensity * kStandardGravity);
    s.accelRandomWalk = std::max(s.accelRandomWalk, f.randomWalk * kStandardGravity);
  }
  return s;
}

}  // namespace kq::analysis
