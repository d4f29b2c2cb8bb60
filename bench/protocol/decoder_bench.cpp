// DecodeIncoming over a mixed KQ630 stream, fed in blocks of the receive pump's size
// (10241 bytes), with four sinks: one that does nothing, one that builds the hex log text
// as the readout panel does, the tests' recording sink, and a fan-out to the first two and a
// third that does nothing (the cost of registered sinks over one). Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/sinkfanout.h"
#include "protocol/streamdecoder.h"
#include "recordingsink.h"

namespace {

using kq::ModuleModel;

// About 1 MiB of KQ630 output: Euler, acc, gyr, mag and quaternion frames in turn with
// moving values, a status and a range frame now and then, and a corrupted frame every 97.
std::vector<uint8_t> MixedKq630Stream() {
  std::vector<uint8_t> s;
  s.reserve(1 << 20);
  auto add = [&](const std::vector<uint8_t>& f) { s.insert(s.end(), f.begin(), f.end()); };
  for (int i = 0; s.size() < (1u << 20); ++i) {
    const double t = i * 0.005;
    const auto a = [&](double amp, double f) {
      return static_cast<int16_t>(std::lround(amp * std::sin(f * t)));
    };
    add(kq::BuildEulerFrame(a(3000, 1.1), a(2000, 0.7), a(17000, 0.2)));
    add(kq::BuildAccFrame(a(4000, 1.3), a(4000, 0.9), static_cast<int16_t>(4096 + a(300, 2))));
    add(kq::BuildGyrFrame(a(500, 1.7), a(500, 2.3), a(500, 0.4)));
    add(kq::BuildMagFrame(a(300, 0.3), a(300, 0.5), a(300, 0.8)));
    add(kq::BuildQuatFrame(a(10000, 0.1), a(7000, 0.2), a(7000, 0.3), a(7000, 0.4)));
    if (i % 50 == 0) add(kq::BuildStatusFrame(std::vector<uint16_t>{3, 3, 3, 200}));
    if (i % 200 == 0) add(kq::BuildRangeFrame(std::vector<uint16_t>{8, 2000, 4800}));
    if (i % 97 == 0) {
      auto bad = kq::BuildEulerFrame(1, 2, 3);
      bad.back() ^= 0x10;
      add(bad);
    }
  }
  return s;
}

const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> s = MixedKq630Stream();
  return s;
}

constexpr std::size_t kBlock = 10241;  // the receive pump's largest read

// Takes every frame one by one and does nothing with it, nor with the hex text.
class DiscardSink final : public kq::FrameByFrameSink {
 public:
  void OnHexBytes(std::span<const uint8_t>) override {}
};

// Builds the hex log text byte run by byte run and line by line, emptied per block as the
// flush timer would.
class HexTextSink final : public kq::FrameByFrameSink {
 public:
  std::string text;
  void OnHexBytes(std::span<const uint8_t> bytes) override { kq::AppendHexLogBytes(text, bytes); }
  void OnLineEnd() override { text.append(kq::kHexLogLineEnd); }
  void OnBlockEnd() override { text.clear(); }
};

// Takes the runs and does nothing with them: the decoder's own cost.
class RunDiscardSink final : public kq::DecoderSink {
 public:
  void OnFrames(const kq::FrameRun& run) override { benchmark::DoNotOptimize(run.frames.size()); }
};

// Keeps the newest hex log lines from each run as the readout panel does.
class HexLinesSink final : public kq::DecoderSink {
 public:
  void OnFrames(const kq::FrameRun& run) override { lines_.AppendLines(run.bytes, run.lineEnds); }

 private:
  kq::HexLogLines lines_{12, 13};
};

class ClearingRecordingSink final : public kq::testing::RecordingSink {
 public:
  void OnBlockEnd() override { Clear(); }
};

class FanOutOfThree final : public kq::SinkFanOut {
 public:
  FanOutOfThree() {
    Add(hex_);
    Add(a_);
    Add(b_);
  }

 private:
  HexTextSink hex_;
  DiscardSink a_, b_;
};

template <typename Sink>
void DecodeMixedKq630(benchmark::State& state) {
  const auto& s = Stream();
  Sink sink;
  kq::StreamDecoder decoder(sink);
  for (auto _ : state) {
    for (std::size_t i = 0; i < s.size(); i += kBlock) {
      benchmark::DoNotOptimize(decoder.DecodeIncoming(s.data() + i, std::min(kBlock, s.size() - i),
                                                      ModuleModel::kKq630, kq::kGroupEuler));
    }
    benchmark::DoNotOptimize(decoder.liveData);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(s.size()));
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(decoder.counters.framesAccepted), benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(DecodeMixedKq630, DiscardSink)->Name("DecodeIncoming/KQ630/FrameByFrameSink");
BENCHMARK_TEMPLATE(DecodeMixedKq630, HexTextSink)->Name("DecodeIncoming/KQ630/HexTextSink");
BENCHMARK_TEMPLATE(DecodeMixedKq630, RunDiscardSink)->Name("DecodeIncoming/KQ630/RunSink");
BENCHMARK_TEMPLATE(DecodeMixedKq630, HexLinesSink)->Name("DecodeIncoming/KQ630/HexLinesSink");
BENCHMARK_TEMPLATE(DecodeMixedKq630, ClearingRecordingSink)
    ->Name("DecodeIncoming/KQ630/RecordingSink");
BENCHMARK_TEMPLATE(DecodeMixedKq630, FanOutOfThree)->Name("DecodeIncoming/KQ630/FanOutOfThree");

}  // namespace

BENCHMARK_MAIN();
