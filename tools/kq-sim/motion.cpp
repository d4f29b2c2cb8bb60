#include "motion.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace kq::sim {

double WrapDegrees(double a) {
  double w = std::fmod(a + 180.0, 360.0);
  if (w < 0) w += 360.0;
  return w - 180.0;
}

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


// Euler angles (degrees, roll and pitch as reported, yaw unwrapped) and their rates (deg/s).
struct EulerMotion {
  double roll, pitch, yaw, rollRate, pitchRate, yawRate;
};

EulerMotion Sway(double t) {
  return {kRoll1.At(t) + kRoll2.At(t),     kPitch1.At(t) + kPitch2.At(t),
          kYaw1.At(t) + kYawDrift * t,     kRoll1.Rate(t) + kRoll2.Rate(t),
          kPitch1.Rate(t) + kPitch2.Rate(t), kYaw1.Rate(t) + kYawDrift};
}

// Roll turns whole turns while pitch swings wide and yaw turns: the field and gravity sweep
// every direction of the body within a minute, at rates far inside the gyroscope's range.
constexpr double kTumbleRollRate = 97.0;  // deg/s
constexpr Wave kTumblePitch{75.0, 0.043, 0.4};
constexpr double kTumbleYawRate = 31.0;  // deg/s

EulerMotion Tumble(double t) {
  return {WrapDegrees(kTumbleRollRate * t), kTumblePitch.At(t), kTumbleYawRate * t,
          kTumbleRollRate,                  kTumblePitch.Rate(t), kTumbleYawRate};
}

// The faces' attitudes (roll, pitch), in the order rested on; roll runs on so that each turn
// is the short way round, and the last face turns on to the first.
struct FaceAttitude {
  double roll, pitch;
};
constexpr FaceAttitude kFaceOrder[] = {{0, 0}, {0, 90}, {0, -90}, {90, 0}, {180, 0}, {270, 0}};
constexpr int kFaceCount = static_cast<int>(sizeof kFaceOrder / sizeof kFaceOrder[0]);
constexpr double kSixFaceYaw = 30.0;

EulerMotion SixFace(double t, double restS) {
  const double cycle = kFaceCount * (restS + kFaceMoveS);
  const double inCycle = std::fmod(t, cycle);
  const int face = std::min(kFaceCount - 1, static_cast<int>(inCycle / (restS + kFaceMoveS)));
  const double intoMove = inCycle - face * (restS + kFaceMoveS) - restS;
  const FaceAttitude from = kFaceOrder[face];
  FaceAttitude to = face + 1 < kFaceCount ? kFaceOrder[face + 1] : FaceAttitude{360, 0};
  double share = 0, shareRate = 0;
  if (intoMove > 0) {
    // Smoothstep: the turn starts and ends at rest.
    const double u = intoMove / kFaceMoveS;
    share = u * u * (3 - 2 * u);
    shareRate = 6 * u * (1 - u) / kFaceMoveS;
  }
  return {WrapDegrees(from.roll + share * (to.roll - from.roll)),
          from.pitch + share * (to.pitch - from.pitch),
          kSixFaceYaw,
          shareRate * (to.roll - from.roll),
          shareRate * (to.pitch - from.pitch),
          0};
}

MotionSample FromEuler(const EulerMotion& m, double yawOffset) {
  MotionSample s;
  const double rollDeg = m.roll, pitchDeg = m.pitch, yawTrue = m.yaw;
  const double rollRate = m.rollRate, pitchRate = m.pitchRate, yawRate = m.yawRate;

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

struct ScriptName {
  std::string_view name;
  MotionScript script;
};
constexpr ScriptName kScripts[] = {{"default", MotionScript::kDefault},
                                   {"still", MotionScript::kStill},
                                   {"tumble", MotionScript::kTumble},
                                   {"six-face", MotionScript::kSixFace}};

}  // namespace

bool ParseMotionScript(std::string_view text, MotionScript* script) {
  for (const ScriptName& n : kScripts) {
    if (n.name == text) {
      *script = n.script;
      return true;
    }
  }
  return false;
}

const std::string& MotionScriptNames() {
  static const std::string names = [] {
    std::string text;
    for (const ScriptName& n : kScripts) {
      if (!text.empty()) text += &n == std::end(kScripts) - 1 ? " or " : ", ";
      text += n.name;
    }
    return text;
  }();
  return names;
}

MotionSample SampleMotion(double t, double yawOffset) { return FromEuler(Sway(t), yawOffset); }

MotionSample SampleMotion(const MotionSettings& motion, double t, double yawOffset) {
  switch (motion.script) {
    case MotionScript::kStill:
      return FromEuler({0, 0, 0, 0, 0, 0}, yawOffset);
    case MotionScript::kTumble:
      return FromEuler(Tumble(t), yawOffset);
    case MotionScript::kSixFace:
      return FromEuler(SixFace(t, motion.faceRestS), yawOffset);
    case MotionScript::kDefault:
      break;
  }
  return SampleMotion(t, yawOffset);
}

}  // namespace kq::sim
