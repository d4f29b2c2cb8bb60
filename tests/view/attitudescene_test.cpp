#include "view/attitudescene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

using M = AttitudeMapping;
using O = SceneObject;

struct Attitude {
  M mapping;
  float roll, pitch, yaw;
  int scroll;
};

void ExpectNear(Vec3 actual, Vec3 expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void Apply(AttitudeScene& scene, const Attitude& a) {
  scene.ApplyAttitude(a.mapping, a.roll, a.pitch, a.yaw, a.scroll);
}

struct RoutingCase {
  const char* what;
  Attitude attitude;
  float turn1, pitch3, roll2;  // GLDummyCube1 turn, GLDummyCube3 pitch, GLDummyCube2 roll
};

const RoutingCase kRouting[] = {
    {"5A all zero", {M::kUpload, 0, 0, 0, 0}, 0, 0, 0},
    {"5A yaw adds to the slider", {M::kUpload, 0, 0, 10, 30}, 40, 0, 0},
    {"KQ10 yaw adds to the slider alike", {M::kKq10, 0, 0, 10, 30}, 40, 0, 0},
    {"KQ10 pitch drives the pitch node reversed", {M::kKq10, 0, 15, 0, 0}, 0, -15, 0},
    {"KQ10 roll drives the roll node", {M::kKq10, 12, 0, 0, 0}, 0, 0, 12},
    {"5A roll drives the pitch node, pitch the roll node", {M::kUpload, 12, -7, 0, 0}, 0, 12, -7},
    {"slider at -180", {M::kUpload, 0, 0, 0, -180}, -180, 0, 0},
    {"slider at 180 is the same turn", {M::kUpload, 0, 0, 0, 180}, -180, 0, 0},
    {"turn beyond half a turn is normalised", {M::kKq10, 0, 0, -10, -180}, 170, 0, 0},
    {"5A yaw 179 plus slider 90", {M::kUpload, 0, 0, 179, 90}, -91, 0, 0},
    {"fractions pass as float", {M::kUpload, 0.01f, -0.01f, 0.25f, 1}, 1.25f, 0.01f, -0.01f},
};

TEST(AttitudeSceneTest, EachAngleGoesToItsNodeWithItsSign) {
  for (const RoutingCase& c : kRouting) {
    SCOPED_TRACE(c.what);
    AttitudeScene scene;
    Apply(scene, {M::kUpload, 33, 44, 55, 66});  // earlier frame, must not matter
    Apply(scene, c.attitude);
    const EulerAngles n1 = scene.Node(O::GLDummyCube1).Angles();
    const EulerAngles n2 = scene.Node(O::GLDummyCube2).Angles();
    const EulerAngles n3 = scene.Node(O::GLDummyCube3).Angles();
    EXPECT_FLOAT_EQ(n1.turn, c.turn1);
    EXPECT_FLOAT_EQ(n3.pitch, c.pitch3);
    EXPECT_FLOAT_EQ(n2.roll, c.roll2);
    // Every other angle keeps what the form stored.
    EXPECT_EQ(n1.pitch, 0);
    EXPECT_EQ(n1.roll, 0);
    EXPECT_EQ(n2.turn, 90);
    EXPECT_EQ(n2.pitch, 0);
    EXPECT_EQ(n3.turn, 0);
    EXPECT_EQ(n3.roll, 0);
  }
}

TEST(AttitudeSceneTest, ReportsWhetherAnythingMoved) {
  AttitudeScene scene;
  EXPECT_FALSE(scene.ApplyAttitude(M::kUpload, 0, 0, 0, 0)) << "the form's own orientation";
  EXPECT_TRUE(scene.ApplyAttitude(M::kUpload, 1, 2, 3, 0));
  EXPECT_FALSE(scene.ApplyAttitude(M::kUpload, 1, 2, 3, 0));
  EXPECT_TRUE(scene.ApplyAttitude(M::kUpload, 1, 2, 3, 4)) << "slider moved";
  EXPECT_FALSE(scene.ApplyAttitude(M::kUpload, 1, 2, 3, 4));
  EXPECT_FALSE(scene.ApplyAttitude(M::kUpload, 1, 2, 363, 4)) << "a full turn more is the same";
}

TEST(AttitudeSceneTest, OrientationDependsOnlyOnTheLastFrame) {
  const Attitude last{M::kUpload, 25, -60, 130, 15};
  AttitudeScene fresh;
  Apply(fresh, last);
  AttitudeScene travelled;
  for (const Attitude& a :
       {Attitude{M::kKq10, 80, 70, -20, -90}, Attitude{M::kUpload, -5, 170, 3, 44}, last}) {
    Apply(travelled, a);
  }
  const auto expected = fresh.BoxCorners(), actual = travelled.BoxCorners();
  for (size_t i = 0; i < expected.size(); ++i) ExpectNear(actual[i], expected[i]);

  const auto start = AttitudeScene().BoxCorners();
  Apply(travelled, {M::kUpload, 0, 0, 0, 0});
  const auto back = travelled.BoxCorners();
  for (size_t i = 0; i < start.size(); ++i) ExpectNear(back[i], start[i]);
}

// Setting an angle rotates a node about its own axis for that angle, which therefore stays put.
TEST(AttitudeSceneTest, AnglesTurnAboutTheNodesOwnAxes) {
  struct Case {
    const char* what;
    bool (SceneNode::*set)(float);
    Vec3 (SceneNode::*fixed_axis)() const;
  };
  const Case cases[] = {
      {"turn about up", &SceneNode::SetTurnAngle, &SceneNode::Up},
      {"pitch about right", &SceneNode::SetPitchAngle, &SceneNode::Right},
      {"roll about direction", &SceneNode::SetRollAngle, &SceneNode::Direction},
  };
  for (const Case& c : cases) {
    for (O object : {O::GLDummyCube1, O::GLDummyCube2, O::GLDummyCube3, O::GLArrowLine2}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(static_cast<int>(object));
      AttitudeScene scene;
      SceneNode& node = scene.Node(object);
      const Vec3 axis = (node.*c.fixed_axis)();
      const Vec3 dir = node.Direction(), up = node.Up();
      (node.*c.set)(37);
      ExpectNear((node.*c.fixed_axis)(), axis);
      EXPECT_TRUE(std::abs(Dot(node.Direction(), dir) - 1) > 1e-3 ||
                  std::abs(Dot(node.Up(), up) - 1) > 1e-3)
          << "the node did not turn";
    }
  }
}

TEST(AttitudeSceneTest, StartingFrameOfTheForm) {
  const AttitudeScene scene;
  // The box lies along world x, thin in y; the red arrow points along +x, the green one up.
  ExpectNear(scene.BoxCorners()[0], {1, -0.2, 0.5});
  ExpectNear(scene.BoxCorners()[7], {-1, 0.2, -0.5});
  ExpectNear(scene.ArrowTip(O::GLArrowLine2), {2.25, 0, 0});
  ExpectNear(scene.ArrowTip(O::GLArrowLine1), {0, 0.6, 0});
}

// The box moves as the module does: a positive pitch raises the nose, a positive roll lowers
// the right side, a positive yaw turns clockwise seen from above (world up is +y). The top is
// at the green tip. A 0x5A module's nose is at the red tip (+x, right on the screen), its right
// side at +z (the long side the camera sees on the left). A KQ10 module lies a quarter turn
// clockwise from that: nose at +z, right side at -x, so the red tip marks its left. Figures
// worked out from those frames, seen from (3, 0, 3); at rest green (208.50, 133.77), red
// (321.89, 160.50). On the screen a rising nose lifts the red tip (5A) or leans the green tip
// back to the right (KQ10); a falling right side leans the green tip to the left (5A) or lifts
// the red tip (KQ10); a clockwise turn swings the red tip towards the camera, to the left.
TEST(AttitudeSceneTest, ArrowTipsLandWhereTheModulesAnglesPutThem) {
  struct Case {
    const char* what;
    Attitude attitude;
    Point2 green, red;
  };
  const Case cases[] = {
      {"5A pitch +30: nose up", {M::kUpload, 0, 30, 0, 0}, {199.50, 138.46}, {299.39, 86.29}},
      {"5A pitch -30: nose down", {M::kUpload, 0, -30, 0, 0}, {218.45, 136.14}, {299.39, 234.71}},
      {"5A roll +30: right down", {M::kUpload, 30, 0, 0, 0}, {198.55, 136.14}, {321.89, 160.50}},
      {"5A roll -30: right up", {M::kUpload, -30, 0, 0, 0}, {217.50, 138.46}, {321.89, 160.50}},
      {"5A yaw +30: clockwise", {M::kUpload, 0, 0, 30, 0}, {208.50, 133.77}, {261.68, 160.50}},
      {"5A yaw -30: anticlockwise", {M::kUpload, 0, 0, -30, 0}, {208.50, 133.77}, {320.71, 160.50}},
      {"KQ10 pitch +30: nose up", {M::kKq10, 0, 30, 0, 0}, {217.50, 138.46}, {321.89, 160.50}},
      {"KQ10 pitch -30: nose down", {M::kKq10, 0, -30, 0, 0}, {198.55, 136.14}, {321.89, 160.50}},
      {"KQ10 roll +30: right down", {M::kKq10, 30, 0, 0, 0}, {199.50, 138.46}, {299.39, 86.29}},
      {"KQ10 roll -30: right up", {M::kKq10, -30, 0, 0, 0}, {218.45, 136.14}, {299.39, 234.71}},
      {"KQ10 yaw +30: clockwise", {M::kKq10, 0, 0, 30, 0}, {208.50, 133.77}, {261.68, 160.50}},
      {"KQ10 yaw -30: anticlockwise", {M::kKq10, 0, 0, -30, 0}, {208.50, 133.77}, {320.71, 160.50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttitudeScene scene;
    Apply(scene, c.attitude);
    const Projection project = scene.Project(417, 321);
    const ScreenPoint green = project(scene.ArrowTip(O::GLArrowLine1));
    const ScreenPoint red = project(scene.ArrowTip(O::GLArrowLine2));
    EXPECT_NEAR(green.x, c.green.x, 0.01);
    EXPECT_NEAR(green.y, c.green.y, 0.01);
    EXPECT_NEAR(red.x, c.red.x, 0.01);
    EXPECT_NEAR(red.y, c.red.y, 0.01);
  }
}

// The same rule read off the box itself, for either mapping: the centre of its nose face and
// of its right face, taken in the box's own frame so they ride along.
TEST(AttitudeSceneTest, NoseRightSideAndHeadingFollowTheModule) {
  struct Family {
    M mapping;
    Vec3 nose, right;  // face centres in GLCube1's frame (local x, z lie along world -x, -z)
  };
  const Family families[] = {
      {M::kUpload, {-0.5, 0, 0}, {0, 0, -0.5}},
      {M::kKq10, {0, 0, -0.5}, {0.5, 0, 0}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.mapping == M::kKq10 ? "KQ10" : "5A");
    const AttitudeScene rest;
    const Projection project = rest.Project(417, 321);
    const Transform box0 = rest.World(O::GLCube1);
    const Vec3 nose0 = box0(f.nose), right0 = box0(f.right);
    // Right is nose x up: a right-handed module, not its mirror image.
    ExpectNear(Normalized(Cross(nose0, {0, 1, 0})), Normalized(right0));
    for (float a : {30.0f, -30.0f}) {
      SCOPED_TRACE(a);
      AttitudeScene scene;
      Apply(scene, {f.mapping, 0, a, 0, 0});
      const double nose_rise = project(box0(f.nose)).y - project(scene.World(O::GLCube1)(f.nose)).y;
      EXPECT_GT(nose_rise * a, 0) << "pitch moves the nose up on the screen when positive";

      Apply(scene, {f.mapping, a, 0, 0, 0});
      const double right_drop =
          project(scene.World(O::GLCube1)(f.right)).y - project(box0(f.right)).y;
      EXPECT_GT(right_drop * a, 0) << "roll moves the right side down on the screen when positive";

      Apply(scene, {f.mapping, 0, 0, a, 0});
      const Vec3 nose = scene.World(O::GLCube1)(f.nose);
      EXPECT_NEAR(nose.y, 0, 1e-9);
      EXPECT_GT(Dot(nose - nose0, right0) * a, 0)
          << "yaw swings the nose to the right when positive";
    }
  }
}

TEST(AttitudeSceneTest, SliderAtMinus180TurnsTheBoxHalfATurnAboutWorldUp) {
  AttitudeScene scene;
  Apply(scene, {M::kUpload, 0, 0, 0, 0});
  Apply(scene, {M::kUpload, 0, 0, 0, -180});
  ExpectNear(scene.ArrowTip(O::GLArrowLine2), {-2.25, 0, 0});
  ExpectNear(scene.ArrowTip(O::GLArrowLine1), {0, 0.6, 0});
}

TEST(AttitudeSceneTest, TargetProjectsToTheViewportCentre) {
  const AttitudeScene scene;
  const ScreenPoint centre = scene.Project(417, 321)({0, 0, 0});
  EXPECT_DOUBLE_EQ(centre.x, 208.5);
  EXPECT_DOUBLE_EQ(centre.y, 160.5);
  EXPECT_NEAR(centre.depth, std::sqrt(18.0), 1e-12);
}

// Corner 0 is local (-,-,-), corner 7 (+,+,+); values worked out with explicit right-handed
// rotation matrices, the node angles turning the other way:
// world = Ry(-turn1) diag(-1, 1, -1) Rz(-roll2) Rx(-pitch3) diag(2, 0.4, 1) corner,
// seen from (3, 0, 3) with 50 mm at 96 dpi = 188.976 px per unit of depth.
TEST(AttitudeSceneTest, BoxCornersProjectWhereWorkedOutByHand) {
  struct Case {
    const char* what;
    Attitude attitude;
    int corner;
    double x, y;
  };
  const Case cases[] = {
      {"rest", {M::kUpload, 0, 0, 0, 0}, 0, 229.50, 172.38},
      {"rest", {M::kUpload, 0, 0, 0, 0}, 7, 195.90, 153.37},
      {"KQ10 yaw -90: turn -90", {M::kKq10, 0, 0, -90, 0}, 0, 252.11, 168.72},
      {"KQ10 yaw -90: turn -90", {M::kKq10, 0, 0, -90, 0}, 7, 156.96, 150.78},
      {"5A roll 30: pitch node 30", {M::kUpload, 30, 0, 0, 0}, 0, 235.51, 184.73},
      {"5A roll 30: pitch node 30", {M::kUpload, 30, 0, 0, 0}, 7, 191.31, 145.08},
      {"5A mixed", {M::kUpload, 20, -40, 30, 10}, 0, 190.33, 207.70},
      {"5A mixed", {M::kUpload, 20, -40, 30, 10}, 7, 222.38, 124.45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.corner);
    AttitudeScene scene;
    Apply(scene, c.attitude);
    const ScreenPoint p = scene.Project(417, 321)(scene.BoxCorners()[c.corner]);
    EXPECT_NEAR(p.x, c.x, 0.01);
    EXPECT_NEAR(p.y, c.y, 0.01);
  }
}

TEST(AttitudeSceneTest, FrameDrawsLayerByLayerEachBackToFrontWithoutHiddenFaces) {
  AttitudeScene scene;
  SceneFrame frame;
  for (const Attitude& a :
       {Attitude{M::kUpload, 0, 0, 0, 0}, Attitude{M::kUpload, 50, -30, 120, 0}}) {
    Apply(scene, a);
    scene.BuildFrame(417, 321, frame);
    ASSERT_FALSE(frame.items.empty());
    EXPECT_TRUE(std::is_sorted(frame.items.begin(), frame.items.end(),
                               [](const DrawItem& x, const DrawItem& y) {
                                 return x.layer != y.layer ? x.layer < y.layer : x.depth > y.depth;
                               }));
    // Closed solids: about half their 6 + 2 x 33 faces turn away from the camera.
    const auto polygons = std::count_if(frame.items.begin(), frame.items.end(),
                                        [](const DrawItem& i) { return !i.line; });
    EXPECT_GT(polygons, 20);
    EXPECT_LT(polygons, 55);
  }
}

// An arrow that leaves the box through a face the camera sees stands in front of the box;
// through a hidden face, behind it. Drawn the wrong way round the box hides a near arrow, or a
// far one shows through the box.
TEST(AttitudeSceneTest, ArrowsAreDrawnOnTheSideOfTheBoxTheyStandOn) {
  struct Case {
    const char* what;
    Attitude attitude;
    bool green_in_front, red_in_front;
  };
  const Case cases[] = {
      // The camera at height 0 sees neither the top nor the bottom face.
      {"rest: red leaves through the near end", {M::kUpload, 0, 0, 0, 0}, false, true},
      {"half a turn: red points away", {M::kKq10, 0, 0, 180, 0}, false, false},
      {"nose down 90: green to the camera side, red down", {M::kUpload, 0, -90, 0, 0}, true, false},
      {"tilted to the camera: top face shows", {M::kUpload, 0, 40, -135, 0}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttitudeScene scene;
    Apply(scene, c.attitude);
    SceneFrame frame;
    scene.BuildFrame(417, 321, frame);
    int first_box = -1, last_box = -1;
    for (int i = 0; i < static_cast<int>(frame.items.size()); ++i) {
      if (frame.items[i].line || frame.items[i].object != O::GLCube1) continue;
      if (first_box < 0) first_box = i;
      last_box = i;
    }
    ASSERT_GE(first_box, 0);
    for (int i = 0; i < static_cast<int>(frame.items.size()); ++i) {
      const O object = frame.items[i].object;
      if (object == O::GLCube1) continue;
      SCOPED_TRACE(object == O::GLArrowLine1 ? "green" : "red");
      if (object == O::GLArrowLine1 ? c.green_in_front : c.red_in_front) {
        EXPECT_GT(i, last_box);
      } else {
        EXPECT_LT(i, first_box);
      }
    }
  }
}

}  // namespace
}  // namespace kq
