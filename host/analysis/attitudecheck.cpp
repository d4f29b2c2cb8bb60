/*
 * Measures how far each frame's quaternion departs from its Euler angles, then how regular the
 * frame times are. CheckAttitude makes one pass in time order, returning an error at the first bad
 * frame. Only when all frames pass does it work on the intervals, which therefore cannot be
 * negative.
 */
#include "analysis/attitudecheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kq::analysis {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}

Eigen::Quaterniond EulerToQuaternion(double roll, double pitch, double yaw) {
  return Eigen::AngleAxisd(yaw * kDeg, Eigen::Vector3d::UnitZ()) *
         Eigen::AngleAxisd(pitch * kDeg, Eigen::Vector3d::UnitY()) *
         Eigen::AngleAxisd(roll * kDeg, Eigen::Vector3d::UnitX());
}

double AttitudeAngleDeg(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  // The absolute value makes q and -q count as the same attitude and keeps the result within 0 to
  // 180 deg.
  const double d = std::abs(a.normalized().dot(b.normalized()));
  // atan2 of the two halves keeps precision for small angles, where acos does not.
  const double sinHalf = (a.normalized().conjugate() * b.normalized()).vec().norm();
  return 2.0 * std::atan2(sinHalf, std::min(d, 1.0)) / kDeg;
}

Outcome<AttitudeCheck> CheckAttitude(std::span<const AttitudeSample> frames,
                                     const CheckOptions& o) {
  if (frames.empty()) return Error{ErrorKind::kTooFewSamples, "no attitude frames to check"};
  AttitudeCheck c;
  c.frames = frames.size();
  double sq = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const AttitudeSample& f = frames[i];
    const Eigen::Quaterniond q(f.quat[0], f.quat[1], f.quat[2], f.quat[3]);
    // One sum tests all four values, since a NaN or infinity in any of them carries through.
    if (!std::isfinite(f.roll + f.pitch + f.yaw + f.t)) {
      return Error{ErrorKind::kDegenerate,
                   "frame " + std::to_string(i) + " holds an angle or a time that is not a number"};
    }
    // Written as a negation so that a NaN norm is rejected too; AttitudeAngleDeg divides by this
    // norm.
    if (!(q.norm() > 0) || !std::isfinite(q.norm())) {
      return Error{ErrorKind::kDegenerate,
                   "frame " + std::to_string(i) + " holds a quaternion of zero length"};
    }
    if (i > 0 && f.t < frames[i - 1].t) {
      return Error{ErrorKind::kBadInput,
                   "frame " + std::to_string(i) + " is earlier than the one before it"};
    }
    const double angle = AttitudeAngleDeg(q, EulerToQuaternion(f.roll, f.pitch, f.yaw));
    sq += angle * angle;
    if (angle > c.maxDeg) {
      c.maxDeg = angle;
      c.maxAt = i;
    }
    if (angle > o.flagDeg) c.flagged.push_back(i);
    if (std::abs(f.pitch) >= o.nearVerticalDeg) c.nearVertical.push_back(i);
  }
  c.rmsDeg = std::sqrt(sq / static_cast<double>(frames.size()));

  std::vector<double> dt;
  for (std::size_t i = 1; i < frames.size(); ++i) dt.push_back(frames[i].t - frames[i - 1].t);
  c.period = o.nominalPeriod;
  if (!(c.period > 0) && !dt.empty()) {
    // Sorting works on a copy because dt must stay in time order: its index names a frame below.
    // An even count takes the upper middle value.
    std::vector<double> sorted = dt;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    c.period = sorted[sorted.size() / 2];
  }
  // Without a positive period, as with a single frame, histogram and gaps stay empty.
  if (c.period > 0) {
    const auto bins = static_cast<std::size_t>(std::max(1, o.histogramBins));
    c.intervals.binWidth = c.period / 10.0;
    c.intervals.counts.assign(bins, 0);
    for (std::size_t i = 0; i < dt.size(); ++i) {
      const double b = std::floor(dt[i] / c.intervals.binWidth);
      c.intervals.counts[std::min(bins - 1, static_cast<std::size_t>(std::max(0.0, b)))] += 1;
      if (dt[i] > o.dropFactor * c.period) {
        // With a period of 0.01 s, an interval of 0.03 s spans three periods, so two frames are
        // lost.
        const auto lost =
            static_cast<std::size_t>(std::max(1.0, std::round(dt[i] / c.period) - 1.0));
        c.gaps.push_back({i, dt[i], lost});
        c.dropped += lost;
      }
    }
  }
  return c;
}

}  // namespace kq::analysis
