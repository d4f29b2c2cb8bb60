/*
 * Checks a simulated motion sensor module in two layers. The motion tests recover angles and body
 * rates from one sample's accelerometer, quaternion, gyroscope and magnetometer values by separate
 * formulas and compare them, so a wrong sign or swapped axis in one of them shows as a
 * disagreement. The module tests pass command bytes to Receive and a time in seconds to Tick, both
 * of which append to an output buffer, and then check those bytes directly or through a
 * DecodedStream made for the same model. Time is an argument throughout, so a ten second gap costs
 * no waiting.
 */
#include "simmodule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "decodedstream.h"
#include "motion.h"
#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/wire.h"

namespace kq::sim {
namespace {

// Multiplying by this turns degrees into radians; dividing by it turns radians into degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// Headings are compared through WrapDegrees because a plain difference would fail near the wrap:
// 359.9 and -0.1 are one heading but 360 apart.
double AngleDiff(double a, double b) { return std::fabs(WrapDegrees(a - b)); }

// ---- Motion: one rigid body ----

TEST(Motion, GravityAgreesWithRollAndPitch) {
  for (double t = 0; t < 120; t += 0.37) {
    const MotionSample s = SampleMotion(t);
    const double g = std::hypot(s.acc[0], s.acc[1], s.acc[2]);
    // The accelerometer values are in g and hold gravity alone, so their length is 1 at any
    // attitude.
    EXPECT_NEAR(g, 1.0, 1e-9);
    // The components are sin(pitch), sin(roll) cos(pitch) and cos(roll) cos(pitch), so cos(pitch)
    // cancels in the atan2 and roll comes out whatever the pitch. At roll 0 and pitch 30 they are
    // 0.5, 0 and 0.866.
    EXPECT_NEAR(std::atan2(s.acc[1], s.acc[2]) / kDeg, s.roll, 1e-6) << t;
    EXPECT_NEAR(std::asin(s.acc[0]) / kDeg, s.pitch, 1e-6) << t;
    // Near 90 degrees of pitch the y and z components both go to zero and roll can no longer be
    // told from them, so the motion has to keep clear of it.
    EXPECT_LT(std::fabs(s.pitch), 80.0);
  }
}

TEST(Motion, QuaternionAgreesWithEuler) {
  for (double t = 0; t < 120; t += 0.41) {
    const MotionSample s = SampleMotion(t, 17.0);
    const double* q = s.quat;
    // The angle formulas below hold only for a quaternion of length 1, stored with its scalar part
    // first.
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-9);
    const double roll =
        std::atan2(2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[1] * q[1] + q[2] * q[2]));
    const double pitch = std::asin(2 * (q[0] * q[2] - q[3] * q[1]));
    const double yaw =
        std::atan2(2 * (q[0] * q[3] + q[1] * q[2]), 1 - 2 * (q[2] * q[2] + q[3] * q[3]));
    EXPECT_NEAR(roll / kDeg, s.roll, 1e-6) << t;
    EXPECT_NEAR(pitch / kDeg, s.pitch, 1e-6) << t;
    // atan2 gives yaw within half a turn either way, which may differ from the sample's yaw by a
    // full turn; hence AngleDiff here and a plain comparison for roll and pitch.
    EXPECT_LT(AngleDiff(yaw / kDeg, s.yaw), 1e-6) << t;
  }
}

// The gyroscope reads the body rates of the quaternion's motion: w = 2 conj(q) dq/dt.
TEST(Motion, GyroAgreesWithTheQuaternionsMotion) {
  // The derivative is a central difference over 2 * dt, whose error shrinks with the square of dt.
  // At 20 microseconds it stays far below the tolerance of 1e-3 degrees per second, while the
  // difference is still well above rounding.
  const double dt = 1e-5;
  for (double t = 0.5; t < 60; t += 1.3) {
    const MotionSample a = SampleMotion(t - dt), b = SampleMotion(t + dt), s = SampleMotion(t);
    double dq[4];
    for (int i = 0; i < 4; ++i) dq[i] = (b.quat[i] - a.quat[i]) / (2 * dt);
    // q and -q are the same attitude, so a jump between them is no rotation, yet divided by 2 * dt
    // it would look like an enormous rate. Real motion cannot move a component by 0.1 in 20
    // microseconds.
    if (std::fabs(b.quat[0] - a.quat[0]) > 0.1) continue;  // yaw wrapped: sign flip of q
    const double* q = s.quat;
    // vector part of 2 * conj(q) * dq (body frame x fwd, y right, z down)
    const double p = 2 * (q[0] * dq[1] - q[1] * dq[0] - q[2] * dq[3] + q[3] * dq[2]);
    const double r1 = 2 * (q[0] * dq[2] + q[1] * dq[3] - q[2] * dq[0] - q[3] * dq[1]);
    const double r2 = 2 * (q[0] * dq[3] - q[1] * dq[2] + q[2] * dq[1] - q[3] * dq[0]);
    EXPECT_NEAR(p / kDeg, s.gyr[0], 1e-3) << t;
    // The sensor's y and z axes point opposite to the body frame's right and down, so these two
    // rates change sign while x is shared.
    EXPECT_NEAR(-r1 / kDeg, s.gyr[1], 1e-3) << t;
    EXPECT_NEAR(-r2 / kDeg, s.gyr[2], 1e-3) << t;
  }
}

TEST(Motion, MagnetometerGivesTheHeading) {
  for (double t = 0; t < 120; t += 0.53) {
    const MotionSample s = SampleMotion(t);
    // Turning the module does not change the strength of the field, so the length must equal that
    // of the north and down parts at every attitude.
    EXPECT_NEAR(std::hypot(s.mag[0], s.mag[1], s.mag[2]),
                std::hypot(kFieldNorthMicroTesla, kFieldDownMicroTesla), 1e-9);
    // Tilt compensation in the body frame (x fwd, y right, z down).
    const double phi = s.roll * kDeg, theta = s.pitch * kDeg;
    // The sensor axes are turned into the body frame with the same sign change as for the
    // gyroscope.
    const double bx = s.mag[0], by = -s.mag[1], bz = -s.mag[2];
    // xh and yh are the field with pitch and roll undone, that is, its horizontal part seen along
    // and across the heading. The down part cancels out.
    const double xh = bx * std::cos(theta) + by * std::sin(phi) * std::sin(theta) +
                      bz * std::cos(phi) * std::sin(theta);
    const double yh = by * std::cos(phi) - bz * std::sin(phi);
    // Facing east, magnetic north lies to the left: yh is negative and xh is 0, so atan2(-yh, xh)
    // gives 90 degrees.
    EXPECT_LT(AngleDiff(std::atan2(-yh, xh) / kDeg, s.yaw), 1e-6) << t;
  }
}

TEST(Motion, SmoothAt200Hz) {
  MotionSample prev = SampleMotion(0);
  // One minute of samples 5 ms apart; less than 1 degree a step means every angle changes by less
  // than 200 degrees per second.
  for (int i = 1; i < 200 * 60; ++i) {
    const MotionSample s = SampleMotion(i / 200.0);
    EXPECT_LT(std::fabs(s.roll - prev.roll), 1.0);
    EXPECT_LT(std::fabs(s.pitch - prev.pitch), 1.0);
    EXPECT_LT(AngleDiff(s.yaw, prev.yaw), 1.0);
    prev = s;
  }
}

// ---- The module ----

using testing::DecodedStream;

// Automatic output starts with the model's default groups; tests that want only answers set
// autoGroups to 0 afterwards.
SimConfig Config(ModuleModel m, double rate = 200) {
  SimConfig c;
  c.model = m;
  c.rateHz = rate;
  c.autoGroups = DefaultGroups(m);
  return c;
}

TEST(SimModule, StreamsEveryGroupAtTheRate) {
  for (const ModuleModel m : {ModuleModel::kKq10, ModuleModel::kKq620, ModuleModel::kKq630}) {
    SimModule sim(Config(m));
    DecodedStream d(m);
    std::vector<uint8_t> out;
    // Ticks come every millisecond but samples are due every 5 ms, so most ticks add nothing. Both
    // ends count: 0, 5, ... 1000 ms are 201 samples, which makes 201 frames for a KQ10, 804 for a
    // KQ620 and 1005 for a KQ630.
    for (int ms = 0; ms <= 1000; ++ms) {
      // Tick appends, so without this the decoder would be fed earlier frames again and count them
      // twice.
      out.clear();
      sim.Tick(ms / 1000.0, out);
      d.Feed(out);
    }
    const int groups = m == ModuleModel::kKq10 ? 1 : m == ModuleModel::kKq620 ? 4 : 5;
    EXPECT_EQ(d.counters().framesAccepted, static_cast<uint64_t>(201 * groups))
        << static_cast<int>(m);
    EXPECT_EQ(d.counters().sumFailures, 0u);
    EXPECT_EQ(d.counters().tailFailures, 0u);
    // Checked in both directions: the KQ630 must give these calls and the other two models must
    // not.
    EXPECT_EQ(d.Calls("triple 4").empty(), m != ModuleModel::kKq630);
    EXPECT_EQ(d.Calls("quat").empty(), m == ModuleModel::kKq10);
  }
}

TEST(SimModule, DecodedValuesAreConsistent) {
  SimModule sim(Config(ModuleModel::kKq630));
  DecodedStream dec(ModuleModel::kKq630);
  std::vector<uint8_t> out;
  for (int i = 0; i < 2000; i += 7) {
    out.clear();
    const double t = i / 200.0;
    // AppendFrame makes a frame at once, without Tick's schedule. All three get the same time, so
    // the decoded values describe one instant and can be compared with each other.
    for (Group g : {kOutEuler, kOutAcc, kOutQuat}) sim.AppendFrame(g, t, out);
    dec.Feed(out);
    const LiveData& d = dec.liveData();
    const double roll = std::atan2(d.acc[1], d.acc[2]) / kDeg;
    // 4096 raw counts are 1 g. The clamp is needed because a raw value rounded just past 4096
    // would make asin return NaN.
    const double pitch = std::asin(std::clamp(d.acc[0] / 4096.0, -1.0, 1.0)) / kDeg;
    EXPECT_NEAR(roll, d.roll, 1.5) << t;
    EXPECT_NEAR(pitch, d.pitch, 1.5) << t;
    const double norm = std::sqrt(d.quat[0] * d.quat[0] + d.quat[1] * d.quat[1] +
                                  d.quat[2] * d.quat[2] + d.quat[3] * d.quat[3]);
    EXPECT_NEAR(norm, 1.0, 1e-3);
  }
}

TEST(SimModule, Kq10FrameFields) {
  SimConfig c = Config(ModuleModel::kKq10);
  c.autoGroups = 0;
  SimModule sim(c);
  std::vector<uint8_t> out;
  // A KQ10 command is two bytes with no checksum.
  sim.Receive(BuildKq10Command(wire::CMD10_QUERY_EULER).data(), 2, 3.0, out);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_TRUE(CheckKq10Frame(out));
  // SampleMotion depends only on its arguments, so the sample behind the answer can be made again
  // here. The frame carries yaw, roll and pitch in that order from byte 1, two bytes each.
  const MotionSample s = SampleMotion(3.0);
  EXPECT_EQ(ReadSigned16(&out[1]), AngleToRaw(s.yaw));
  EXPECT_EQ(ReadSigned16(&out[3]), AngleToRaw(s.roll));
  EXPECT_EQ(ReadSigned16(&out[5]), AngleToRaw(s.pitch));
}

TEST(SimModule, PidWriteThenRead) {
  for (const ModuleModel m : {ModuleModel::kKq620, ModuleModel::kKq630}) {
    SimModule sim(Config(m));
    std::vector<uint8_t> out;
    // Nine different gains show up any swap, and 65535 and 32768 would come back negative if they
    // were read as signed 16 bit numbers.
    const PidGains g = {1, 2, 3, 400, 500, 600, 65535, 32768, 0};
    const auto w = BuildPidWriteFrame(g);
    sim.Receive(w.data(), w.size(), 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(sim.pid(), g);
    sim.Receive(kPidReadRequest.data(), 2, 0, out);
    DecodedStream d(m);
    d.Feed(out);
    EXPECT_EQ(d.Calls("pid"), (std::vector<std::string>{"pid 1,2,3,400,500,600,65535,32768,0"}));
  }
  // A KQ10 stores written gains but does not answer the read, so they can be seen only through
  // pid().
  SimModule kq10(Config(ModuleModel::kKq10));
  std::vector<uint8_t> out;
  const auto w = BuildPidWriteFrame({9, 9, 9, 9, 9, 9, 9, 9, 9});
  kq10.Receive(w.data(), w.size(), 0, out);
  kq10.Receive(kPidReadRequest.data(), 2, 0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(kq10.pid()[0], 9);
}

TEST(SimModule, RangesStatusAndStop) {
  std::vector<uint8_t> out;
  SimModule kq620(Config(ModuleModel::kKq620));
  for (uint8_t code : {wire::CMD_READ_RANGES, wire::CMD_STATUS_OR_STOP}) {
    const auto c = BuildCommand(code);
    kq620.Receive(c.data(), c.size(), 1.0, out);
  }
  DecodedStream d620(ModuleModel::kKq620);
  d620.Feed(out);
  EXPECT_EQ(d620.Calls("ranges"), (std::vector<std::string>{"ranges 8,2000"}));
  EXPECT_TRUE(d620.Calls("status").empty());
  EXPECT_EQ(kq620.autoGroups(), 0u);  // KQ620: A5 75 1A ends the output
  out.clear();
  // With no groups left, four seconds of elapsed time produce no frames; one automatic output
  // command is enough to start them again.
  kq620.Tick(5.0, out);
  EXPECT_TRUE(out.empty());
  const auto on = BuildCommand(wire::CMD_AUTO_EULER);
  kq620.Receive(on.data(), on.size(), 5.0, out);
  kq620.Tick(5.5, out);
  EXPECT_FALSE(out.empty());

  out.clear();
  SimModule kq630(Config(ModuleModel::kKq630));
  // The order matters: the first status shows the configured 200 Hz, the second the new 50 Hz, and
  // the calibration starts last so that the two later requests can watch it.
  for (uint8_t code : {wire::CMD_READ_RANGES, wire::CMD_STATUS_OR_STOP, wire::CMD_RATE_50HZ,
                       wire::CMD_STATUS_OR_STOP, wire::CMD_CALIBRATE_MAG}) {
    const auto c = BuildCommand(code);
    kq630.Receive(c.data(), c.size(), 1.0, out);
  }
  const auto st = BuildCommand(wire::CMD_STATUS_OR_STOP);
  kq630.Receive(st.data(), st.size(), 1.5, out);
  kq630.Receive(st.data(), st.size(), 10.0, out);
  DecodedStream d630(ModuleModel::kKq630);
  d630.Feed(out);
  EXPECT_EQ(d630.Calls("ranges"), (std::vector<std::string>{"ranges 8,2000,4800"}));
  // The third figure follows the magnetometer calibration begun at 1.0 s: 2 before it, 0 while it
  // runs at 1.5 s, and 3 once it is over at 10 s.
  EXPECT_EQ(d630.Calls("status"), (std::vector<std::string>{"status 3,3,2,200", "status 3,3,2,50",
                                                            "status 3,3,0,50", "status 3,3,3,50"}));
  EXPECT_EQ(kq630.rateHz(), 50);
}

TEST(SimModule, RateCommandsAndFactoryReset) {
  SimModule sim(Config(ModuleModel::kKq620, 100));
  std::vector<uint8_t> out;
  const auto r200 = BuildCommand(wire::CMD_RATE_200HZ);
  // Rate and gains are both moved away from their starting values first, so a reset that left
  // either alone would fail below.
  sim.Receive(r200.data(), r200.size(), 0, out);
  EXPECT_EQ(sim.rateHz(), 200);
  const PidGains g = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const auto w = BuildPidWriteFrame(g);
  sim.Receive(w.data(), w.size(), 0, out);
  const auto reset = BuildCommand(wire::CMD_FACTORY_RESET);
  sim.Receive(reset.data(), reset.size(), 0, out);
  EXPECT_EQ(sim.rateHz(), 100);
  EXPECT_EQ(sim.pid(), kFactoryPid);
  // The gain write counts as a command like the other two.
  EXPECT_EQ(sim.stats().commands, 3u);
}

TEST(SimModule, YawToZero) {
  SimModule sim(Config(ModuleModel::kKq620));
  std::vector<uint8_t> out;
  const auto zero = BuildCommand(wire::CMD_YAW_ZERO_620);
  sim.Receive(zero.data(), zero.size(), 7.0, out);
  // Asked for at the same 7.0 s as the zeroing, since the simulated module keeps turning and a
  // later frame would show a different yaw.
  sim.AppendFrame(kOutEuler, 7.0, out);
  DecodedStream d(ModuleModel::kKq620);
  d.Feed(out);
  EXPECT_NEAR(d.liveData().yaw, 0.0, 0.011);
}

TEST(SimModule, NoBurstAfterAGap) {
  SimModule sim(Config(ModuleModel::kKq620, 100));
  std::vector<uint8_t> out;
  // The first tick starts the schedule; its frames are dropped so that only those after the gap
  // are counted.
  sim.Tick(0, out);
  out.clear();
  sim.Tick(10.0, out);  // ten seconds without a tick: one sample, not a thousand
  DecodedStream d(ModuleModel::kKq620);
  d.Feed(out);
  // One sample of the KQ620's four groups; catching up would have given about 4000 frames.
  EXPECT_EQ(d.counters().framesAccepted, 4u);
}

TEST(SimModule, UnknownAndModelSpecificCommands) {
  SimConfig c = Config(ModuleModel::kKq620);
  c.autoGroups = 0;
  SimModule sim(c);
  std::vector<uint8_t> out;
  for (uint8_t code :
       {wire::CMD_AUTO_MAG, wire::CMD_QUERY_MAG, uint8_t{0x11}, wire::CMD_UNDOCUMENTED_AA}) {
    const auto cmd = BuildCommand(code);
    sim.Receive(cmd.data(), cmd.size(), 0, out);
  }
  EXPECT_TRUE(out.empty());  // a KQ620 has no magnetometer
  // The two magnetometer commands and 0x11 are unknown to a KQ620. 0xAA is recognised although it
  // does nothing, so it counts under commands instead.
  EXPECT_EQ(sim.stats().unknownCommands, 3u);
  EXPECT_EQ(sim.stats().commands, 1u);
}

// The frame a command is answered with at once: its type byte (FT_...), the KQ10 head 0xAA,
// 0 for no answer, 0xFF for anything that is not exactly one frame.
uint8_t AnswerType(const std::vector<uint8_t>& out) {
  if (out.empty()) return 0;
  if (CheckKq10Frame(out)) return wire::kKq10Head;
  UploadFrameView view;
  if (CheckUploadFrame(out, &view) == FrameCheck::kOk) return view.type;
  return 0xFF;
}

struct CommandCase {
  ModuleModel model;
  const char* bytes;  // hex text, as received
  const char* log;    // the line --verbose prints; empty: the bytes are no command
  uint8_t answer;     // AnswerType of what is sent back at once
};

constexpr ModuleModel k10 = ModuleModel::kKq10, k620 = ModuleModel::kKq620,
                      k630 = ModuleModel::kKq630;
// The length byte 0x12 is 18, nine gains of two bytes. The last byte is the low byte of the sum of
// all before it: A5 + A5 + 01 + 12 = 15D, so 5D. Three byte commands end the same way, as in A5 +
// 45 = EA.
constexpr const char* kPidWriteZero =
    "A5 A5 01 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5D";

// Every command of every model: what it is logged as and what comes back.
constexpr CommandCase kCommandCases[] = {
    {k10, "A5 51", "A5 51: Euler once", wire::kKq10Head},
    {k10, "A5 52", "A5 52: automatic Euler", 0},
    {k10, "A5 54", "A5 54: acc/gyro calibration", 0},
    {k10, "A5 55", "A5 55: yaw to zero", 0},
    {k10, "A5 02", "PID read: KQ10 has no FT_PID frame, no answer", 0},
    {k10, kPidWriteZero, "PID write: gains stored", 0},
    {k10, "A5 45", "A5 45: unknown command, ignored", 0},
    {k10, "A5 95", "A5 95: unknown command, ignored", 0},
    {k620, "A5 45 EA", "A5 45: automatic Euler", 0},
    {k620, "A5 15 BA", "A5 15: automatic acc", 0},
    {k620, "A5 25 CA", "A5 25: automatic gyro", 0},
    {k620, "A5 35 DA", "A5 35: unknown command, ignored", 0},
    {k620, "A5 65 0A", "A5 65: automatic quaternion", 0},
    {k620, "A5 95 3A", "A5 95: Euler once", wire::FT_EULER},
    {k620, "A5 B5 5A", "A5 B5: quaternion once", wire::FT_QUAT},
    {k620, "A5 C5 6A", "A5 C5: acc once", wire::FT_ACC},
    {k620, "A5 D5 7A", "A5 D5: gyro once", wire::FT_GYR},
    {k620, "A5 E5 8A", "A5 E5: unknown command, ignored", 0},
    {k620, "A5 A4 49", "A5 A4: rate 50 Hz", 0},
    {k620, "A5 A5 4A", "A5 A5: rate 100 Hz", 0},
    {k620, "A5 A6 4B", "A5 A6: rate 200 Hz", 0},
    {k620, "A5 59 FE", "A5 59: factory settings", 0},
    {k620, "A5 57 FC", "A5 57: acc/gyro calibration", 0},
    {k620, "A5 58 FD", "A5 58: yaw to zero", 0},
    {k620, "A5 85 2A", "A5 85: ranges sent", wire::FT_RANGE},
    {k620, "A5 75 1A", "A5 75: output stopped", 0},
    {k620, "A5 AA 4F", "A5 AA: undocumented command, ignored", 0},
    {k620, "A5 CC 71", "A5 CC: undocumented command, ignored", 0},
    {k620, "A5 AF 54", "A5 AF: undocumented command, ignored", 0},
    {k620, "A5 AE 53", "A5 AE: undocumented command, ignored", 0},
    {k620, "A5 51 F6", "A5 51: unknown command, ignored", 0},
    {k620, "A5 02", "PID read: FT_PID sent", wire::FT_PID},
    {k620, kPidWriteZero, "PID write: gains stored", 0},
    {k620, "A5 45 EB", "", 0},  // wrong sum
    {k630, "A5 35 DA", "A5 35: automatic magnetometer", 0},
    {k630, "A5 E5 8A", "A5 E5: magnetometer once", wire::FT_MAG},
    {k630, "A5 58 FD", "A5 58: magnetometer calibration", 0},
    {k630, "A5 75 1A", "A5 75: accuracy and rate sent", wire::FT_STATUS},
    {k630, "A5 85 2A", "A5 85: ranges sent", wire::FT_RANGE},
    {k630, "A5 AA 4F", "A5 AA: undocumented command, ignored", 0},
    {k630, "A5 02", "PID read: FT_PID sent", wire::FT_PID},
};

TEST(SimModule, EveryCommandLogsAndAnswers) {
  for (const CommandCase& c : kCommandCases) {
    SCOPED_TRACE(std::string(ModuleModelText(c.model)) + " " + c.bytes);
    SimConfig config = Config(c.model);
    config.autoGroups = 0;
    // A new module for each row keeps a rate, stop or reset command from affecting the rows after
    // it.
    SimModule sim(config);
    const std::vector<uint8_t> bytes = ParseHexText(c.bytes);
    std::vector<uint8_t> out;
    std::string log;
    sim.Receive(bytes.data(), bytes.size(), 1.0, out, &log);
    // A logged command ends in a newline; for bytes that are no command the log must stay
    // completely empty.
    EXPECT_EQ(log, *c.log ? std::string(c.log) + "\n" : std::string());
    // Commands that switch on automatic output expect 0 here, because their frames come from later
    // ticks and not from Receive.
    EXPECT_EQ(AnswerType(out), c.answer);
  }
}

TEST(SimModule, Groups) {
  uint32_t m = 0;
  EXPECT_TRUE(ParseGroups("euler,acc", &m));
  EXPECT_EQ(m, kOutEuler | kOutAcc);
  EXPECT_TRUE(ParseGroups("none", &m));
  EXPECT_EQ(m, 0u);
  EXPECT_TRUE(ParseGroups("all", &m));
  // Five groups, one bit each: 1 + 2 + 4 + 8 + 16 = 31.
  EXPECT_EQ(m, 31u);
  // One unknown name makes the whole list fail, even after a valid one.
  EXPECT_FALSE(ParseGroups("euler,bogus", &m));
  EXPECT_EQ(DefaultGroups(ModuleModel::kKq10), static_cast<uint32_t>(kOutEuler));
}

}  // namespace
}  // namespace kq::sim
