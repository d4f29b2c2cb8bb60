// The simulated readings: the motion scripts as one rigid body each, and the raw counts that
// the error model and the ranges make of them, read back through the host's decoder.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/ellipsoidfit.h"
#include "decodedstream.h"
#include "motion.h"
#include "protocol/frames.h"
#include "protocol/wire.h"
#include "simmodule.h"

namespace kq::sim {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

Eigen::Quaterniond Quat(const MotionSample& s) {
  return {s.quat[0], s.quat[1], s.quat[2], s.quat[3]};
}
// Sensor frame (x forward, y left, z up) from the body frame the quaternion turns
// (x forward, y right, z down), and back.
Eigen::Vector3d Flip(const Eigen::Vector3d& v) { return {v[0], -v[1], -v[2]}; }
Eigen::Vector3d Vec(const double* v) { return {v[0], v[1], v[2]}; }

class EachScript : public ::testing::TestWithParam<MotionScript> {
 protected:
  MotionSettings Settings() const { return {GetParam(), 3.0}; }
};

// Every script is one rigid body: the quaternion is the Euler angles' attitude, gravity and
// the earth field are the world's turned into the body by it, the gyroscope reads its rate
// (w = 2 conj(q) dq/dt), and it moves smoothly at 200 Hz.
TEST_P(EachScript, OneRigidBody) {
  const MotionSettings m = Settings();
  const Eigen::Vector3d down(0, 0, -1), field(kFieldNorthMicroTesla, 0, kFieldDownMicroTesla);
  const double dt = 1e-5;
  for (double t = 0.05; t < 90; t += 0.173) {
    const MotionSample s = SampleMotion(m, t);
    const Eigen::Quaterniond q = Quat(s);
    ASSERT_NEAR(q.norm(), 1.0, 1e-9) << t;
    const Eigen::Matrix3d r = q.toRotationMatrix();
    EXPECT_LT((Vec(s.acc) - Flip(r.transpose() * down)).norm(), 1e-9) << t;
    EXPECT_LT((Vec(s.mag) - Flip(r.transpose() * field)).norm(), 1e-9) << t;
    const Eigen::Quaterniond e = Eigen::AngleAxisd(s.yaw * kDeg, Eigen::Vector3d::UnitZ()) *
                                 Eigen::AngleAxisd(s.pitch * kDeg, Eigen::Vector3d::UnitY()) *
                                 Eigen::AngleAxisd(s.roll * kDeg, Eigen::Vector3d::UnitX());
    EXPECT_NEAR(std::fabs(e.dot(q)), 1.0, 1e-9) << t;

    const Eigen::Quaterniond a = Quat(SampleMotion(m, t - dt)), b = Quat(SampleMotion(m, t + dt));
    if (a.dot(b) < 0.9) continue;  // yaw wrapped: the quaternion's sign flipped
    const Eigen::Vector4d dq = (b.coeffs() - a.coeffs()) / (2 * dt);
    const Eigen::Quaterniond w =
        q.conjugate() * Eigen::Quaterniond(dq[3], dq[0], dq[1], dq[2]);
    EXPECT_LT((Vec(s.gyr) - Flip(2 * w.vec() / kDeg)).norm(), 1e-3) << t;
  }
  MotionSample prev = SampleMotion(m, 0);
  for (int i = 1; i < 200 * 90; ++i) {
    const MotionSample s = SampleMotion(m, i / 200.0);
    ASSERT_LT(Quat(s).angularDistance(Quat(prev)) / kDeg, 1.0) << i;
    ASSERT_LT(Vec(s.gyr).norm(), 500.0) << i;
    prev = s;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EachScript,
                         ::testing::Values(MotionScript::kDefault, MotionScript::kStill,
                                           MotionScript::kTumble, MotionScript::kSixFace));

TEST(MotionScripts, NamesAndStill) {
  MotionScript s = MotionScript::kDefault;
  for (const auto& [name, script] : {std::pair{"default", MotionScript::kDefault},
                                     {"still", MotionScript::kStill},
                                     {"tumble", MotionScript::kTumble},
                                     {"six-face", MotionScript::kSixFace}}) {
    EXPECT_TRUE(ParseMotionScript(name, &s)) << name;
    EXPECT_EQ(s, script);
    EXPECT_NE(MotionScriptNames().find(name), std::string::npos);
  }
  EXPECT_FALSE(ParseMotionScript("Still", &s));
  for (double t : {0.0, 7.5, 600.0}) {
    const MotionSample m = SampleMotion({MotionScript::kStill}, t);
    EXPECT_EQ(Vec(m.acc), Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(Vec(m.gyr), Eigen::Vector3d::Zero());
    EXPECT_EQ(m.roll, 0);
    EXPECT_EQ(m.pitch, 0);
  }
}

// Within a minute the tumble points the field and gravity into every region of the sphere;
// the sway of the default motion does not (which is why the tumble is there).
TEST(MotionScripts, TumbleCoversTheSphere) {
  for (const MotionScript script : {MotionScript::kTumble, MotionScript::kDefault}) {
    std::vector<Eigen::Vector3d> mag, acc;
    for (int i = 0; i < 60 * 50; ++i) {
      const MotionSample s = SampleMotion({script}, i / 50.0);
      mag.push_back(Vec(s.mag));
      acc.push_back(Vec(s.acc));
    }
    if (script == MotionScript::kTumble) {
      EXPECT_GE(analysis::SphereCoverage(mag), 0.97);
      EXPECT_GE(analysis::SphereCoverage(acc), 0.97);
    } else {
      EXPECT_LT(analysis::SphereCoverage(acc), 0.5);
    }
  }
}

// The six-face rests on each face for the rest time, still, one after another, and again.
TEST(MotionScripts, SixFaceRestsOnEveryFace) {
  for (const double rest : {2.0, 5.0}) {
    SCOPED_TRACE(rest);
    const double rate = 100, cycle = 6 * (rest + kFaceMoveS);
    std::array<int, 6> samples{};  // +x -x +y -y +z -z
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(2 * cycle * rate); ++i) {
      const MotionSample s = SampleMotion({MotionScript::kSixFace, rest}, i / rate);
      if (Vec(s.gyr).norm() > 1e-9) continue;
      int face = -1;
      for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(s.acc[axis]) > 1 - 1e-9) face = 2 * axis + (s.acc[axis] < 0 ? 1 : 0);
      }
      ASSERT_GE(face, 0) << "at rest on no face at " << i / rate;
      ++samples[static_cast<std::size_t>(face)];
      if (order.empty() || order.back() != face) order.push_back(face);
    }
    for (int f = 0; f < 6; ++f) EXPECT_NEAR(samples[std::size_t(f)], 2 * rest * rate, 2) << f;
    EXPECT_EQ(order, (std::vector<int>{4, 0, 1, 2, 5, 3, 4, 0, 1, 2, 5, 3}));
  }
}

// ---- The counts ----

SimConfig ErrorConfig(const analysis::SensorErrors& e, MotionScript script, uint32_t seed = 1) {
  SimConfig c;
  c.model = ModuleModel::kKq630;
  c.rateHz = 200;
  c.autoGroups = kOutAcc | kOutGyr | kOutMag;
  c.seed = seed;
  c.motion.script = script;
  c.errors = e;
  return c;
}

std::vector<uint8_t> Stream(const SimConfig& c, int samples) {
  SimModule sim(c);
  std::vector<uint8_t> out;
  for (int i = 0; i < samples; ++i) sim.Tick(i / c.rateHz, out);
  return out;
}

// The counts of each sample, decoded as the host decodes them.
struct Counts {
  std::vector<Eigen::Vector3d> acc, gyr, mag;
};
Counts Decode(const SimConfig& c, int samples) {
  SimModule sim(c);
  testing::DecodedStream d(c.model);
  Counts counts;
  std::vector<uint8_t> out;
  auto v = [](const int16_t* x) { return Eigen::Vector3d(x[0], x[1], x[2]); };
  for (int i = 0; i < samples; ++i) {
    out.clear();
    sim.Tick(i / c.rateHz, out);
    d.Feed(out);
    counts.acc.push_back(v(d.liveData().acc));
    counts.gyr.push_back(v(d.liveData().gyr));
    counts.mag.push_back(v(d.liveData().mag));
  }
  return counts;
}

Eigen::Vector3d Mean(const std::vector<Eigen::Vector3d>& v) {
  Eigen::Vector3d m = Eigen::Vector3d::Zero();
  for (const auto& x : v) m += x;
  return m / static_cast<double>(v.size());
}
Eigen::Vector3d Deviation(const std::vector<Eigen::Vector3d>& v) {
  const Eigen::Vector3d m = Mean(v);
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  for (const auto& x : v) s += (x - m).cwiseAbs2();
  return (s / static_cast<double>(v.size() - 1)).cwiseSqrt();
}

// One seed, one stream, byte for byte; another seed, other noise.
TEST(SensorErrors, TheSameSeedGivesTheSameCounts) {
  analysis::SensorErrors e;
  for (auto& g : e.gyr) g = {0.2, 0.01, 0.002, 1e-4};
  for (auto& a : e.acc) a = {0.01, 1.002, 1e-4};
  e.mag.noise = 0.3;
  const auto a = Stream(ErrorConfig(e, MotionScript::kTumble, 5), 2000);
  EXPECT_EQ(a, Stream(ErrorConfig(e, MotionScript::kTumble, 5), 2000));
  EXPECT_NE(a, Stream(ErrorConfig(e, MotionScript::kTumble, 6), 2000));
}

// Lying still, the counts' mean is the set bias and scale, their scatter the set noise at
// the rate, all in the ranges' counts: loose bounds, a few standard errors wide.
TEST(SensorErrors, StillCountsHaveTheSetBiasScaleAndNoise) {
  analysis::SensorErrors e;
  const double gyrBias[3] = {0.5, -0.3, 0.2}, accBias[3] = {0.02, -0.015, 0.01};
  const double accScale[3] = {1.0, 1.0, 1.01};
  for (int i = 0; i < 3; ++i) {
    e.gyr[i] = {gyrBias[i], 0.02, 0, 0};  // 1.2 deg/sqrt(h)
    e.acc[i] = {accBias[i], accScale[i], 200e-6};
  }
  e.mag = {{10, -5, 3}, Eigen::Matrix3d::Identity(), 50, 0.5};
  SimConfig c = ErrorConfig(e, MotionScript::kStill);
  c.ranges = {2, 250, 100};
  const int n = 20000;
  const Counts counts = Decode(c, n);
  const double perSample = std::sqrt(c.rateHz);
  const double gyrCount = 32768.0 / 250, accCount = 32768.0 / 2, magCount = 32768.0 / 100;
  const Eigen::Vector3d gyrMean = Mean(counts.gyr), accMean = Mean(counts.acc);
  const Eigen::Vector3d magMean = Mean(counts.mag);
  const Eigen::Vector3d gyrDev = Deviation(counts.gyr), accDev = Deviation(counts.acc);
  const Eigen::Vector3d magDev = Deviation(counts.mag);
  const Eigen::Vector3d trueField =
      Flip(Eigen::Vector3d(kFieldNorthMicroTesla, 0, kFieldDownMicroTesla).normalized() * 50);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double gyrSigma = 0.02 * perSample * gyrCount, accSigma = 200e-6 * perSample * accCount;
    EXPECT_NEAR(gyrMean[i], gyrBias[i] * gyrCount, 5 * gyrSigma / std::sqrt(n));
    EXPECT_NEAR(gyrDev[i], gyrSigma, 0.05 * gyrSigma);
    const double accTrue = i == 2 ? 1.0 : 0.0;
    EXPECT_NEAR(accMean[i], (accScale[i] * accTrue + accBias[i]) * accCount,
                5 * accSigma / std::sqrt(n));
    EXPECT_NEAR(accDev[i], accSigma, 0.05 * accSigma);
    EXPECT_NEAR(magMean[i], (trueField[i] + e.mag.hardIron[i]) * magCount,
                5 * 0.5 * magCount / std::sqrt(n));
    EXPECT_NEAR(magDev[i], 0.5 * magCount, 0.05 * 0.5 * magCount);
  }
}

// The range frame says the ranges the counts follow: a known reading is value / range x 32768
// counts in the ranges the module answers with, held at the int16 limits beyond them.
TEST(SensorErrors, TheRangeAnswerIsTheScaleOfTheCounts) {
  struct Case {
    SensorRanges ranges;
    double gyroBias;  // deg/s, on a module lying still
    int16_t gyr;      // the count it gives
  };
  const Case cases[] = {
      {{8, 2000, 4800}, 100, 1638},
      {{2, 250, 100}, 100, 13107},
      {{4, 250, 1000}, 300, 32767},
      {{16, 250, 50}, -300, -32768},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ranges.gyrDps);
    analysis::SensorErrors e;
    for (auto& g : e.gyr) g.bias = k.gyroBias;
    SimConfig c = ErrorConfig(e, MotionScript::kStill);
    c.ranges = k.ranges;
    SimModule sim(c);
    testing::DecodedStream d(c.model);
    std::vector<uint8_t> out;
    const auto ask = BuildCommand(wire::CMD_READ_RANGES);
    sim.Receive(ask.data(), ask.size(), 0, out);
    sim.Tick(0, out);
    d.Feed(out);
    const std::vector<std::string> ranges = d.Calls("ranges");
    ASSERT_EQ(ranges.size(), 1u);
    int acc = 0, gyr = 0, mag = 0;
    ASSERT_EQ(std::sscanf(ranges[0].c_str(), "ranges %d,%d,%d", &acc, &gyr, &mag), 3);
    EXPECT_EQ(acc, k.ranges.accG);
    EXPECT_EQ(gyr, k.ranges.gyrDps);
    EXPECT_EQ(mag, k.ranges.magMicroTesla);
    const LiveData& live = d.liveData();
    EXPECT_EQ(live.acc[2], std::lround(32768.0 / acc)) << "1 g";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(live.gyr[i], k.gyr);
    const Eigen::Vector3d field =
        Flip(Eigen::Vector3d(kFieldNorthMicroTesla, 0, kFieldDownMicroTesla));
    for (int i = 0; i < 3; ++i) {
      const double counts = std::clamp(std::round(field[i] / mag * 32768), -32768.0, 32767.0);
      EXPECT_EQ(live.mag[i], counts) << i;
    }
  }
}

// The acc/gyro calibration takes out the set gyro bias, not the noise.
TEST(SensorErrors, CalibrationRemovesTheSetGyroBias) {
  analysis::SensorErrors e;
  for (auto& g : e.gyr) g = {2.0, 0, 0, 0};
  SimConfig c = ErrorConfig(e, MotionScript::kStill);
  SimModule sim(c);
  testing::DecodedStream d(c.model);
  std::vector<uint8_t> out;
  sim.Tick(0, out);
  d.Feed(out);
  EXPECT_EQ(d.liveData().gyr[0], std::lround(2.0 / kGyrRangeDps * 32768));
  out.clear();
  const auto calibrate = BuildCommand(wire::CMD_CALIBRATE_ACC_GYR);
  sim.Receive(calibrate.data(), calibrate.size(), 0.1, out);
  sim.Tick(0.1, out);
  d.Feed(out);
  EXPECT_EQ(d.liveData().gyr[0], 0);
}

}  // namespace
}  // namespace kq::sim
