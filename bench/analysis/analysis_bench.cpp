// The analyses at their speed goals, one core: the magnetometer fit of 1,000 samples (the live
// view refits at 10 Hz: under 5 ms), the Allan deviation of 3 hours at 100 Hz for 6 axes
// (under 1 s), and a 10-minute recording of Euler and quaternion frames decoded and checked
// (under 2 s).
#include <benchmark/benchmark.h>

#include "analysis/allan.h"
#include "analysis/attitudecheck.h"
#include "analysis/ellipsoidfit.h"
#include "motion.h"
#include "protocol/frames.h"
#include "protocol/streamdecoder.h"
#include "recordings.h"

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

// Collects one attitude sample per quaternion frame, with the latest Euler angles.
class AttitudeCollector : public NullSink {
 public:
  void OnFrames(const FrameRun& run) override {
    ForEachFrame(run, FrameReport::Bit(FrameReport::kQuat),
                 [&](const FrameReport&, const LiveData& l) {
                   samples.push_back(
                       {now, l.roll, l.pitch, l.yaw, {l.quat[0], l.quat[1], l.quat[2], l.quat[3]}});
                 });
  }
  double now = 0;
  std::vector<AttitudeSample> samples;
};

void BM_Check10Minutes(benchmark::State& state) {
  // One block a period: the Euler and the quaternion frame of the simulator's motion.
  constexpr double kRate = 100;
  const int periods = static_cast<int>(600 * kRate);
  std::vector<std::vector<uint8_t>> blocks;
  for (int i = 0; i < periods; ++i) {
    const sim::MotionSample s = sim::SampleMotion(i / kRate);
    std::vector<uint8_t> b =
        BuildEulerFrame(AngleToRaw(s.roll), AngleToRaw(s.pitch), AngleToRaw(s.yaw));
    const auto q = BuildQuatFrame(QuatToRaw(s.quat[0]), QuatToRaw(s.quat[1]), QuatToRaw(s.quat[2]),
                                  QuatToRaw(s.quat[3]));
    b.insert(b.end(), q.begin(), q.end());
    blocks.push_back(std::move(b));
  }
  for (auto _ : state) {
    AttitudeCollector sink;
    StreamDecoder decoder(sink);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      sink.now = static_cast<double>(i) / kRate;
      decoder.DecodeIncoming(blocks[i], ModuleModel::kKq630);
    }
    auto check = CheckAttitude(sink.samples);
    benchmark::DoNotOptimize(check);
  }
  state.SetItemsProcessed(state.iterations() * periods);
}
BENCHMARK(BM_Check10Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::analysis

BENCHMARK_MAIN();
