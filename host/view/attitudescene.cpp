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
constexpr int kMaxFaceSize = kArrowSides;  // the head's base disc

struct Segment {
  Vec3 a, b;
  Rgb colour;
  int axis;  // the box face it stands on: local axis and side
  double side;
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

Vec3 OnAxis(int axis, double v) {
  return {axis == 0 ? v : 0, axis == 1 ? v : 0, axis == 2 ? v : 0};
}
double Along(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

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
  const Rgb axisColours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    for (double side : {-1.0, 1.0}) {
      m.lines.push_back({OnAxis(a, 0.5 * side), OnAxis(a, side), axisColours[a], a, side});
    }
  }
  return m;
}

int AddRing(Mesh& m, double radius, double z) {
  const int first = static_cast<int>(m.vertices.size());
  for (int k = 0; k < kArrowSides; ++k) {
    const double phi = 2 * std::numbers::pi * k / kArrowSides;
    m.vertices.push_back({radius * std::cos(phi), radius * std::sin(phi), z});
  }
  return first;
}

int Next(int first, int k) { return first + (k + 1) % kArrowSides; }

// Side of a cylinder z in [0, 1]; it is stretched per frame to start where the arrow leaves
// the box. No bottom cap: it would lie on the box's face, never seen.
Mesh MakeShaft() {
  Mesh m;
  const int lower = AddRing(m, kShaftRadius, 0), upper = AddRing(m, kShaftRadius, 1);
  for (int k = 0; k < kArrowSides; ++k) {
    m.AddFace({lower + k, Next(lower, k), Next(upper, k), upper + k});
  }
  return m;
}

Mesh MakeHead() {
  Mesh m;
  const int base = AddRing(m, kHeadRadius, kShaftLength);
  m.faceSizes.push_back(kArrowSides);  // base disc, facing down the shaft
  for (int k = kArrowSides - 1; k >= 0; --k) m.indices.push_back(base + k);
  const int apex = static_cast<int>(m.vertices.size());
  m.vertices.push_back({0, 0, kShaftLength + kHeadLength});
  for (int k = 0; k < kArrowSides; ++k) m.AddFace({base + k, Next(base, k), apex});
  return m;
}

const Mesh& BoxMesh() {
  static const Mesh mesh = MakeBox();
  return mesh;
}

const Mesh& ShaftMesh() {
  static const Mesh mesh = MakeShaft();
  return mesh;
}

const Mesh& HeadMesh() {
  static const Mesh mesh = MakeHead();
  return mesh;
}

struct Material {
  Rgb ambient, diffuse;
};

constexpr Rgb kDefaultAmbient{0.2f, 0.2f, 0.2f};
constexpr Material kBoxMaterial{{0.9f, 0.91f, 0.98f}, {0, 0.498f, 1}};
constexpr struct {
  SceneObject object;
  Material material;
} kArrows[] = {
    {SceneObject::GLArrowLine1, {kDefaultAmbient, {0.196f, 0.8f, 0.196f}}},
    {SceneObject::GLArrowLine2, {kDefaultAmbient, {1, 0, 0}}},
};

// Draw order. The box and each arrow part are convex, so with hidden faces dropped none
// covers itself; between them a plane decides: an arrow's outside part lies beyond the box
// face it leaves through, and its head beyond the plane of the head's base.
enum Layer : int {
  kArrowBehindBox = 0,  // two layers: the part away from the camera first
  kBoxLayer = 2,
  kLineBeforeBox = 3,
  kArrowBeforeBox = 4,  // two layers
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

Rgb Shade(const Material& material, Vec3 normal, Vec3 toLight) {
  const double lambert = std::max(0.0, Dot(Normalized(normal), Normalized(toLight)));
  const auto channel = [lambert](float ambient, float diffuse) {
    return std::min(1.0f, kSceneAmbient * ambient + static_cast<float>(lambert) * diffuse);
  };
  const Rgb& a = material.ambient;
  const Rgb& d = material.diffuse;
  return {channel(a.r, d.r), channel(a.g, d.g), channel(a.b, d.b)};
}

Vec3 Linear(const Transform& t, Vec3 v) { return t.x * v.x + t.y * v.y + t.z * v.z; }

// Angles turn by the left-hand rule: clockwise seen from the tip of the axis. With the frames
// the box hangs in, a module's positive heading then turns it clockwise seen from above, a
// positive pitch raises its nose and a positive roll lowers its right side.
constexpr double kAngleSense = -1;

Vec3 RotateAbout(Vec3 v, Vec3 axis, double degrees) {
  const double rad = kAngleSense * degrees * std::numbers::pi / 180;
  const double c = std::cos(rad), s = std::sin(rad);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}

// Inverse of a transform whose axes are orthogonal, as the box's are: only rotations lie
// above its own scale.
Vec3 LocalOf(const Transform& t, Vec3 p) {
  const Vec3 d = p - t.origin;
  return {Dot(d, t.x) / Dot(t.x, t.x), Dot(d, t.y) / Dot(t.y, t.y), Dot(d, t.z) / Dot(t.z, t.z)};
}

// Where a ray from inside the unit box leaves it: distance along the ray, face axis and side.
struct Exit {
  double t;
  int axis;
  double side;
};

Exit LeaveBox(Vec3 from, Vec3 dir) {
  Exit exit{kShaftLength, 2, 1};
  for (int a = 0; a < 3; ++a) {
    const double d = Along(dir, a);
    if (d == 0) continue;
    const double side = d > 0 ? 1 : -1;
    const double t = (0.5 * side - Along(from, a)) / d;
    if (t < exit.t) exit = {t, a, side};
  }
  exit.t = std::max(exit.t, 0.0);
  return exit;
}

class FrameBuilder {
 public:
  FrameBuilder(const Projection& project, Vec3 eye, Vec3 light, double farPlane, SceneFrame& frame)
      : project_(project), eye_(eye), light_(light), far_(farPlane), frame_(frame) {}

  bool Faces(Vec3 point, Vec3 normal) const { return Dot(normal, eye_ - point) > 0; }

  void Polygons(SceneObject object, const Mesh& mesh, const Transform& t, const Material& material,
                int layer) {
    frame_.world.resize(mesh.vertices.size());
    std::transform(mesh.vertices.begin(), mesh.vertices.end(), frame_.world.begin(), t);
    const int* index = mesh.indices.data();
    for (int n : mesh.faceSizes) {
      Vec3 face[kMaxFaceSize];
      Vec3 centre;
      for (int i = 0; i < n; ++i) {
        face[i] = frame_.world[static_cast<size_t>(index[i])];
        centre = centre + face[i];
      }
      index += n;
      centre = centre * (1.0 / n);
      const Vec3 normal = FaceNormal(face, n);
      if (!Faces(centre, normal)) continue;
      Emit(object, face, n, Shade(material, normal, light_ - centre), layer, false);
    }
  }

  void Line(SceneObject object, Vec3 a, Vec3 b, Rgb colour, int layer) {
    const Vec3 ends[2] = {a, b};
    Emit(object, ends, 2, colour, layer, true);
  }

 private:
  void Emit(SceneObject object, const Vec3* world, int n, Rgb colour, int layer, bool line) {
    DrawItem item{static_cast<int>(frame_.points.size()), n, layer, 0, colour, line, object};
    for (int i = 0; i < n; ++i) {
      const ScreenPoint s = project_(world[i]);
      if (s.depth < kNearPlane || s.depth > far_) {
        frame_.points.resize(static_cast<size_t>(item.first));
        return;
      }
      item.depth += s.depth / n;
      frame_.points.push_back({s.x, s.y});
    }
    frame_.items.push_back(item);
  }

  const Projection& project_;
  Vec3 eye_, light_;
  double far_;
  SceneFrame& frame_;
};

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
  // Both families report a heading that grows clockwise seen from above, so the slider's
  // offset adds to it alike. The box is the module lying flat, its top at the green arrow. A
  // 0x5A module's nose is at the red arrow's end; a KQ10 module lies a quarter turn clockwise
  // from that, its nose at the long side the camera sees on the left, the red arrow at its left.
  const float turn = static_cast<float>(scrollPos) + yaw;
  const bool kq10 = mapping == AttitudeMapping::kKq10;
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
  FrameBuilder out(project, camera_.position, LightPosition(), kNearPlane + camera_.depthOfView,
                   frame);

  const Transform box = World(SceneObject::GLCube1);
  out.Polygons(SceneObject::GLCube1, BoxMesh(), box, kBoxMaterial, kBoxLayer);
  auto faceVisible = [&](int axis, double side) {
    const Vec3 normal = (axis == 0 ? box.x : axis == 1 ? box.y : box.z) * side;
    return out.Faces(box(OnAxis(axis, 0.5 * side)), normal);
  };
  for (const Segment& line : BoxMesh().lines) {
    const int layer = faceVisible(line.axis, line.side) ? kLineBeforeBox : kArrowBehindBox;
    out.Line(SceneObject::GLCube1, box(line.a), box(line.b), line.colour, layer);
  }

  // Both arrows start inside the box; only what sticks out is drawn.
  for (const auto& arrow : kArrows) {
    const Transform t = World(arrow.object);
    const Exit exit =
        LeaveBox(LocalOf(box, t.origin), LocalOf(box, t({0, 0, 1})) - LocalOf(box, t.origin));
    const double start = std::min(exit.t, kShaftLength);
    const Transform shaft =
        t * Transform{{1, 0, 0}, {0, 1, 0}, {0, 0, kShaftLength - start}, {0, 0, start}};
    const int base = faceVisible(exit.axis, exit.side) ? kArrowBeforeBox : kArrowBehindBox;
    const bool headSide = out.Faces(t({0, 0, kShaftLength}), t.z);
    out.Polygons(arrow.object, ShaftMesh(), shaft, arrow.material, base + (headSide ? 0 : 1));
    out.Polygons(arrow.object, HeadMesh(), t, arrow.material, base + (headSide ? 1 : 0));
  }

  std::sort(frame.items.begin(), frame.items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.depth != b.depth ? a.depth > b.depth : a.first < b.first;
  });
}

}  // namespace kq
