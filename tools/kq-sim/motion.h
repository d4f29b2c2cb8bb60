// The simulated module's motion: a smooth, continuous attitude as a function of time and the
// sensor readings a rigid body in that attitude would give. Pure math, no platform.
//
// Angles: ZYX Euler of the body frame (x forward, y right, z down) against north-east-down,
// degrees: yaw about down (positive turns the nose east), then pitch about y (positive raises
// the nose), then roll about x (positive lowers the right side); yaw wrapped to [-180, 180).
// The quaternion of the reported angles turns that body frame into north-east-down. The
// readings are in the sensor frame, the body frame with y and z reversed (x forward, y left,
// z up), so a level module at rest reads +1 g on z. The accelerometer reads gravity's
// specific force only (the module moves slowly about a fixed point); the gyroscope reads the
// body rates that follow from the Euler angle rates; the magnetometer reads a fixed earth
// field rotated into the body.
#ifndef KQ_SIM_MOTION_H
#define KQ_SIM_MOTION_H

#include <string>
#include <string_view>

namespace kq::sim {

struct MotionSample {
  double roll = 0, pitch = 0, yaw = 0;  // degrees
  double acc[3] = {0, 0, 0};            // g
  double gyr[3] = {0, 0, 0};            // degrees per second
  double mag[3] = {0, 0, 0};            // microtesla
  double quat[4] = {1, 0, 0, 0};        // q0 (scalar), q1, q2, q3: body to world, unit length
};

// Earth field used for the magnetometer: horizontal (north) and vertical (down) parts.
inline constexpr double kFieldNorthMicroTesla = 20.0;
inline constexpr double kFieldDownMicroTesla = 45.0;

// What the module does over time. kDefault sways and turns; kStill lies level and still (for
// noise figures); kTumble turns through every direction (for the magnetometer's fit); kSixFace
// rests on each of its six faces in turn, +z, +x, -x, +y, -z, -y (the face that reads +1 g),
// for faceRestS seconds each with kFaceMoveS of turning between, and starts again.
enum class MotionScript { kDefault, kStill, kTumble, kSixFace };

struct MotionSettings {
  MotionScript script = MotionScript::kDefault;
  double faceRestS = 5.0;
};

inline constexpr double kFaceMoveS = 2.0;

// "default", "still", "tumble" or "six-face"; false on another name.
bool ParseMotionScript(std::string_view text, MotionScript* script);
// The names above, as a list for messages: "default, still, tumble or six-face".
const std::string& MotionScriptNames();

// The attitude and readings at time t seconds. yawOffset (degrees) is added to the reported
// yaw and quaternion (what "yaw to zero" changes); the magnetometer is not affected by it.
MotionSample SampleMotion(double t, double yawOffset = 0.0);
MotionSample SampleMotion(const MotionSettings& motion, double t, double yawOffset = 0.0);

// Wraps an angle in degrees to [-180, 180).
double WrapDegrees(double a);

}  // namespace kq::sim

#endif  // KQ_SIM_MOTION_H
