#include "motion.h"

#include <cmath>
#include <numbers>

namespace kq::sim {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// a * sin(2 pi f t + phase) and its time derivative.
struct Wave {
  double amplitude, frequency, phase;
  double At(double t) const { return amplitude * std::sin(kTwoPi * frequency * t + phase); }
  double Rate(double t) const {
    return amplitude * kTwoPi * frequency * std::cos(kTwoPi * frequency * t + phase);
  }
};

// Roll and pitch sway; yaw turns slowly and swings. All in degrees.
constexpr Wave kRoll1{28.0, 0.13, 0.0}, kRoll2{6.0, 0.41, 0.5};
constexpr Wave kPitch1{18.0, 0.09, 1.0}, kPitch2{4.0, 0.27, 2.0};
constexpr Wave kYaw1{40.0, 0.05, 0.3};
constexpr double kYawDrift = 9.0;  // degrees per second

}  // namespace

double WrapDegrees(double a) {
  double w = std::fmod(a + 180.0, 360.0);
  if (w < 0) w += 360.0;
  return w - 180.0;
}

MotionSample SampleMotion(double t, double yawOffset) {
  MotionSample s;
  const double rollDeg = kRoll1.At(t) + kRoll2.At(t);
  const double pitchDeg = kPitch1.At(t) + kPitch2.At(t);
  const double yawTrue = kYaw1.At(t) + kYawDrift * t;
  const double rollRate = kRoll1.Rate(t) + kRoll2.Rate(t);
  const double pitchRate = kPitch1.Rate(t) + kPitch2.Rate(t);
  const double yawRate = kYaw1.Rate(t) + kYawDrift;

  s.roll = rollDeg;
  s.pitch = pitchDeg;
  s.yaw = WrapDegrees(yawTrue + yawOffset);

  const double phi = rollDeg * kDeg, theta = pitchDeg * kDeg;
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double st = std::sin(theta), ct = std::cos(theta);

  // Body rates in the x-forward, y-right, z-down body frame (from the Euler angle rates),
  // then into the sensor frame (y and z reversed).
  const double p = rollRate - yawRate * st;
  const double q = pitchRate * cp + yawRate * sp * ct;
  const double r = -pitchRate * sp + yawRate * cp * ct;
  s.gyr[0] = p;
  s.gyr[1] = -q;
  s.gyr[2] = -r;

  // Specific force of gravity at rest, sensor frame.
  s.acc[0] = st;
  s.acc[1] = sp * ct;
  s.acc[2] = cp * ct;

  // Earth field (north, east, down) into the body frame: m_b = R^T m_n, R = Rz(psi) Ry(theta)
  // Rx(phi); the true heading is used, not the zeroed one.
  const double psi = WrapDegrees(yawTrue) * kDeg;
  const double ss = std::sin(psi), cs = std::cos(psi);
  const double n = kFieldNorthMicroTesla, d = kFieldDownMicroTesla;
  // Rows of R^T applied to (n, 0, d).
  const double bx = ct * cs * n + (-st) * d;
  const double by = (sp * st * cs - cp * ss) * n + sp * ct * d;
  const double bz = (cp * st * cs + sp * ss) * n + cp * ct * d;
  s.mag[0] = bx;
  s.mag[1] = -by;
  s.mag[2] = -bz;

  // Quaternion of the reported attitude (ZYX, zeroed yaw).
  const double h = s.yaw * kDeg * 0.5;
  const double cr = std::cos(phi * 0.5), sr = std::sin(phi * 0.5);
  const double cy = std::cos(theta * 0.5), sy = std::sin(theta * 0.5);
  const double cz = std::cos(h), sz = std::sin(h);
  s.quat[0] = cr * cy * cz + sr * sy * sz;
  s.quat[1] = sr * cy * cz - cr * sy * sz;
  s.quat[2] = cr * sy * cz + sr * cy * sz;
  s.quat[3] = cr * cy * sz - sr * sy * cz;
  return s;
}

}  // namespace kq::sim
