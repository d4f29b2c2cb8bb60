// Cost of one frame of the attitude view at the main window's viewer size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <vector>

#include "view/attitudeview.h"
#include "view/convexfill.h"
#include "view/frameclock.h"

namespace {

constexpr QSize kViewerSize(417, 321);

// Each frame a new attitude, as during a live stream.
void ApplyNext(kq::AttitudeView& view, int i) {
  // The steps 7 and 13 make the angles change at different rates. Roll runs from -180 to 179,
  // pitch from -90 to 89, yaw from 0 to 359. For i = 200: roll 20, pitch 1400 % 180 - 90 = 50, yaw
  // 2600 % 360 = 80. The sequence repeats after 360 frames.
  kq::LiveData d;
  d.roll = static_cast<float>(i % 360) - 180;
  d.pitch = static_cast<float>((i * 7) % 180) - 90;
  d.yaw = static_cast<float>((i * 13) % 360);
  view.ApplyAttitude(kq::AttitudeMapping::kUpload, d, 0);
}

// Times the attitude update and the scene build without any painting. The view and frame live
// outside the loop, so constructing them is not measured.
void BM_AttitudeSceneBuildFrame(benchmark::State& state) {
  kq::AttitudeView view;
  kq::SceneFrame frame;
  int i = 0;
  for (auto _ : state) {
    ApplyNext(view, ++i);
    view.Scene().BuildFrame(kViewerSize.width(), kViewerSize.height(), frame);
    benchmark::DoNotOptimize(frame.items.data());
  }
}
BENCHMARK(BM_AttitudeSceneBuildFrame);

// What a paint of the widget costs: the same painter work into an image like its backing store.
void BM_AttitudeViewPaint(benchmark::State& state) {
  kq::AttitudeView view;
  QImage target(kViewerSize, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    ApplyNext(view, ++i);
    QPainter painter(&target);
    view.Paint(painter, kViewerSize);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_AttitudeViewPaint)->Unit(benchmark::kMicrosecond);

// Render returns an image for each frame, so the cost of producing it is included, whereas
// BM_AttitudeViewPaint draws into one kept image.
void BM_AttitudeViewRender(benchmark::State& state) {
  kq::AttitudeView view;
  int i = 0;
  for (auto _ : state) {
    ApplyNext(view, ++i);
    const QImage image = view.Render(kViewerSize);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_AttitudeViewRender)->Unit(benchmark::kMicrosecond);

// A frame of the shown view as the window's frame clock makes it, turning by `range(0)`
// thousandths of a degree a frame: 5 is a module at rest with noise, 400 the simulator's sway at
// 60 Hz. Draw, repaint and the paint into the backing store.
void BM_AttitudeViewFrame(benchmark::State& state) {
  kq::FrameClock clock(16);
  kq::AttitudeView view;
  view.UseFrameClock(clock);
  view.resize(kViewerSize);
  view.show();
  QApplication::processEvents();
  const float step = static_cast<float>(state.range(0)) / 1000;
  kq::LiveData d;
  for (auto _ : state) {
    d.roll += step;
    d.yaw += step / 2;
    view.ApplyAttitude(kq::AttitudeMapping::kUpload, d, 0);
    emit clock.frame();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_AttitudeViewFrame)->Arg(5)->Arg(400)->Unit(benchmark::kMicrosecond);

// The faces of a run of frames, as projected (not widened).
const std::vector<std::vector<std::vector<kq::FillPoint>>>& SceneFaces() {
  // Built once, on the first call, so the view is created after main has set up the QApplication.
  // Both fill benchmarks then work on the same 64 frames.
  static const auto faces = [] {
    std::vector<std::vector<std::vector<kq::FillPoint>>> frames(64);
    kq::AttitudeView view;
    kq::SceneFrame frame;
    int i = 0;
    for (auto& polygons : frames) {
      ApplyNext(view, ++i);
      view.Scene().BuildFrame(kViewerSize.width(), kViewerSize.height(), frame);
      for (const kq::DrawItem& item : frame.items) {
        if (item.line) continue;
        // Items index into the frame's shared point array. The points are copied out because the
        // next BuildFrame reuses that frame.
        const kq::Point2* p = frame.points.data() + item.first;
        polygons.emplace_back();
        for (int k = 0; k < item.count; ++k) polygons.back().push_back({p[k].x, p[k].y});
      }
    }
    return frames;
  }();
  return faces;
}

// The polygon fill alone, a frame's faces each time, against Qt's antialiased fill of them.
void BM_ConvexFillSceneFaces(benchmark::State& state) {
  QImage target(kViewerSize, QImage::Format_RGB32);
  target.fill(Qt::black);
  // The stride is given in pixels, not bytes: RGB32 takes 4 bytes a pixel, hence the division. The
  // buffer points into target, which must outlive it.
  const kq::PixelBuffer buffer{reinterpret_cast<uint32_t*>(target.bits()), target.width(),
                               target.height(), target.bytesPerLine() / 4};
  kq::ConvexFill fill;
  size_t n = 0;
  for (auto _ : state) {
    // The frame number wraps, so iteration 64 starts over with frame 0.
    for (const auto& face : SceneFaces()[n++ % SceneFaces().size()]) {
      fill.Fill(buffer, face, 0x2080ff);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_ConvexFillSceneFaces)->Unit(benchmark::kMicrosecond);

void BM_QtFillSceneFaces(benchmark::State& state) {
  QImage target(kViewerSize, QImage::Format_RGB32);
  target.fill(Qt::black);
  // One painter serves the whole run, so its set-up stays out of the timing. Declared after
  // target, it is destroyed first, as QPainter needs its device alive.
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without this, Qt would also stroke each outline, work the other fill does not have. The brush
  // is the same colour as 0x2080ff there.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x20, 0x80, 0xff));
  QPolygonF polygon;
  size_t n = 0;
  for (auto _ : state) {
    for (const auto& face : SceneFaces()[n++ % SceneFaces().size()]) {
      polygon.clear();
      for (const kq::FillPoint& p : face) polygon << QPointF(p.x, p.y);
      painter.drawConvexPolygon(polygon);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_QtFillSceneFaces)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, which picks the platform then. A value already
  // in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication has removed the Qt options by now and this removes the benchmark ones, so
  // whatever remains is reported as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
