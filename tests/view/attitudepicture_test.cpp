// The view's picture against the same scene drawn by Qt's own antialiased painting.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "pictures.h"
#include "view/attitudeview.h"

namespace kq {
namespace {

constexpr QSize kViewerSize(417, 321);
// The view widens each face by this much so that neighbouring faces leave no seam.
constexpr double kSeamCover = 0.375;

struct Attitude {
  float roll, pitch, yaw;
};

void Turn(AttitudeView& view, Attitude a) {
  LiveData d;
  d.roll = a.roll;
  d.pitch = a.pitch;
  d.yaw = a.yaw;
  view.ApplyAttitude(AttitudeMapping::kUpload, d, 0);
}

QColor ColourOf(const DrawItem& item) {
  return QColor::fromRgbF(item.colour.r, item.colour.g, item.colour.b);
}

QPolygonF PolygonOf(const SceneFrame& frame, const DrawItem& item) {
  QPolygonF polygon;
  for (int i = 0; i < item.count; ++i) {
    const Point2& p = frame.points[static_cast<size_t>(item.first + i)];
    polygon << QPointF(p.x, p.y);
  }
  return polygon;
}

bool IsBoxFace(const DrawItem& item) { return item.object == SceneObject::GLCube1 && !item.line; }

// Each face filled as itself united with its outline stroked 2 * kSeamCover wide, corners
// mitred up to a right angle; each line drawn with a one pixel pen.
QImage Reference(const SceneFrame& frame, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPathStroker stroker;
  stroker.setWidth(2 * kSeamCover);
  stroker.setJoinStyle(Qt::SvgMiterJoin);
  stroker.setMiterLimit(std::sqrt(2.0) + 1e-6);
  for (const DrawItem& item : frame.items) {
    if (item.line) {
      const Point2& a = frame.points[static_cast<size_t>(item.first)];
      const Point2& b = frame.points[static_cast<size_t>(item.first + 1)];
      painter.setPen(QPen(ColourOf(item), 1));
      painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
      continue;
    }
    QPainterPath face;
    face.addPolygon(PolygonOf(frame, item));
    face.closeSubpath();
    painter.fillPath(stroker.createStroke(face).united(face), ColourOf(item));
  }
  return image;
}

// Pixels well inside the box's outline and clear of anything drawn over the box: there one
// face's colour or a mix of two neighbours' shows, never anything darker.
std::vector<QPoint> BoxInside(const SceneFrame& frame, QSize size) {
  QImage mask(size, QImage::Format_RGB32);
  mask.fill(Qt::black);
  {
    QPainter painter(&mask);
    bool boxDrawn = false;
    for (const DrawItem& item : frame.items) {
      if (IsBoxFace(item)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(PolygonOf(frame, item));
        boxDrawn = true;
      } else if (boxDrawn) {
        painter.setPen(QPen(Qt::black, 4));
        painter.setBrush(Qt::black);
        painter.drawPolygon(PolygonOf(frame, item));
      }
    }
  }
  std::vector<QPoint> inside;
  constexpr int kMargin = 2;
  for (int y = kMargin; y < size.height() - kMargin; ++y) {
    for (int x = kMargin; x < size.width() - kMargin; ++x) {
      bool all = true;
      for (int dy = -kMargin; dy <= kMargin && all; ++dy) {
        for (int dx = -kMargin; dx <= kMargin && all; ++dx) {
          all = mask.pixel(x + dx, y + dy) == qRgb(255, 255, 255);
        }
      }
      if (all) inside.push_back({x, y});
    }
  }
  return inside;
}

// The view turned to the case's attitude, its picture and the frame it drew.
class AttitudePictureTest : public testing::TestWithParam<Attitude> {
 protected:
  void SetUp() override {
    Turn(view, GetParam());
    picture = view.Render(kViewerSize);
    view.Scene().BuildFrame(kViewerSize.width(), kViewerSize.height(), frame);
  }
  AttitudeView view;
  QImage picture;
  SceneFrame frame;
};

TEST_P(AttitudePictureTest, MatchesQtsAntialiasedPainting) {
  const QImage reference = Reference(frame, kViewerSize);

  double sum = 0;
  int off = 0;
  for (int y = 0; y < kViewerSize.height(); ++y) {
    for (int x = 0; x < kViewerSize.width(); ++x) {
      const int step = test::ChannelStep(picture.pixel(x, y), reference.pixel(x, y));
      sum += step;
      if (step > 8) ++off;
    }
  }
  const int pixels = kViewerSize.width() * kViewerSize.height();
  EXPECT_LT(sum / pixels, 0.05) << "mean step";
  EXPECT_LE(off, 10) << "pixels more than 8 steps off";
}

TEST_P(AttitudePictureTest, NeighbouringBoxFacesLeaveNoSeam) {
  int darkest[3] = {255, 255, 255}, faces = 0;
  for (const DrawItem& item : frame.items) {
    if (!IsBoxFace(item)) continue;
    ++faces;
    const QColor c = ColourOf(item);
    darkest[0] = std::min(darkest[0], c.red());
    darkest[1] = std::min(darkest[1], c.green());
    darkest[2] = std::min(darkest[2], c.blue());
  }
  ASSERT_GE(faces, 2) << "no two faces meet";
  const std::vector<QPoint> inside = BoxInside(frame, kViewerSize);
  ASSERT_GT(inside.size(), 200u);
  // A seam lets the black behind show through: a quarter of it where two faces meet halfway.
  constexpr int kTolerance = 6;
  int dark = 0;
  for (const QPoint& p : inside) {
    const QRgb c = picture.pixel(p);
    if (qRed(c) < darkest[0] - kTolerance || qGreen(c) < darkest[1] - kTolerance ||
        qBlue(c) < darkest[2] - kTolerance) {
      ++dark;
    }
  }
  EXPECT_EQ(dark, 0);
}

// Paint, into whatever the painter's device held, with the view's picture reused from another
// attitude, gives the picture a new view renders.
TEST_P(AttitudePictureTest, PaintDrawsTheWholeViewportAsRenderDoes) {
  AttitudeView fresh;
  Turn(fresh, GetParam());
  const QImage expected = fresh.Render(kViewerSize);

  AttitudeView reused;
  QImage target(kViewerSize, QImage::Format_ARGB32_Premultiplied);
  for (const Attitude a : {Attitude{-70, 30, 10}, GetParam()}) {
    Turn(reused, a);
    target.fill(Qt::white);
    QPainter painter(&target);
    reused.Paint(painter, kViewerSize);
  }
  EXPECT_EQ(test::WorstChannelStep(target.convertToFormat(QImage::Format_RGB32), expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Attitudes, AttitudePictureTest,
                         testing::Values(Attitude{0, 0, 0}, Attitude{50, 0, -30},
                                         Attitude{-35, 20, 120}, Attitude{10, -60, 200},
                                         Attitude{-20, 35, 300}));

// On a screen of two device pixels a pixel the picture is drawn at the device's resolution and
// fills the viewport; scaled down it is the picture of one device pixel a pixel.
TEST(AttitudePictureScaleTest, DrawsAtTheDevicePixelRatio) {
  AttitudeView view;
  Turn(view, {50, 0, -30});
  QImage target(kViewerSize * 2, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    view.Paint(painter, kViewerSize);
  }
  target.setDevicePixelRatio(1);
  const QImage halved = target.scaled(kViewerSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  const QImage single = view.Render(kViewerSize);
  double sum = 0;
  for (int y = 0; y < kViewerSize.height(); ++y) {
    for (int x = 0; x < kViewerSize.width(); ++x) {
      sum += test::ChannelStep(halved.pixel(x, y), single.pixel(x, y));
    }
  }
  EXPECT_LT(sum / (kViewerSize.width() * kViewerSize.height()), 1.0);
  for (QPoint corner : {QPoint(0, 0), QPoint(833, 0), QPoint(0, 641), QPoint(833, 641)}) {
    EXPECT_EQ(target.pixel(corner), qRgb(0, 0, 0));
  }
}

}  // namespace
}  // namespace kq
