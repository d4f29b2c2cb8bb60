#include "simmodule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "motion.h"
#include "protocol/frames.h"
#include "protocol/streamdecoder.h"
#include "protocol/wire.h"
#include "recordingsink.h"

namespace kq::sim {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

double AngleDiff(double a, double b) { return std::fabs(WrapDegrees(a - b)); }

// ---- Motion: one rigid body ----

TEST(Motion, GravityAgreesWithRollAndPitch) {
  for (double t = 0; t < 120; t += 0.37) {
    const MotionSample s = SampleMotion(t);
    const double g = std::hypot(s.acc[0], s.acc[1], s.acc[2]);
    EXPECT_NEAR(g, 1.0, 1e-9);
    EXPECT_NEAR(std::atan2(s.acc[1], s.acc[2]) / kDeg, s.roll, 1e-6) << t;
    EXPECT_NEAR(std::asin(s.acc[0]) / kDeg, s.pitch, 1e-6) << t;
    EXPECT_LT(std::fabs(s.pitch), 80.0);
  }
}

TEST(Motion, QuaternionAgreesWithEuler) {
  for (double t = 0; t < 120; t += 0.41) {
    const MotionSample s = SampleMotion(t, 17.0);
    const double* q = s.quat;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-9);
    const double roll =
        std::atan2(2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[1] * q[1] + q[2] * q[2]));
    const double pitch = std::asin(2 * (q[0] * q[2] - q[3] * q[1]));
    const double yaw =
        std::atan2(2 * (q[0] * q[3] + q[1] * q[2]), 1 - 2 * (q[2] * q[2] + q[3] * q[3]));
    EXPECT_NEAR(roll / kDeg, s.roll, 1e-6) << t;
    EXPECT_NEAR(pitch / kDeg, s.pitch, 1e-6) << t;
    EXPECT_LT(AngleDiff(yaw / kDeg, s.yaw), 1e-6) << t;
  }
}

// The gyroscope reads the body rates of the quaternion's motion: w = 2 conj(q) dq/dt.
TEST(Motion, GyroAgreesWithTheQuaternionsMotion) {
  const double dt = 1e-5;
  for (double t = 0.5; t < 60; t += 1.3) {
    const MotionSample a = SampleMotion(t - dt), b = SampleMotion(t + dt), s = SampleMotion(t);
    double dq[4];
    for (int i = 0; i < 4; ++i) dq[i] = (b.quat[i] - a.quat[i]) / (2 * dt);
    if (std::fabs(b.quat[0] - a.quat[0]) > 0.1) continue;  // yaw wrapped: sign flip of q
    const double* q = s.quat;
    // vector part of 2 * conj(q) * dq (body frame x fwd, y right, z down)
    const double p = 2 * (q[0] * dq[1] - q[1] * dq[0] - q[2] * dq[3] + q[3] * dq[2]);
    const double r1 = 2 * (q[0] * dq[2] + q[1] * dq[3] - q[2] * dq[0] - q[3] * dq[1]);
    const double r2 = 2 * (q[0] * dq[3] - q[1] * dq[2] + q[2] * dq[1] - q[3] * dq[0]);
    EXPECT_NEAR(p / kDeg, s.gyr[0], 1e-3) << t;
    EXPECT_NEAR(-r1 / kDeg, s.gyr[1], 1e-3) << t;
    EXPECT_NEAR(-r2 / kDeg, s.gyr[2], 1e-3) << t;
  }
}

TEST(Motion, MagnetometerGivesTheHeading) {
  for (double t = 0; t < 120; t += 0.53) {
    const MotionSample s = SampleMotion(t);
    EXPECT_NEAR(std::hypot(s.mag[0], s.mag[1], s.mag[2]),
                std::hypot(kFieldNorthMicroTesla, kFieldDownMicroTesla), 1e-9);
    // Tilt compensation in the body frame (x fwd, y right, z down).
    const double phi = s.roll * kDeg, theta = s.pitch * kDeg;
    const double bx = s.mag[0], by = -s.mag[1], bz = -s.mag[2];
    const double xh = bx * std::cos(theta) + by * std::sin(phi) * std::sin(theta) +
                      bz * std::cos(phi) * std::sin(theta);
    const double yh = by * std::cos(phi) - bz * std::sin(phi);
    EXPECT_LT(AngleDiff(std::atan2(-yh, xh) / kDeg, s.yaw), 1e-6) << t;
  }
}

TEST(Motion, SmoothAt200Hz) {
  MotionSample prev = SampleMotion(0);
  for (int i = 1; i < 200 * 60; ++i) {
    const MotionSample s = SampleMotion(i / 200.0);
    EXPECT_LT(std::fabs(s.roll - prev.roll), 1.0);
    EXPECT_LT(std::fabs(s.pitch - prev.pitch), 1.0);
    EXPECT_LT(AngleDiff(s.yaw, prev.yaw), 1.0);
    prev = s;
  }
}

// ---- The module ----

struct Decoded {
  testing::RecordingSink sink;
  StreamDecoder dec{sink};
  ModuleModel model;
  explicit Decoded(ModuleModel m) : model(m) {}
  void Feed(const std::vector<uint8_t>& b) { dec.DecodeIncoming(b, model); }
  std::vector<std::string> Calls(const char* prefix) const {
    std::vector<std::string> out;
    for (const auto& c : sink.calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
};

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
    Decoded d(m);
    std::vector<uint8_t> out;
    for (int ms = 0; ms <= 1000; ++ms) {
      out.clear();
      sim.Tick(ms / 1000.0, out);
      d.Feed(out);
    }
    const int groups = m == ModuleModel::kKq10 ? 1 : m == ModuleModel::kKq620 ? 4 : 5;
    EXPECT_EQ(d.dec.counters.framesAccepted, static_cast<uint64_t>(201 * groups))
        << static_cast<int>(m);
    EXPECT_EQ(d.dec.counters.sumFailures, 0u);
    EXPECT_EQ(d.dec.counters.tailFailures, 0u);
    EXPECT_EQ(d.Calls("triple 4").empty(), m != ModuleModel::kKq630);
    EXPECT_EQ(d.Calls("quat").empty(), m == ModuleModel::kKq10);
  }
}

TEST(SimModule, DecodedValuesAreConsistent) {
  SimModule sim(Config(ModuleModel::kKq630));
  StreamDecoder dec;
  std::vector<uint8_t> out;
  for (int i = 0; i < 2000; i += 7) {
    out.clear();
    const double t = i / 200.0;
    for (Group g : {kOutEuler, kOutAcc, kOutQuat}) sim.AppendFrame(g, t, out);
    dec.DecodeIncoming(out, ModuleModel::kKq630);
    const LiveData& d = dec.liveData;
    const double roll = std::atan2(d.acc[1], d.acc[2]) / kDeg;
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
  sim.Receive(BuildKq10Command(wire::CMD10_QUERY_EULER).data(), 2, 3.0, out);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_TRUE(CheckKq10Frame(out));
  const MotionSample s = SampleMotion(3.0);
  EXPECT_EQ(ReadSigned16(&out[1]), AngleToRaw(s.yaw));
  EXPECT_EQ(ReadSigned16(&out[3]), AngleToRaw(s.roll));
  EXPECT_EQ(ReadSigned16(&out[5]), AngleToRaw(s.pitch));
}

TEST(SimModule, PidWriteThenRead) {
  for (const ModuleModel m : {ModuleModel::kKq620, ModuleModel::kKq630}) {
    SimModule sim(Config(m));
    std::vector<uint8_t> out;
    const PidGains g = {1, 2, 3, 400, 500, 600, 65535, 32768, 0};
    const auto w = BuildPidWriteFrame(g);
    sim.Receive(w.data(), w.size(), 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(sim.pid(), g);
    sim.Receive(kPidReadRequest.data(), 2, 0, out);
    Decoded d(m);
    d.Feed(out);
    EXPECT_EQ(d.Calls("pid"), (std::vector<std::string>{"pid 1,2,3,400,500,600,65535,32768,0"}));
  }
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
  Decoded d620(ModuleModel::kKq620);
  d620.Feed(out);
  EXPECT_EQ(d620.Calls("ranges"), (std::vector<std::string>{"ranges 8,2000"}));
  EXPECT_TRUE(d620.Calls("status").empty());
  EXPECT_EQ(kq620.autoGroups(), 0u);  // KQ620: A5 75 1A ends the output
  out.clear();
  kq620.Tick(5.0, out);
  EXPECT_TRUE(out.empty());
  const auto on = BuildCommand(wire::CMD_AUTO_EULER);
  kq620.Receive(on.data(), on.size(), 5.0, out);
  kq620.Tick(5.5, out);
  EXPECT_FALSE(out.empty());

  out.clear();
  SimModule kq630(Config(ModuleModel::kKq630));
  for (uint8_t code : {wire::CMD_READ_RANGES, wire::CMD_STATUS_OR_STOP, wire::CMD_RATE_50HZ,
                       wire::CMD_STATUS_OR_STOP, wire::CMD_CALIBRATE_MAG}) {
    const auto c = BuildCommand(code);
    kq630.Receive(c.data(), c.size(), 1.0, out);
  }
  const auto st = BuildCommand(wire::CMD_STATUS_OR_STOP);
  kq630.Receive(st.data(), st.size(), 1.5, out);
  kq630.Receive(st.data(), st.size(), 10.0, out);
  Decoded d630(ModuleModel::kKq630);
  d630.Feed(out);
  EXPECT_EQ(d630.Calls("ranges"), (std::vector<std::string>{"ranges 8,2000,4800"}));
  EXPECT_EQ(d630.Calls("status"), (std::vector<std::string>{"status 3,3,2,200", "status 3,3,2,50",
                                                            "status 3,3,0,50", "status 3,3,3,50"}));
  EXPECT_EQ(kq630.rateHz(), 50);
}

TEST(SimModule, RateCommandsAndFactoryReset) {
  SimModule sim(Config(ModuleModel::kKq620, 100));
  std::vector<uint8_t> out;
  const auto r200 = BuildCommand(wire::CMD_RATE_200HZ);
  sim.Receive(r200.data(), r200.size(), 0, out);
  EXPECT_EQ(sim.rateHz(), 200);
  const PidGains g = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const auto w = BuildPidWriteFrame(g);
  sim.Receive(w.data(), w.size(), 0, out);
  const auto reset = BuildCommand(wire::CMD_FACTORY_RESET);
  sim.Receive(reset.data(), reset.size(), 0, out);
  EXPECT_EQ(sim.rateHz(), 100);
  EXPECT_EQ(sim.pid(), kFactoryPid);
  EXPECT_EQ(sim.stats().commands, 3u);
}

TEST(SimModule, YawToZero) {
  SimModule sim(Config(ModuleModel::kKq620));
  std::vector<uint8_t> out;
  const auto zero = BuildCommand(wire::CMD_YAW_ZERO_620);
  sim.Receive(zero.data(), zero.size(), 7.0, out);
  sim.AppendFrame(kOutEuler, 7.0, out);
  Decoded d(ModuleModel::kKq620);
  d.Feed(out);
  EXPECT_NEAR(d.dec.liveData.yaw, 0.0, 0.011);
}

TEST(SimModule, NoBurstAfterAGap) {
  SimModule sim(Config(ModuleModel::kKq620, 100));
  std::vector<uint8_t> out;
  sim.Tick(0, out);
  out.clear();
  sim.Tick(10.0, out);  // ten seconds without a tick: one sample, not a thousand
  Decoded d(ModuleModel::kKq620);
  d.Feed(out);
  EXPECT_EQ(d.dec.counters.framesAccepted, 4u);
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
  EXPECT_EQ(sim.stats().unknownCommands, 3u);
  EXPECT_EQ(sim.stats().commands, 1u);
}

TEST(SimModule, Groups) {
  uint32_t m = 0;
  EXPECT_TRUE(ParseGroups("euler,acc", &m));
  EXPECT_EQ(m, kOutEuler | kOutAcc);
  EXPECT_TRUE(ParseGroups("none", &m));
  EXPECT_EQ(m, 0u);
  EXPECT_TRUE(ParseGroups("all", &m));
  EXPECT_EQ(m, 31u);
  EXPECT_FALSE(ParseGroups("euler,bogus", &m));
  EXPECT_EQ(DefaultGroups(ModuleModel::kKq10), static_cast<uint32_t>(kOutEuler));
}

}  // namespace
}  // namespace kq::sim
