/*
 * Checks the attitude widget in two ways: by the pixels of its rendered images and by when and
 * where it repaints. The image tests sort pixels by colour and compare areas and centroids, so
 * small drawing differences do not matter. The repaint tests feed angles through ApplyAttitude and
 * count paint events, first with a frame clock stepped by hand, then in real time with the event
 * loop spun. Two of them end by comparing the screen with a full paint, because a paint count
 * cannot reveal stale pixels.
 */
#include "view/attitudeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "faketimer.h"
#include "pictures.h"

namespace kq {
namespace {

constexpr QSize kViewerSize(417, 321);

struct ColourArea {
  int pixels = 0;
  double cx = 0, cy = 0;  // centroid
};

template <typename Test>
ColourArea Measure(const QImage& image, Test is_colour) {
  ColourArea area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!is_colour(QColor(image.pixel(x, y)))) continue;
      ++area.pixels;
      area.cx += x;
      area.cy += y;
    }
  }
  // With no matching pixel the centroid stays at (0, 0) instead of becoming NaN.
  if (area.pixels > 0) {
    area.cx /= area.pixels;
    area.cy /= area.pixels;
  }
  return area;
}

// The margin over red is what rejects greys: (200, 200, 200) is bright enough but fails 200 > 260,
// while a dark (0, 0, 130) passes.
bool IsBoxBlue(QColor c) { return c.blue() > 120 && c.blue() > c.red() + 60; }
bool IsArrowGreen(QColor c) {
  return c.green() > 100 && c.green() > c.red() + 50 && c.green() > c.blue() + 50;
}
bool IsArrowRed(QColor c) {
  return c.red() > 100 && c.red() > c.green() + 50 && c.red() > c.blue() + 50;
}

TEST(AttitudeViewTest, RendersTheBoxAndArrowsOverBlack) {
  AttitudeView view;
  const QImage image = view.Render(kViewerSize);
  ASSERT_EQ(image.size(), kViewerSize);
  for (QPoint corner : {QPoint(0, 0), QPoint(416, 0), QPoint(0, 320), QPoint(416, 320)}) {
    EXPECT_EQ(image.pixel(corner), qRgb(0, 0, 0));
  }
  const ColourArea blue = Measure(image, IsBoxBlue);
  EXPECT_GT(blue.pixels, 400);
  EXPECT_LT(blue.pixels, 20000);
  EXPECT_NEAR(blue.cx, 208.5, 40) << "the box sits at the centre";
  EXPECT_NEAR(blue.cy, 160.5, 40);
  EXPECT_GT(Measure(image, IsArrowGreen).pixels, 20);
  EXPECT_GT(Measure(image, IsArrowRed).pixels, 100);
}

TEST(AttitudeViewTest, TheBoxMovesWithTheAttitude) {
  AttitudeView view;
  const ColourArea rest = Measure(view.Render(kViewerSize), IsBoxBlue);
  LiveData data;
  data.roll = 50;  // lowers the near long side: the flat box's top face turns to the camera
  data.yaw = -30;
  view.ApplyAttitude(AttitudeMapping::kUpload, data, 0);
  const ColourArea turned = Measure(view.Render(kViewerSize), IsBoxBlue);
  EXPECT_GT(turned.pixels, rest.pixels + 500);
  EXPECT_GT(std::abs(turned.cy - rest.cy) + std::abs(turned.cx - rest.cx), 2.0);

  view.ApplyAttitude(AttitudeMapping::kUpload, LiveData{}, 0);
  const ColourArea back = Measure(view.Render(kViewerSize), IsBoxBlue);
  EXPECT_EQ(back.pixels, rest.pixels);
}

// A turn too small to see repaints nothing; such turns are drawn once they add up to one that
// shows, and the screen then shows what a full paint gives.
TEST(AttitudeViewTest, ATurnTooSmallToSeeIsDrawnOnceTurnsAddUp) {
  test::FakeTime time;
  FrameClock clock(time.clock, time.NewTimer(), 16);
  QWidget window;
  // The ten extra rows below the view hold the marker, so updating it never touches the view's own
  // area.
  window.resize(kViewerSize + QSize(0, 10));
  auto* view = new AttitudeView(&window);
  view->setGeometry(QRect(QPoint(0, 0), kViewerSize));
  auto* marker = new QWidget(&window);
  marker->setGeometry(0, kViewerSize.height(), 10, 10);
  view->UseFrameClock(clock);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Counting starts after the window is exposed, which leaves its first paints out.
  test::PaintCounter views(view), markers(marker);
  // Whether the frame after a turn to `yaw` repainted the view: the marker's repaint, asked for
  // after the frame, comes in the same paint of the window.
  const auto frameRepaints = [&](float yaw) {
    LiveData d;
    d.yaw = yaw;
    view->ApplyAttitude(AttitudeMapping::kUpload, d, 0);
    // Both counts are taken before the clock moves. Waiting for the marker then gives a definite
    // end, so an unchanged view count means no repaint rather than one still to come.
    const int before = views.paints, marked = markers.paints;
    time.Advance(16);
    marker->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return markers.paints > marked; }));
    return views.paints > before;
  };
  // Poses where mirrored faces of the arrows tie in depth and swap at the slightest turn too.
  for (const float start : {0.5f, 20.0f, 60.0f, 100.0f}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(frameRepaints(start));
    float yaw = start + 0.01f;
    EXPECT_FALSE(frameRepaints(yaw)) << "a hundredth of a degree";
    // The turn since the last paint is (steps + 1) hundredths of a degree, because 0.01 was
    // already tried above. A repaint with steps at 99 thus comes at one degree; the cap of 200
    // ends the loop if none comes.
    int steps = 1;
    while (!frameRepaints(yaw += 0.01f) && steps < 200) ++steps;
    EXPECT_GT(steps, 1);
    EXPECT_LT(steps, 100) << "a degree shows";
  }
  EXPECT_EQ(test::StepFromFullPaint(window), 0);
}

class AttitudeViewPaintTest : public testing::Test {
 protected:
  void SetUp() override {
    view.resize(kViewerSize);
    view.show();
    // Lets the paints caused by showing the view happen before the counter is zeroed.
    Spin(100);
    counter.paints = 0;
  }
  static void Spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void Apply(float yaw) {
    LiveData d;
    d.yaw = yaw;
    view.ApplyAttitude(AttitudeMapping::kUpload, d, 0);
  }

  AttitudeView view;
  // Declared after the view it watches, so it is built later and destroyed first.
  test::PaintCounter counter{&view};
};

TEST_F(AttitudeViewPaintTest, ABurstOfFramesMakesOnePaint) {
  // No events are processed between these calls, so all 200 changes wait for the same paint.
  for (int i = 1; i <= 200; ++i) Apply(static_cast<float>(i));
  Spin(100);
  EXPECT_EQ(counter.paints, 1);
  // The last yaw wins: 200 is normalised to 200 - 360 = -160.
  EXPECT_FLOAT_EQ(view.Scene().Node(SceneObject::GLDummyCube1).Angles().turn, -160);
}

TEST_F(AttitudeViewPaintTest, TheSameAnglesAgainScheduleNothing) {
  Apply(10);
  Spin(60);
  ASSERT_EQ(counter.paints, 1);
  Apply(10);
  Spin(60);
  EXPECT_EQ(counter.paints, 1);
}

TEST_F(AttitudeViewPaintTest, AFastStreamPaintsAtMostOncePerRefresh) {
  // Falls back to 60 Hz when there is no screen or its reported rate is not above 1.
  const double hz =
      view.screen() && view.screen()->refreshRate() > 1 ? view.screen()->refreshRate() : 60.0;
  QElapsedTimer t;
  t.start();
  int frames = 0;
  while (t.elapsed() < 400) {
    // Successive yaws differ by one degree, also across the wrap from 359 to 0, so each call is a
    // real change.
    Apply(static_cast<float>(++frames % 360));
    QApplication::processEvents();
  }
  const double seconds = static_cast<double>(t.elapsed()) / 1000;
  Spin(50);
  ASSERT_GT(frames, 1000) << "the stream was not fast";
  // At 60 Hz, 0.4 s allows 24 + 2 paints; the slack covers the edges of the interval and a last
  // paint during the spin.
  EXPECT_LE(counter.paints, static_cast<int>(seconds * hz) + 2);
  EXPECT_GE(counter.paints, 5) << "the view stopped following the stream";
}

// A turn repaints where the box was and where it is, not the black around them; the screen
// then shows what a full paint gives.
TEST_F(AttitudeViewPaintTest, ATurnRepaintsOnlyAroundTheBox) {
  struct Regions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted |= static_cast<QPaintEvent*>(e)->region();
      // Returning false lets the view still receive the event and paint.
      return false;
    }
  } regions;
  view.installEventFilter(&regions);
  for (float yaw : {5.0f, 20.0f, 40.0f}) {
    const int before = counter.paints;
    Apply(yaw);
    // Waits up to about a second, ending at the first paint, so that each yaw is painted before
    // the next replaces it.
    for (int i = 0; i < 100 && counter.paints == before; ++i) Spin(10);
    ASSERT_GT(counter.paints, before) << yaw;
  }
  view.removeEventFilter(&regions);
  // A repaint of the whole widget would have put these corners into the region.
  for (QPoint corner : {QPoint(0, 0), QPoint(416, 0), QPoint(0, 320), QPoint(416, 320)}) {
    EXPECT_FALSE(regions.painted.contains(corner)) << corner.x() << "," << corner.y();
  }
  EXPECT_EQ(test::StepFromFullPaint(view), 0);
}

}  // namespace
}  // namespace kq
