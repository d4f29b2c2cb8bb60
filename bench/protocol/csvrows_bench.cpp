// Google Benchmark of the CSV log's rows: a block's rows formatted into one buffer, as the log
// writes them, against a string per row. 26 rows are a 16 ms block of a KQ630 flat out at
// 921,600 baud; with the ranges known the columns in units are written too. Not a test.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "protocol/csvrow.h"
#include "protocol/logrow.h"

namespace {

constexpr int kRowsPerBlock = 26;

std::vector<kq::LiveData> Frames() {
  std::vector<kq::LiveData> frames(kRowsPerBlock);
  for (int i = 0; i < kRowsPerBlock; ++i) {
    kq::LiveData& d = frames[std::size_t(i)];
    d.roll = float(i) * 0.37f - 4.5f;
    d.pitch = 12.34f - float(i) * 0.11f;
    d.yaw = 178.9f - float(i) * 1.3f;
    d.quat[0] = 0.9986f;
    d.quat[1] = -0.0123f * float(i);
    d.quat[2] = 0.0457f;
    d.quat[3] = -0.0011f;
    d.quatReceived = true;
    for (int k = 0; k < 3; ++k) {
      d.acc[k] = int16_t(2048 * (k == 2) + i * 7 - k);
      d.gyr[k] = int16_t(-13 * i + k * 101);
      d.mag[k] = int16_t(410 - 3 * i + k * 57);
      d.sensorReceived[k] = true;
    }
  }
  return frames;
}

kq::SensorRanges Ranges(bool known) {
  kq::SensorRanges r;
  if (known) r = {{16, 2000, 4900}};
  return r;
}

void OneBuffer(benchmark::State& state) {
  const std::vector<kq::LiveData> frames = Frames();
  const kq::SensorRanges ranges = Ranges(state.range(0) != 0);
  std::string rows;
  int64_t ms = 1'714'572'187'000;
  for (auto _ : state) {
    rows.clear();
    for (const kq::LiveData& live : frames) {
      kq::AppendCsvRow(rows, {ms++, 1250, live, "KQ630", 0, ranges});
      rows.append(kq::kLogLineEnd);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRowsPerBlock);
}

void StringPerRow(benchmark::State& state) {
  const std::vector<kq::LiveData> frames = Frames();
  const kq::SensorRanges ranges = Ranges(state.range(0) != 0);
  int64_t ms = 1'714'572'187'000;
  for (auto _ : state) {
    std::string rows;
    for (const kq::LiveData& live : frames) {
      rows += kq::FormatCsvRow({ms++, 1250, live, "KQ630", 0, ranges});
      rows.append(kq::kLogLineEnd);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRowsPerBlock);
}

BENCHMARK(OneBuffer)->Name("CsvBlock/OneBuffer")->ArgName("ranges")->Arg(0)->Arg(1);
BENCHMARK(StringPerRow)->Name("CsvBlock/StringPerRow")->ArgName("ranges")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
