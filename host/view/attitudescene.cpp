#include "view/attitudescene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kq {
namespace {

constexpr double kNearPlane = 0.1;
constexpr float kSceneAmbient = 0.15f;
// The focal length is read as millimetres on a 96 dpi screen at the window's design size of
// the viewer; other sizes scale the picture with them.
constexpr double kPixelsPerMm = 96.0 / 25.4;
constexpr double kDesignWidth = 417, kDesignHeight = 321;

struct NodeSetup {
  SceneObject parent;  // the object itself for a child of the scene root
  Vec3 direction, up, scale;
  EulerAngles stored;
};

constexpr NodeSetup kNodeSetup[kSceneObjectCount] = {
    {SceneObject::GLDummyCube1, {0, 0, 1}, {0, 1, 0}, {1, 1, 1}, {}},
    {SceneObject::GLDummyCube1, {0, 0, -1}, {0, 1, 0}, {1, 1, 1}, {.turn = 90}},
    {SceneObject::GLDummyCube2, {0, 0, 1}, {0, 1, 0}, {1, 1, 1}, {}},
    {SceneObject::GLDummyCube3, {0, 0, 1}, {0, 1, 0}, {2, 0.4, 1}, {}},
    {SceneObject::GLCube1, {0, 1, 0}, {0, 0, -1}, {1, 1, 1}, {.pitch = 90}},
    {SceneObject::GLDummyCube2, {-1, 0, 0}, {0, 1, 0}, {1, 1, 1.5}, {.turn = -90}},
};

// Arrow: a shaft along local z from its base at the origin, the head on its top end.
constexpr double kShaftLength = 1, kShaftRadius = 0.1;
constexpr double kHeadLength = 0.5, kHeadRadius = 0.2;
constexpr int kArrowSides = 16;
constexpr int kShaftRings = 3;  // short pieces keep the painter's order right where the
                                // shaft leaves the box

struct Segment {
  Vec3 a, b;
  Rgb colour;
};

// Faces are convex polygons wound counter-clockwise seen from outside.
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<int> faceSizes;
  std::vector<int> indices;
  std::vector<Segment> lines;  // unlit

  void AddFace(std::initializer_list<int> face) {
    faceSizes.push_back(static_cast<int>(face.size()));
    indices.insert(indices.end(), face);
  }
};

Vec3 OnAxis(int axis, double v) { return {axis == 0 ? v : 0, axis == 1 ? v : 0, axis == 2 ? v : 0}; }

Mesh MakeBox() {
  Mesh m;
  for (int i = 0; i < 8; ++i) {
    m.vertices.push_back({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
  }
  // For the face on axis a the next two axes b, c run (-,-) (+,-) (+,+) (-,+).
  for (int a = 0; a < 3; ++a) {
    const int b = 1 << ((a + 1) % 3), c = 1 << ((a + 2) % 3), high = 1 << a;
    m.AddFace({high, high | b, high | b | c, high | c});
    m.AddFace({c, b | c, b, 0});
  }
  // Local axes, outside the box only: inside it they are hidden anyway.
  const Rgb axis_colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    for (double sign : {-1.0, 1.0}) {
      m.lines.push_back({OnAxis(a, 0.5 * sign), OnAxis(a, sign), axis_colours[a]});
    }
  }
  return m;
}

Mesh MakeArrow() {
  Mesh m;
  auto ring = [&m](double radius, double z) {
    const int first = static_cast<int>(m.vertices.size());
    for (int k = 0; k < kArrowSides; ++k) {
      const double phi = 2 * std::numbers::pi * k / kArrowSides;
      m.vertices.push_back({radius * std::cos(phi), radius * std::sin(phi), z});
    }
    return first;
  };
  auto next = [](int first, int k) { return first + (k + 1) % kArrowSides; };
  auto disc_facing_down = [&m](int first) {
    m.faceSizes.push_back(kArrowSides);
    for (int k = kArrowSides - 1; k >= 0; --k) m.indices.push_back(first + k);
  };

  int lower = ring(kShaftRadius, 0);
  disc_facing_down(lower);
  for (int r = 1; r <= kShaftRings; ++r) {
    const int upper = ring(kShaftRadius, kShaftLength * r / kShaftRings);
    for (int k = 0; k < kArrowSides; ++k) {
      m.AddFace({lower + k, next(lower, k), next(upper, k), upper + k});
    }
    lower = upper;
  }
  const int base = ring(kHeadRadius, kShaftLength);
  disc_facing_down(base);
  const int apex = static_cast<int>(m.vertices.size());
  m.vertices.push_back({0, 0, kShaftLength + kHeadLength});
  for (int k = 0; k < kArrowSides; ++k) m.AddFace({base + k, next(base, k), apex});
  return m;
}

const Mesh& BoxMesh() {
  static const Mesh mesh = MakeBox();
  return mesh;
}

const Mesh& ArrowMesh() {
  static const Mesh mesh = MakeArrow();
  return mesh;
}

struct Shape {
  SceneObject object;
  const Mesh& (*mesh)();
  Rgb ambient, diffuse;
};

constexpr Rgb kDefaultAmbient{0.2f, 0.2f, 0.2f};
constexpr Shape kShapes[] = {
    {SceneObject::GLCube1, BoxMesh, {0.9f, 0.91f, 0.98f}, {0, 0.498f, 1}},
    {SceneObject::GLArrowLine1, ArrowMesh, kDefaultAmbient, {0.196f, 0.8f, 0.196f}},
    {SceneObject::GLArrowLine2, ArrowMesh, kDefaultAmbient, {1, 0, 0}},
};

// Newell's normal: robust for any planar polygon, points out of a counter-clockwise face.
Vec3 FaceNormal(const Vec3* v, int n) {
  Vec3 normal;
  for (int i = 0; i < n; ++i) {
    const Vec3 a = v[i], b = v[(i + 1) % n];
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
  }
  return normal;
}

Rgb Shade(const Shape& shape, Vec3 normal, Vec3 to_light) {
  const double lambert = std::max(0.0, Dot(Normalized(normal), Normalized(to_light)));
  const auto channel = [lambert](float ambient, float diffuse) {
    return std::min(1.0f, kSceneAmbient * ambient + static_cast<float>(lambert) * diffuse);
  };
  return {channel(shape.ambient.r, shape.diffuse.r), channel(shape.ambient.g, shape.diffuse.g),
          channel(shape.ambient.b, shape.diffuse.b)};
}

Vec3 Linear(const Transform& t, Vec3 v) { return t.x * v.x + t.y * v.y + t.z * v.z; }

Vec3 RotateAbout(Vec3 v, Vec3 axis, double degrees) {
  const double rad = degrees * std::numbers::pi / 180;
  const double c = std::cos(rad), s = std::sin(rad);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}

}  // namespace

Vec3 Normalized(Vec3 v) {
  const double length = std::sqrt(Dot(v, v));
  return length > 0 ? v * (1 / length) : v;
}

Transform Transform::operator*(const Transform& inner) const {
  return {Linear(*this, inner.x), Linear(*this, inner.y), Linear(*this, inner.z),
          (*this)(inner.origin)};
}

SceneNode::SceneNode(int parent, Vec3 direction, Vec3 up, Vec3 scale, EulerAngles stored)
    : parent_(parent), scale_(scale), stored_(stored), angles_(stored) {
  const Vec3 d = Normalized(direction);
  const Vec3 u = Normalized(up - d * Dot(up, d));
  start_ = {Cross(u, d), u, d};
}

bool SceneNode::Store(float& slot, float degrees) {
  if (!std::isfinite(degrees)) return false;
  float a = std::remainder(degrees, 360.0f);  // exact, in [-180, 180]
  if (a >= 180.0f) a -= 360.0f;
  if (a == slot) return false;
  slot = a;
  return true;
}

std::array<Vec3, 3> SceneNode::Axes() const {
  auto [right, up, dir] = start_;
  const double turn = double{angles_.turn} - stored_.turn;
  right = RotateAbout(right, up, turn);
  dir = RotateAbout(dir, up, turn);
  const double pitch = double{angles_.pitch} - stored_.pitch;
  up = RotateAbout(up, right, pitch);
  dir = RotateAbout(dir, right, pitch);
  const double roll = double{angles_.roll} - stored_.roll;
  right = RotateAbout(right, dir, roll);
  up = RotateAbout(up, dir, roll);
  return {right, up, dir};
}

Transform SceneNode::Local() const {
  const auto [right, up, dir] = Axes();
  return {right * scale_.x, up * scale_.y, dir * scale_.z, {}};
}

Projection::Projection(const Camera& camera, Vec3 target, int width, int height)
    : eye_(camera.position),
      forward_(Normalized(target - camera.position)),
      cx_(width / 2.0),
      cy_(height / 2.0),
      scale_(camera.focalLength * kPixelsPerMm *
             std::min(width / kDesignWidth, height / kDesignHeight)) {
  right_ = Normalized(Cross(forward_, camera.up));
  up_ = Cross(right_, forward_);
}

ScreenPoint Projection::operator()(Vec3 world) const {
  const Vec3 p = world - eye_;
  const double depth = Dot(p, forward_);
  const double k = scale_ / std::max(depth, kNearPlane);
  return {cx_ + Dot(p, right_) * k, cy_ - Dot(p, up_) * k, depth};
}

AttitudeScene::AttitudeScene() {
  nodes_.reserve(kSceneObjectCount);
  for (int i = 0; i < kSceneObjectCount; ++i) {
    const NodeSetup& s = kNodeSetup[i];
    const int parent = Index(s.parent) == i ? -1 : Index(s.parent);
    nodes_.emplace_back(parent, s.direction, s.up, s.scale, s.stored);
  }
}

bool AttitudeScene::ApplyAttitude(AttitudeMapping mapping, float roll, float pitch, float yaw,
                                  int scrollPos) {
  const float p = static_cast<float>(scrollPos);
  const bool kq10 = mapping == AttitudeMapping::kKq10;
  const float turn = kq10 ? p - yaw : p + yaw;
  const float node3_pitch = kq10 ? -pitch : roll;
  const float node2_roll = kq10 ? roll : pitch;
  bool moved = Node(SceneObject::GLDummyCube1).SetTurnAngle(turn);
  moved |= Node(SceneObject::GLDummyCube3).SetPitchAngle(node3_pitch);
  moved |= Node(SceneObject::GLDummyCube2).SetRollAngle(node2_roll);
  return moved;
}

Transform AttitudeScene::World(SceneObject object) const {
  Transform t;
  for (int i = Index(object); i >= 0; i = nodes_[i].Parent()) t = nodes_[i].Local() * t;
  return t;
}

Vec3 AttitudeScene::LightPosition() const {
  const Vec3 dir = Normalized(World(camera_.target).origin - camera_.position);
  const Vec3 up = Normalized(camera_.up - dir * Dot(camera_.up, dir));
  const Vec3& o = camera_.lightOffset;
  return camera_.position + Cross(up, dir) * o.x + up * o.y + dir * o.z;
}

std::array<Vec3, 8> AttitudeScene::BoxCorners() const {
  const Transform t = World(SceneObject::GLCube1);
  std::array<Vec3, 8> corners;
  for (int i = 0; i < 8; ++i) corners[i] = t(BoxMesh().vertices[i]);
  return corners;
}

Vec3 AttitudeScene::ArrowTip(SceneObject arrow) const {
  return World(arrow)({0, 0, kShaftLength + kHeadLength});
}

Projection AttitudeScene::Project(int width, int height) const {
  return Projection(camera_, World(camera_.target).origin, width, height);
}

void AttitudeScene::BuildFrame(int width, int height, SceneFrame& frame) const {
  frame.points.clear();
  frame.items.clear();
  const Projection project = Project(width, height);
  const Vec3 light = LightPosition();
  const double far_plane = kNearPlane + camera_.depthOfView;
  auto in_depth = [far_plane](double depth) { return depth >= kNearPlane && depth <= far_plane; };

  for (const Shape& shape : kShapes) {
    const Mesh& mesh = shape.mesh();
    const Transform t = World(shape.object);
    frame.world.resize(mesh.vertices.size());
    std::transform(mesh.vertices.begin(), mesh.vertices.end(), frame.world.begin(), t);

    const int* index = mesh.indices.data();
    for (int n : mesh.faceSizes) {
      Vec3 face[kArrowSides];
      Vec3 centre;
      for (int i = 0; i < n; ++i) {
        face[i] = frame.world[static_cast<size_t>(index[i])];
        centre = centre + face[i];
      }
      index += n;
      centre = centre * (1.0 / n);
      const Vec3 normal = FaceNormal(face, n);
      if (Dot(normal, camera_.position - centre) <= 0) continue;  // faces away

      DrawItem item{static_cast<int>(frame.points.size()), n, 0, Shade(shape, normal, light - centre)};
      bool visible = true;
      for (int i = 0; i < n; ++i) {
        const ScreenPoint s = project(face[i]);
        visible = visible && in_depth(s.depth);
        item.depth += s.depth;
        frame.points.push_back({s.x, s.y});
      }
      if (!visible) {
        frame.points.resize(static_cast<size_t>(item.first));
        continue;
      }
      item.depth /= n;
      frame.items.push_back(item);
    }

    for (const Segment& line : mesh.lines) {
      const ScreenPoint a = project(t(line.a)), b = project(t(line.b));
      if (!in_depth(a.depth) || !in_depth(b.depth)) continue;
      frame.items.push_back(
          {static_cast<int>(frame.points.size()), 2, (a.depth + b.depth) / 2, line.colour, true});
      frame.points.push_back({a.x, a.y});
      frame.points.push_back({b.x, b.y});
    }
  }

  std::sort(frame.items.begin(), frame.items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.first < b.first;
  });
}

}  // namespace kq
