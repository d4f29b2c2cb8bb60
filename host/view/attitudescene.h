// The attitude view's scene: three nested frames turned by the decoded Euler angles, the box
// and arrows they carry, and the camera that looks at them. Kept free of any toolkit so the
// rotation rules, the projection and the face order are tested on their own.
#ifndef KQ_VIEW_ATTITUDESCENE_H
#define KQ_VIEW_ATTITUDESCENE_H

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/decodersink.h"  // AttitudeMapping
#include "protocol/wire.h"

namespace kq {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalized(Vec3 v);

// Images of the (scaled) local axes and of the local origin in the enclosing space.
struct Transform {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, origin;

  Vec3 operator()(Vec3 p) const { return origin + x * p.x + y * p.y + z * p.z; }
  Transform operator*(const Transform& inner) const;
};

struct EulerAngles {
  float turn = 0, pitch = 0, roll = 0;  // degrees
};

// A transform node. It keeps the last angle set of each kind, normalised to [-180, 180); its
// orientation is the starting frame turned about its own up, right and direction axes by how
// far each angle has moved from the value it held at start, so it never depends on the order
// or history of the settings. A positive angle turns clockwise seen from the tip of its axis.
class SceneNode {
 public:
  SceneNode(int parent, Vec3 direction, Vec3 up, Vec3 scale, EulerAngles stored);

  // Each returns whether the stored angle changed.
  bool SetTurnAngle(float degrees) { return Store(angles_.turn, degrees); }
  bool SetPitchAngle(float degrees) { return Store(angles_.pitch, degrees); }
  bool SetRollAngle(float degrees) { return Store(angles_.roll, degrees); }
  const EulerAngles& Angles() const { return angles_; }

  int Parent() const { return parent_; }  // index in the scene, -1 for the root
  Vec3 Right() const { return Axes()[0]; }
  Vec3 Up() const { return Axes()[1]; }
  Vec3 Direction() const { return Axes()[2]; }
  Transform Local() const;  // in the parent's space

 private:
  static bool Store(float& slot, float degrees);
  std::array<Vec3, 3> Axes() const;  // current right, up, direction in the parent's space

  int parent_;
  std::array<Vec3, 3> start_;  // right, up, direction before any angle moved
  Vec3 scale_;
  EulerAngles stored_, angles_;
};

// The scene's objects, in parent-before-child order.
enum class SceneObject : uint8_t {
  GLDummyCube1,
  GLDummyCube2,
  GLDummyCube3,
  GLCube1,
  GLArrowLine1,
  GLArrowLine2,
};
inline constexpr int kSceneObjectCount = 6;

struct Camera {
  Vec3 position{3, 0, 3};
  SceneObject target = SceneObject::GLDummyCube1;
  Vec3 up{0, 1, 0};
  double focalLength = 50;
  double depthOfView = 100;
  Vec3 lightOffset{1, 1, 2};  // light position in the camera's own frame
};

struct ScreenPoint {
  double x = 0, y = 0;  // pixels, y down, origin at the top left corner of the viewport
  double depth = 0;     // distance in front of the camera along its line of sight
};

// Perspective of the camera onto a viewport.
class Projection {
 public:
  Projection(const Camera& camera, Vec3 target, int width, int height);
  ScreenPoint operator()(Vec3 world) const;
  double Scale() const { return scale_; }  // pixels per unit at depth 1

 private:
  Vec3 eye_, right_, up_, forward_;
  double cx_, cy_, scale_;
};

struct Rgb {
  float r = 0, g = 0, b = 0;
};

struct Point2 {
  double x = 0, y = 0;
};

// A flat polygon or a line in screen space.
struct DrawItem {
  int first = 0, count = 0;  // range in SceneFrame::points
  int layer = 0;             // drawn in rising layers, each back to front
  double depth = 0;
  Rgb colour;
  bool line = false;
  SceneObject object = SceneObject::GLCube1;
};

// One picture of the scene: its items in drawing order. Reused from frame to frame so
// drawing allocates nothing once the buffers have grown.
struct SceneFrame {
  std::vector<Point2> points;
  std::vector<DrawItem> items;
  std::vector<Vec3> world;  // working space
};

class AttitudeScene {
 public:
  AttitudeScene();

  // Sets the three node angles from one Euler frame and the offset slider's position.
  // Returns whether anything moved.
  bool ApplyAttitude(AttitudeMapping mapping, float roll, float pitch, float yaw, int scrollPos);

  SceneNode& Node(SceneObject object) { return nodes_[Index(object)]; }
  const SceneNode& Node(SceneObject object) const { return nodes_[Index(object)]; }
  Transform World(SceneObject object) const;
  const Camera& GLCamera1() const { return camera_; }
  Vec3 LightPosition() const;

  std::array<Vec3, 8> BoxCorners() const;  // corner i: local x, y, z from bits 0, 1, 2
  Vec3 ArrowTip(SceneObject arrow) const;
  Projection Project(int width, int height) const;

  void BuildFrame(int width, int height, SceneFrame& frame) const;

 private:
  static int Index(SceneObject object) { return static_cast<int>(object); }

  std::vector<SceneNode> nodes_;
  Camera camera_;
};

}  // namespace kq

#endif  // KQ_VIEW_ATTITUDESCENE_H
