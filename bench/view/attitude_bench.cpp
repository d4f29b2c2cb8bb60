// Cost of one frame of the attitude view at the main window's viewer size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "view/attitudeview.h"

namespace {

constexpr QSize kViewerSize(417, 321);

// Each frame a new attitude, as during a live stream.
void ApplyNext(kq::AttitudeView& view, int i) {
  kq::LiveData d;
  d.roll = static_cast<float>(i % 360) - 180;
  d.pitch = static_cast<float>((i * 7) % 180) - 90;
  d.yaw = static_cast<float>((i * 13) % 360);
  view.ApplyAttitude(kq::AttitudeMapping::kUpload, d, 0);
}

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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
