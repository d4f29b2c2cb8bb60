// The analyses at their speed goals, one core: the magnetometer fit of 1,000 samples (the live
// view refits at 10 Hz: under 5 ms), the Allan deviation of 3 hours at 100 Hz for 6 axes
// (under 1 s), and a 10-minute capture of Euler and quaternion frames read, decoded and
// checked as kq-analyze does it (under 2 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "analysis/allan.h"
#include "analysis/attitudecheck.h"
#include "analysis/ellipsoidfit.h"
#include "motion.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "recording.h"
#include "recordings.h"
#include "report.h"

namespace kq::analysis {
namespace {

void BM_MagFit1000(benchmark::State& state) {
  SensorErrors e;
  Eigen::Matrix3d soft;
  soft << 1.1, 0.05, -0.03, 0.05, 0.92, 0.04, -0.03, 0.04, 1.03;
  e.mag = {{14, -22, 31}, soft, 50, 0.3};
  const auto samples = testing::Tumble(e, 1000, 1, 180, 0.15).samples;
  for (auto _ : state) {
    auto fit = FitEllipsoid(samples);
    benchmark::DoNotOptimize(fit);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MagFit1000)->Unit(benchmark::kMillisecond);

void BM_Allan3Hours6Axes(benchmark::State& state) {
  SensorErrors e;
  for (auto& g : e.gyr) g = {0.1, 0.004, 0.002, 1e-5};
  for (auto& a : e.acc) a = {0.01, 1, 1e-4};
  const auto rec = testing::Still(e, 100, 3 * 3600, 2);
  std::vector<std::vector<double>> axes;
  for (int a = 0; a < 3; ++a) {
    axes.push_back(rec.gyr.Axis(a));
    axes.push_back(rec.acc.Axis(a));
  }
  for (auto _ : state) {
    for (const auto& axis : axes) {
      auto curve = OverlappingAllan(axis, 100);
      auto figures = ReadNoiseFigures(*curve);
      benchmark::DoNotOptimize(figures);
    }
  }
  state.SetItemsProcessed(state.iterations() * 6 * static_cast<int64_t>(axes[0].size()));
}
BENCHMARK(BM_Allan3Hours6Axes)->Unit(benchmark::kMillisecond);

// The whole path of `kq-analyze check`: the file read, the capture reader, the decoder, the
// pairing of Euler and quaternion frames, the check and its report.
void BM_Check10MinuteCapture(benchmark::State& state) {
  constexpr double kRate = 100;
  const int periods = static_cast<int>(600 * kRate);
  CaptureWriter writer;
  std::vector<uint8_t> file;
  CaptureHeader header;
  header.model = "KQ630";
  writer.AppendHeader(header, file);
  for (int i = 0; i < periods; ++i) {
    const sim::MotionSample s = sim::SampleMotion(i / kRate);
    std::vector<uint8_t> b =
        BuildEulerFrame(AngleToRaw(s.roll), AngleToRaw(s.pitch), AngleToRaw(s.yaw));
    const auto q = BuildQuatFrame(QuatToRaw(s.quat[0]), QuatToRaw(s.quat[1]), QuatToRaw(s.quat[2]),
                                  QuatToRaw(s.quat[3]));
    b.insert(b.end(), q.begin(), q.end());
    writer.AppendRecord(static_cast<uint64_t>(i) * 10000, b, file);
  }
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kq_analysis_bench_" + std::to_string(getpid()) + ".kqcap");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  analyze::Options o;
  o.command = "check";
  o.path = path.string();
  for (auto _ : state) {
    const auto recording = analyze::ReadRecording(o.path);
    auto report = analyze::Report(*recording, o);
    benchmark::DoNotOptimize(report);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * periods);
}
BENCHMARK(BM_Check10MinuteCapture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::analysis

BENCHMARK_MAIN();
