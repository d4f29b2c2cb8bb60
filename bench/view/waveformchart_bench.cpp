// Chart cost: one UpdateChart with full windows, one frame, the CPU share of a live stream of
// 2,000 updates a second with the chart's own screen-rate redraw, offscreen at its real size,
// and the window's chart on a flat-out KQ630 at the chart's own pace on a 60 Hz screen.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>

#include "motion.h"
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

// Pixels the chart's paints draw: what goes to the screen as new pixels.
class PaintedPixels : public QObject {
 public:
  explicit PaintedPixels(QWidget& w) { w.installEventFilter(this); }
  double pixels = 0;
  int paints = 0;
  int partial = 0;  // paints of less than half the widget

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      double area = 0;
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
        area += double(r.width()) * r.height();
      pixels += area;
      const QSize size = static_cast<QWidget*>(watched)->size();
      if (area < 0.5 * size.width() * size.height()) ++partial;
    }
    return false;
  }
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

// One frame of the window's chart on its screen (offscreen), painted at once: while the curves
// only scroll, the moved picture and what it leaves to draw; arg 0 draws it whole each frame.
void BM_ScreenFrame(benchmark::State& state) {
  Chart c(true);
  int k = 2 * WaveformChart::kWindow;
  auto flat = [](int i) {  // inside one span of the value axis
    kq::LiveData d;
    d.roll = static_cast<float>(30 * std::sin(i * 0.02) + 3 * std::sin(i * 1.7));
    d.pitch = static_cast<float>(20 * std::cos(i * 0.013));
    d.yaw = static_cast<float>(10 * std::sin(i * 0.05));
    return d;
  };
  for (int i = 0; i < WaveformChart::kWindow; ++i) c.chart->UpdateChart(1, flat(k++));
  QElapsedTimer shown;
  shown.start();
  while (!c.window.windowHandle()->isExposed() && shown.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  c.chart->ReplotNow();
  PaintedPixels painted(*c.plot);
  for (auto _ : state) {
    c.chart->UpdateChart(1, flat(k++));
    if (state.range(0) == 0) c.plot->update();
    c.chart->ReplotNow();
  }
  state.counters["pixels"] = painted.pixels / std::max(painted.paints, 1);
  state.counters["paints"] = painted.paints;
}
BENCHMARK(BM_ScreenFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Runs the event loop with `tick` going until it quits; gives the wall time in seconds and the
// process' share of a core over it.
double RunLoop(QTimer& tick, QElapsedTimer& wall, benchmark::State& state) {
  const std::clock_t cpu0 = std::clock();
  wall.start();
  tick.start();
  QApplication::exec();
  tick.stop();
  const double wall_s = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
  const double cpu_s = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  state.counters["core_pct"] = 100.0 * cpu_s / wall_s;
  return wall_s;
}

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
    const double wall_s = RunLoop(tick, wall, state);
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

// The window's chart on a KQ630 flat out at 921,600 baud, the simulator's motion, the three
// Euler curves on, drawn at the chart's own pace on a 60 Hz screen. The chart takes one sample
// per read of the port (the decoder hands it the latest): arg 0 is the reads per second (238:
// the pump before it read once a frame, a read per wake-up; 60: a read per frame).
// CPU is the process' over the wall time; the event loop idles between frames.
void BM_Screen60Hz(benchmark::State& state) {
  const double reads = double(state.range(0));
  const double seconds = qEnvironmentVariableIsSet("KQ_BENCH_SECONDS")
                             ? qEnvironmentVariable("KQ_BENCH_SECONDS").toDouble()
                             : 5.0;
  Chart c(true);
  c.chart->SetReplotInterval(16);
  PaintedPixels painted(*c.plot);
  for (auto _ : state) {
    painted.pixels = 0;
    painted.paints = 0;
    painted.partial = 0;
    long long updates = 0;
    QElapsedTimer wall;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(static_cast<int>(std::lround(1000.0 / reads)));
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const double t = double(wall.nsecsElapsed()) * 1e-9;
      const kq::sim::MotionSample m = kq::sim::SampleMotion(t);
      kq::LiveData d;
      d.roll = float(m.roll);
      d.pitch = float(m.pitch);
      d.yaw = float(m.yaw);
      c.chart->UpdateChart(1, d);
      ++updates;
      if (t > seconds) QApplication::quit();
    });
    const double wall_s = RunLoop(tick, wall, state);
    state.counters["cpu_ms_per_s"] = 10.0 * state.counters["core_pct"].value;
    state.counters["updates_per_s"] = static_cast<double>(updates) / wall_s;
    state.counters["paints_per_s"] = painted.paints / wall_s;
    state.counters["Mpixels_per_s"] = painted.pixels / wall_s * 1e-6;
    state.counters["partial_pct"] = 100.0 * painted.partial / std::max(painted.paints, 1);
  }
}
BENCHMARK(BM_Screen60Hz)
    ->Arg(238)
    ->Arg(60)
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
