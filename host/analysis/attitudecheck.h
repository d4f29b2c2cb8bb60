// Whether a module's two attitude outputs agree: per frame, the angle between the attitude its
// quaternion gives and the one its Euler angles give, with the frames near +-90 deg pitch
// (where yaw and roll couple and the Euler angles lose meaning), dropped frames and the
// histogram of frame intervals.
//
// Conventions of the module, as the wire carries them: Euler angles are ZYX (yaw about the
// vertical, then pitch about the new lateral axis, then roll about the forward axis), in
// degrees; the quaternion is (q0, q1, q2, q3) with q0 the scalar part, the rotation from body
// to world, so the quaternion of the Euler angles is qz(yaw) * qy(pitch) * qx(roll). Either
// sign of a quaternion is the same attitude.
//
// The wire rounds angles to 0.01 deg and quaternion parts to 0.0001; together they can part
// the two attitudes by up to about kWireFloorDeg, well below the flag's 0.5 deg.
#ifndef KQ_ANALYSIS_ATTITUDECHECK_H
#define KQ_ANALYSIS_ATTITUDECHECK_H

#include <Eigen/Geometry>
#include <array>
#include <span>
#include <vector>

#include "analysis/outcome.h"

namespace kq::analysis {

inline constexpr double kWireFloorDeg = 0.02;

struct AttitudeSample {
  double t = 0;                            // s, arrival
  double roll = 0, pitch = 0, yaw = 0;     // deg
  std::array<double, 4> quat{1, 0, 0, 0};  // q0 (scalar), q1, q2, q3
};

struct CheckOptions {
  double flagDeg = 0.5;         // an angle above this flags the frame
  double nearVerticalDeg = 85;  // |pitch| at or above this: yaw and roll couple
  double nominalPeriod = 0;     // s; 0: the median frame interval
  double dropFactor = 1.5;      // an interval above this many periods has lost frames
  int histogramBins = 30;       // of width period / 10 from 0; the last holds everything above
};

struct IntervalHistogram {
  double binWidth = 0;  // s
  std::vector<std::size_t> counts;
};

struct Gap {
  std::size_t after = 0;  // index of the frame before the gap
  double seconds = 0;
  std::size_t lost = 0;  // frames missing in it
};

struct AttitudeCheck {
  std::size_t frames = 0;
  double maxDeg = 0, rmsDeg = 0;
  std::size_t maxAt = 0;
  std::vector<std::size_t> flagged;       // frames above flagDeg
  std::vector<std::size_t> nearVertical;  // frames at |pitch| >= nearVerticalDeg
  double period = 0;                      // s
  std::size_t dropped = 0;
  std::vector<Gap> gaps;
  IntervalHistogram intervals;
};

Eigen::Quaterniond EulerToQuaternion(double rollDeg, double pitchDeg, double yawDeg);
// The rotation angle between two attitudes, deg (quaternions need not be unit length).
double AttitudeAngleDeg(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b);

// Errors: no frames; a quaternion of zero length, a value not a number; time going back.
Outcome<AttitudeCheck> CheckAttitude(std::span<const AttitudeSample> frames,
                                     const CheckOptions& options = {});

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_ATTITUDECHECK_H
