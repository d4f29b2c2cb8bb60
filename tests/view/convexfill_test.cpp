/*
 * Holds the polygon fill and the line drawing against two yardsticks: Qt's antialiased painter,
 * compared channel by channel, and the exact area of the shape, compared with the summed coverage.
 * The polygons from Cases run through both fill tests and come back in the guard test, together
 * with points that are infinite, huge or not a number. Drawing goes straight into 32-bit pixel
 * memory, described by a pointer, a size and a stride counted in pixels.
 */
#include "view/convexfill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "pictures.h"

namespace kq {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// Not black, so a wrong blend with what is already there shows. All three channels differ from
// kColour, (24, 40, 56) against (48, 192, 240), so swapped channels show too.
constexpr QRgb kBackground = qRgb(24, 40, 56);
constexpr uint32_t kColour = 0x30c0f0;

std::vector<FillPoint> RegularPolygon(double cx, double cy, double r, int sides) {
  std::vector<FillPoint> p;
  for (int k = 0; k < sides; ++k) {
    const double phi = 2 * std::numbers::pi * k / sides;
    p.push_back({cx + r * std::cos(phi), cy + r * std::sin(phi)});
  }
  return p;
}

// Shoelace formula: the modulo closes the last edge, and the absolute value makes the winding
// direction irrelevant. Points on one line and an empty list give 0.
double Area(const std::vector<FillPoint>& p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const FillPoint& a = p[i];
    const FillPoint& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

struct Case {
  const char* name;
  std::vector<FillPoint> points;
  std::optional<double> inside = {};  // the area within the buffer; none: all of it lies inside
};

const std::vector<Case>& Cases() {
  // Built on the first call, so it does not depend on the order in which globals are initialised.
  // Shapes that cross the border carry their clipped area: the rectangle at the bottom right keeps
  // 64 - 50.5 = 13.5 by 48 - 40.25 = 7.75. The smallest triangle covers 0.22 of a single pixel.
  static const std::vector<Case> cases = {
      {"rectangle at fractional corners", {{10.3, 5.7}, {40.6, 5.7}, {40.6, 30.2}, {10.3, 30.2}}},
      {"thin sliver", {{8.25, 4.5}, {8.6, 4.5}, {50.1, 44.2}, {49.75, 44.2}}},
      {"needle", {{5.2, 3.1}, {58.7, 40.3}, {58.9, 40.9}}},
      {"triangle", {{12.5, 40.25}, {33.1, 2.7}, {55.8, 30.9}}},
      {"shallow triangle", {{2.5, 20.25}, {61.1, 17.7}, {40.8, 23.9}}},
      {"16-gon", RegularPolygon(31.7, 23.4, 15.3, 16)},
      // |x + 3.25| + |y - 20.5| <= 16 from x = 0 on: (16 - 3.25)^2.
      {"diamond over the left side",
       {{-19.25, 20.5}, {-3.25, 4.5}, {12.75, 20.5}, {-3.25, 36.5}},
       162.5625},
      {"rectangle over the bottom right corner",
       {{50.5, 40.25}, {80, 40.25}, {80, 60}, {50.5, 60}},
       13.5 * 7.75},
      {"far outside", {{1e6, 1e6}, {1e6 + 5, 1e6}, {1e6, 1e6 + 5}}, 0},
      {"huge, around the buffer", {{-1e7, -1e7}, {1e7, 0}, {-1e7, 1e7}}, kWidth * kHeight},
      {"points on one line", {{10, 10}, {20, 20}, {30, 30}}},
      {"one point thrice", {{5.5, 5.5}, {5.5, 5.5}, {5.5, 5.5}}},
      {"smaller than a pixel", {{20.2, 20.1}, {20.8, 20.3}, {20.4, 20.9}}},
  };
  return cases;
}

class ConvexFillCaseTest : public testing::TestWithParam<Case> {};

QImage Background() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(kBackground);
  return image;
}

// Qt puts the corners on a 1/256 pixel grid and keeps 256 levels of coverage, cut rather than
// rounded; the exact area of a pixel can lie up to three steps from its figure.
TEST_P(ConvexFillCaseTest, LooksLikeQtsAntialiasedFill) {
  const Case& c = GetParam();
  QImage expected = Background();
  {
    // The enclosing block ends the painter before the image is compared.
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen would add an outline and widen the shape beyond its corners.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QRgb{kColour}));
    QPolygonF polygon;
    for (const FillPoint& p : c.points) polygon << QPointF(p.x, p.y);
    painter.drawConvexPolygon(polygon);
  }
  QImage actual = Background();
  ConvexFill fill;
  // bytesPerLine counts bytes while the stride counts pixels of 4 bytes: 256 / 4 = 64.
  fill.Fill(
      {reinterpret_cast<uint32_t*>(actual.bits()), kWidth, kHeight, actual.bytesPerLine() / 4},
      c.points, kColour);
  EXPECT_LE(test::WorstChannelStep(actual, expected), 3);
}

TEST_P(ConvexFillCaseTest, CoverageAddsUpToTheAreaInside) {
  const Case& c = GetParam();
  std::vector<float> coverage(kWidth * kHeight, 0.0f);
  ConvexFill fill;
  fill.AddCoverage(c.points, kWidth, kHeight, coverage);
  double sum = 0;
  for (float v : coverage) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sum += v;
  }
  // A stored 0 is a value as well: "far outside" expects 0, not the 12.5 that Area gives for it.
  // The degenerate shapes have no stored value and expect 0 from Area itself.
  EXPECT_NEAR(sum, c.inside.value_or(Area(c.points)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Polygons, ConvexFillCaseTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           // Test names may hold only letters and digits here, so "16-gon" becomes
                           // "16gon". Names in Cases must still differ after that. The cast
                           // matters because isalnum is undefined for negative char values.
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

struct LineCase {
  const char* name;
  FillPoint a, b;
};

class DrawLineCaseTest : public testing::TestWithParam<LineCase> {};

// Qt puts the ends on a 1/64 pixel grid: a few steps apart. Its pen steps from where the line
// enters its picture, so it draws into a larger one and the middle is compared.
TEST_P(DrawLineCaseTest, LooksLikeQtsOnePixelPen) {
  const LineCase& c = GetParam();
  // Wide enough for the line over the corner: it starts at x = -10.2 and ends at y = -5.1, both
  // still inside the larger picture, so Qt steps from its true start.
  constexpr int kMargin = 32;
  QImage larger(kWidth + 2 * kMargin, kHeight + 2 * kMargin, QImage::Format_RGB32);
  larger.fill(kBackground);
  {
    QPainter painter(&larger);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QRgb{kColour}), 1));
    // Shifts the line by the margin, so that the copied middle has the same coordinates as the
    // small buffer.
    painter.translate(kMargin, kMargin);
    painter.drawLine(QPointF(c.a.x, c.a.y), QPointF(c.b.x, c.b.y));
  }
  const QImage expected = larger.copy(kMargin, kMargin, kWidth, kHeight);
  QImage actual = Background();
  DrawLine({reinterpret_cast<uint32_t*>(actual.bits()), kWidth, kHeight, actual.bytesPerLine() / 4},
           c.a, c.b, kColour);
  EXPECT_LE(test::WorstChannelStep(actual, expected), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineCaseTest,
    testing::Values(LineCase{"level", {5.3, 10.5}, {40.7, 10.5}},
                    LineCase{"shallow", {5.3, 10.2}, {40.7, 20.9}},
                    LineCase{"shallow leftwards", {40.3, 10.6}, {5.6, 18.0}},
                    LineCase{"diagonal", {5.3, 5.3}, {30.3, 30.3}},
                    LineCase{"steep", {10.5, 3.2}, {14.1, 40.7}},
                    LineCase{"steep starting late in its pixel", {21.95, 44.6}, {24.96, 30.7}},
                    LineCase{"over the top left corner", {-10.2, 12.3}, {20.6, -5.1}},
                    LineCase{"far outside", {-1e6, 5}, {-1e6 + 30, 40}}),
    [](const testing::TestParamInfo<LineCase>& param) {
      std::string name;
      for (const char* p = param.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// Whatever points come, no polygon and no line between two of them writes outside the buffer: a
// guard frame around it in the same memory stays as it was.
TEST(ConvexFillTest, NeverWritesOutsideTheBuffer) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMax = std::numeric_limits<double>::max();
  // Besides NaN and infinity, these include finite points whose differences overflow: kMax -
  // (-kMax) is infinite. Others lie exactly on the border, cross themselves or have too few points
  // for an area.
  std::vector<std::vector<FillPoint>> polygons = {
      {{kNaN, 3}, {10, 3}, {10, 30}},
      {{2, 3}, {kInf, 3}, {10, 30}},
      {{-kInf, -kInf}, {kInf, 0}, {0, kInf}},
      {{-kMax, -kMax}, {kMax, 0}, {-kMax, kMax}},
      {{-kMax, 10}, {kMax, 10.5}, {kMax, 11}, {-kMax, 12}},
      {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}},
      {{-1e300, 5}, {1e-300, 5 + 1e-300}, {1e300, 40}},
      {{64, 0}, {64, 48}, {63.9999999, 24}},
      {{-5, -5}, {70, 55}, {-5, 55}, {70, -5}},  // crossing itself
      {{1, 1}, {20, 1}},
      {},
  };
  for (const Case& c : Cases()) polygons.push_back(c.points);

  constexpr int kGuard = 3, kStride = kWidth + 2 * kGuard;
  constexpr uint32_t kGuardValue = 0xff123456u;
  std::vector<uint32_t> memory(static_cast<size_t>(kStride) * (kHeight + 2 * kGuard), kGuardValue);
  // Pixel (0, 0) lies 3 rows of 70 and 3 columns into the memory, at index 213. A write at x = -1
  // thus hits the guard and not the end of the row above.
  const PixelBuffer buffer{memory.data() + kGuard * kStride + kGuard, kWidth, kHeight, kStride};
  ConvexFill fill;
  for (const auto& polygon : polygons) {
    fill.Fill(buffer, polygon, 0xffffff);
    // Written as i + 1 < size because size() - 1 would wrap around for the empty polygon.
    for (size_t i = 0; i + 1 < polygon.size(); ++i) {
      DrawLine(buffer, polygon[i], polygon[i + 1], 0xffffff);
    }
  }
  for (int y = 0; y < kHeight + 2 * kGuard; ++y) {
    for (int x = 0; x < kStride; ++x) {
      const bool inside = x >= kGuard && x < kGuard + kWidth && y >= kGuard && y < kGuard + kHeight;
      if (!inside) {
        // The message gives buffer coordinates: memory column 2 is reported as -1.
        ASSERT_EQ(memory[static_cast<size_t>(y * kStride + x)], kGuardValue)
            << "at " << x - kGuard << ", " << y - kGuard;
      }
    }
  }
}

TEST(ConvexFillTest, APointThatIsNotANumberDrawsNothing) {
  QImage image = Background();
  ConvexFill fill;
  // The other three points form a proper triangle, so an unchanged image means that the whole
  // polygon is refused, not just the bad point left out.
  const std::vector<FillPoint> polygon = {
      {2, 3}, {std::numeric_limits<double>::quiet_NaN(), 3}, {40, 30}, {2, 30}};
  fill.Fill({reinterpret_cast<uint32_t*>(image.bits()), kWidth, kHeight, image.bytesPerLine() / 4},
            polygon, kColour);
  EXPECT_EQ(image, Background());
}

}  // namespace
}  // namespace kq
