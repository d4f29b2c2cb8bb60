// Chart cost: one UpdateChart with full windows, one frame, and the CPU share of a live stream
// of 2,000 updates a second with the chart's own screen-rate redraw, offscreen at its real size.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>

#include "view/chartplot.h"
#include "view/waveformchart.h"

namespace {

using kq::WaveformChart;

// A noisy attitude so the curves have detail in every pixel column.
kq::LiveData Sample(int k) {
  kq::LiveData d;
  const double t = k * 0.002;
  d.roll = static_cast<float>(30 * std::sin(t * 6.0) + 3 * std::sin(k * 1.7));
  d.pitch = static_cast<float>(20 * std::cos(t * 4.0) + 2 * std::sin(k * 2.3));
  d.yaw = static_cast<float>(std::fmod(t * 40.0, 360.0) - 180.0);
  for (int i = 0; i < 3; ++i) {
    d.acc[i] = static_cast<int16_t>(1000 * std::sin(t + i) + (k * 7 + i) % 50);
  }
  return d;
}

struct Chart {
  // asWindow: the plot the window makes, which draws at the paint.
  explicit Chart(bool asWindow = false) {
    window.resize(1200, 693);
    plot = asWindow ? new kq::ChartPlot(&window) : new QCustomPlot(&window);
    plot->setGeometry(16, 352, 1169, 305);
    std::array<QCheckBox*, WaveformChart::kSeriesCount> boxes{};
    for (auto& b : boxes) b = new QCheckBox(&window);
    chart = std::make_unique<WaveformChart>(plot, boxes);
    for (int i = 0; i < WaveformChart::kSeriesCount; ++i) {
      QObject::connect(boxes[static_cast<size_t>(i)], &QCheckBox::toggled, chart.get(),
                       [this, i] { chart->BoxClicked(i); });
    }
    for (int i = 0; i < 3; ++i) boxes[static_cast<size_t>(i)]->setChecked(true);
    window.show();
    for (int k = 0; k < 2 * WaveformChart::kWindow; ++k) chart->UpdateChart(1, Sample(k));
    chart->ReplotNow();
  }

  QWidget window;
  QCustomPlot* plot;
  std::unique_ptr<WaveformChart> chart;
};

void BM_UpdateChartFullWindow(benchmark::State& state) {
  Chart c;
  int k = 0;
  for (auto _ : state) {
    c.chart->UpdateChart(1, Sample(k++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateChartFullWindow);

void BM_Frame(benchmark::State& state) {
  Chart c;
  int k = 0;
  for (auto _ : state) {
    c.chart->UpdateChart(1, Sample(k++));
    c.chart->ReplotNow();
  }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// One frame as the window draws it: the plot painted straight onto its backdrop.
void BM_WindowFrame(benchmark::State& state) {
  Chart c(true);
  QPixmap target(c.plot->size());
  int k = 0;
  for (auto _ : state) {
    c.chart->UpdateChart(1, Sample(k++));
    c.chart->ReplotNow();
    c.plot->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond);

// Args: whether the stream feeds the chart (0: the same 1 ms event-loop tick alone, the cost of
// the stand-in for the port reads), and the chart's shortest time between redraws in ms.
void BM_LiveStream(benchmark::State& state) {
  constexpr double kRate = 2000;  // updates per second
  const double seconds = qEnvironmentVariableIsSet("KQ_BENCH_SECONDS")
                             ? qEnvironmentVariable("KQ_BENCH_SECONDS").toDouble()
                             : 5.0;
  const bool feed = state.range(0) != 0;
  Chart c;
  c.chart->SetReplotInterval(static_cast<int>(state.range(1)));
  int replots = 0;
  QObject::connect(c.plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });
  for (auto _ : state) {
    replots = 0;
    long long updates = 0;
    QElapsedTimer wall;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const auto due =
          static_cast<long long>(static_cast<double>(wall.nsecsElapsed()) * 1e-9 * kRate);
      for (; updates < due; ++updates) {
        if (feed) c.chart->UpdateChart(1, Sample(static_cast<int>(updates)));
      }
      if (wall.nsecsElapsed() > static_cast<qint64>(seconds * 1e9)) QApplication::quit();
    });
    const std::clock_t cpu0 = std::clock();
    wall.start();
    tick.start();
    QApplication::exec();
    tick.stop();
    const double wall_s = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
    const double cpu_s = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    state.counters["core_pct"] = 100.0 * cpu_s / wall_s;
    state.counters["updates_per_s"] = static_cast<double>(updates) / wall_s;
    state.counters["replots_per_s"] = replots / wall_s;
  }
}
BENCHMARK(BM_LiveStream)
    ->Args({1, WaveformChart::kReplotIntervalMs})
    ->Args({1, 2 * WaveformChart::kReplotIntervalMs})
    ->Args({0, WaveformChart::kReplotIntervalMs})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The application lives in main: one left to the exit handlers would outlive Qt's own statics
// (its input devices unregister from a list already gone) and crash the exit.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
