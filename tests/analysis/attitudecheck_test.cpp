/*
 * Checks the comparison of a module's Euler angles with its quaternion, frame by frame, and the
 * timing report made from the same frames. Simulated motion is rounded to the resolution of the
 * wire, then a test damages chosen frames, drops some or leaves them as they are, and hands the
 * list to CheckAttitude. Since the damage is placed at known indices, the expected flags, gaps and
 * histogram bins can be worked out by hand.
 */
#include "analysis/attitudecheck.h"

#include <gtest/gtest.h>

#include <cmath>

#include "motion.h"

namespace kq::analysis {
namespace {

// The simulator's motion, rounded as the wire rounds it: 0.01 deg, 0.0001.
std::vector<AttitudeSample> Frames(int n, double period) {
  std::vector<AttitudeSample> out;
  for (int i = 0; i < n; ++i) {
    // Multiplying instead of adding up the period keeps rounding errors from growing along the
    // recording.
    const double t = i * period;
    const sim::MotionSample s = sim::SampleMotion(t, 17.0);
    AttitudeSample f;
    f.t = t;
    f.roll = std::round(s.roll * 100) / 100;
    f.pitch = std::round(s.pitch * 100) / 100;
    f.yaw = std::round(s.yaw * 100) / 100;
    for (int k = 0; k < 4; ++k)
      f.quat[static_cast<std::size_t>(k)] = std::round(s.quat[k] * 1e4) / 1e4;
    out.push_back(f);
  }
  return out;
}

TEST(AttitudeCheck, TheModulesTwoOutputsAgreeToTheWiresResolution) {
  const auto frames = Frames(3000, 0.01);
  const auto c = CheckAttitude(frames);
  ASSERT_TRUE(c.ok()) << c.error().message;
  EXPECT_EQ(c->frames, 3000u);
  EXPECT_LT(c->maxDeg, kWireFloorDeg);
  // Angles and quaternion are rounded separately, so they cannot agree exactly; a maximum of 0
  // would mean the two were not really compared.
  EXPECT_GT(c->maxDeg, 0.0);
  EXPECT_TRUE(c->flagged.empty());
  EXPECT_TRUE(c->nearVertical.empty());
  EXPECT_EQ(c->dropped, 0u);
  EXPECT_NEAR(c->period, 0.01, 1e-12);
}

TEST(AttitudeCheck, FlagsFramesWhoseAttitudesPart) {
  auto frames = Frames(500, 0.01);
  // Only the angles are changed, the quaternion stays. Turning one Euler angle by some amount
  // turns the whole attitude by the same amount, so the 2.0 on the pitch below must come back as
  // about 2 degrees.
  frames[100].roll += 0.3;  // under the flag
  frames[200].yaw += 0.8;   // over it
  frames[300].pitch -= 2.0;
  const auto c = CheckAttitude(frames);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->flagged, (std::vector<std::size_t>{200, 300}));
  EXPECT_EQ(c->maxAt, 300u);
  EXPECT_NEAR(c->maxDeg, 2.0, 0.02);
}

TEST(AttitudeCheck, AnotherConventionIsFlaggedEverywhere) {
  auto frames = Frames(500, 0.01);
  // Scalar last instead of first; or the angles taken as XYZ: both show at once.
  auto scalarLast = frames;
  // The right side is built completely before it is assigned, so the old elements can be read
  // while they are being reordered.
  for (auto& f : scalarLast) f.quat = {f.quat[1], f.quat[2], f.quat[3], f.quat[0]};
  auto c = CheckAttitude(scalarLast);
  ASSERT_TRUE(c.ok());
  EXPECT_GT(c->flagged.size(), 490u);
  auto swapped = frames;
  for (auto& f : swapped) std::swap(f.roll, f.pitch);
  c = CheckAttitude(swapped);
  ASSERT_TRUE(c.ok());
  // Swapping changes little in frames where roll and pitch are nearly equal, so some may stay
  // unflagged.
  EXPECT_GT(c->flagged.size(), 450u);
}

TEST(AttitudeCheck, NearVerticalPitchIsListedAndTheCheckStillHolds) {
  std::vector<AttitudeSample> frames;
  for (int i = 0; i < 100; ++i) {
    AttitudeSample f;
    f.t = i * 0.02;
    f.roll = 30;
    // Frame 50 has 80 + 50 * 0.1 = 85 degrees and is the first one listed, which leaves frames 50
    // to 99, fifty in all.
    f.pitch = 80 + i * 0.1;  // through 85 up to 89.9
    f.yaw = -50;
    const Eigen::Quaterniond q = EulerToQuaternion(f.roll, f.pitch, f.yaw);
    f.quat = {q.w(), q.x(), q.y(), q.z()};
    frames.push_back(f);
  }
  const auto c = CheckAttitude(frames);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->nearVertical.size(), 50u);
  EXPECT_EQ(c->nearVertical.front(), 50u);
  EXPECT_LT(c->maxDeg, 1e-6);
}

TEST(AttitudeCheck, DroppedFramesAndTheIntervalHistogram) {
  auto all = Frames(1000, 0.01);
  std::vector<AttitudeSample> frames;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i == 100 || (i >= 500 && i < 503)) continue;  // one lost, then three
    frames.push_back(all[i]);
  }
  // The interval before this frame grows to 0.0145 s and the one after it shrinks to 0.0055 s;
  // neither may count as a loss.
  frames[700].t += 0.0045;  // late, not lost
  const auto c = CheckAttitude(frames);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->dropped, 4u);
  ASSERT_EQ(c->gaps.size(), 2u);
  EXPECT_EQ(c->gaps[0].lost, 1u);
  EXPECT_EQ(c->gaps[1].lost, 3u);
  EXPECT_NEAR(c->gaps[1].seconds, 0.04, 1e-9);
  const auto& h = c->intervals;
  EXPECT_NEAR(h.binWidth, 0.001, 1e-12);
  // Thirty bins of 0.001 s reach to 0.03 s. The 0.04 s gap lies beyond that and goes into the last
  // bin, so the counts still add up to one less than the number of frames.
  ASSERT_EQ(h.counts.size(), 30u);
  std::size_t total = 0;
  for (std::size_t n : h.counts) total += n;
  EXPECT_EQ(total, frames.size() - 1);
  EXPECT_EQ(h.counts[20], 1u);  // 0.02 s
  EXPECT_EQ(h.counts[29], 1u);  // 0.04 s, in the last bin
  EXPECT_EQ(h.counts[14], 1u);  // 0.0145 s
  EXPECT_EQ(h.counts[5], 1u);   // 0.0055 s
}

TEST(AttitudeCheck, RefusesNoFramesAZeroQuaternionANonNumberAndTimeGoingBack) {
  EXPECT_EQ(CheckAttitude({}).error().kind, ErrorKind::kTooFewSamples);
  // The frames are made anew for each case, so that a refusal has a single cause.
  auto frames = Frames(10, 0.01);
  frames[4].quat = {0, 0, 0, 0};
  EXPECT_EQ(CheckAttitude(frames).error().kind, ErrorKind::kDegenerate);
  frames = Frames(10, 0.01);
  frames[2].pitch = std::nan("");
  EXPECT_EQ(CheckAttitude(frames).error().kind, ErrorKind::kDegenerate);
  frames = Frames(10, 0.01);
  frames[6].t = 0.0;
  EXPECT_EQ(CheckAttitude(frames).error().kind, ErrorKind::kBadInput);
}

}  // namespace
}  // namespace kq::analysis
