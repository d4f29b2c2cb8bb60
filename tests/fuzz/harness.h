// What each fuzz target does with one input, shared by the libFuzzer entry points
// (fuzz_*.cpp, built with clang) and the regression test that replays saved crash inputs
// (tests/protocol/regression_test.cpp, built with the main compiler).
//
// Invariants checked (a violation aborts, which the fuzzer reports as a crash):
//  decoder  - every received byte is reported once, in order, as hex text;
//           - FrameAssembly.pos stays inside buf; rxByteTotal stays in [0, 2^30];
//           - DecodeIncoming returns kGroupNone or the selected group;
//           - one block, fixed-size blocks and single bytes give the same frames, the same
//             LiveData and the same chart group for the stream (a frame split across reads
//             is completed once);
//           - status / range frames have 2 or 4 / 2 or 3 values; every call comes in the
//             order of decodersink.h (a line end, status or range frame only right after
//             hex text, a line-ending frame right after its line end).
//  hex text - ParseHexText and HexTextByteCount agree; formatting the bytes and parsing that
//             again gives the same bytes; never more bytes than half the text, rounded up.
//  commands - CommandReader never reports more commands than there were A5 heads.
// Sanitizers (address, undefined) catch every read or write outside a buffer.
#ifndef KQ_TESTS_FUZZ_HARNESS_H
#define KQ_TESTS_FUZZ_HARNESS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "protocol/commandreader.h"
#include "protocol/decodersink.h"
#include "protocol/hextext.h"
#include "protocol/streamdecoder.h"

namespace kq::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Checks the order of calls and collects the hex bytes.
class CheckingSink : public FrameByFrameSink {
 public:
  std::vector<uint8_t> hex;
  uint64_t frames = 0;

  void OnHexBytes(std::span<const uint8_t> bytes) override {
    Check(!bytes.empty());
    hex.insert(hex.end(), bytes.begin(), bytes.end());
    afterHex_ = true;
  }
  void OnLineEnd() override {
    Check(afterHex_);
    afterHex_ = false;
    lineEnded_ = true;
  }
  void OnFrame(const FrameReport& f, const LiveData&) override {
    ++frames;
    if (f.EndsLine()) {
      Check(lineEnded_);
      lineEnded_ = false;
      return;
    }
    const bool status = f.kind == FrameReport::kStatus;
    Check(afterHex_ && (status ? f.count == 2 || f.count == 4 : f.count == 2 || f.count == 3));
    afterHex_ = false;
  }
  void OnBlockEnd() override {
    Check(!blockEnded_ && !lineEnded_);
    blockEnded_ = true;
  }
  void OnRxTotal(int32_t total) override {
    Check(blockEnded_ && total >= 0 && total <= kRxByteTotalWrap);
    blockEnded_ = false;
    afterHex_ = false;
  }

 private:
  bool afterHex_ = false;
  bool lineEnded_ = false;
  bool blockEnded_ = false;
};

inline bool SameLiveData(const LiveData& a, const LiveData& b) {
  auto bits = [](float f) {
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  if (bits(a.roll) != bits(b.roll) || bits(a.pitch) != bits(b.pitch) || bits(a.yaw) != bits(b.yaw))
    return false;
  for (int i = 0; i < 3; ++i) {
    if (a.acc[i] != b.acc[i] || a.gyr[i] != b.gyr[i] || a.mag[i] != b.mag[i]) return false;
    if (a.sensorReceived[i] != b.sensorReceived[i]) return false;
    if (a.ranges.fullScale[i] != b.ranges.fullScale[i]) return false;
  }
  if (a.quatReceived != b.quatReceived) return false;
  for (int i = 0; i < 4; ++i) {
    if (bits(a.quat[i]) != bits(b.quat[i])) return false;
  }
  return true;
}

struct DecodeRun {
  CheckingSink sink;
  StreamDecoder decoder{sink};
};

inline void CheckDecoderState(const StreamDecoder& d) {
  Check(d.assembly.pos >= 0 && d.assembly.pos < FrameAssembly::kBufSize);
  Check(d.rxByteTotal >= 0 && d.rxByteTotal <= kRxByteTotalWrap);
}

// One block; checks the state after it and the chart group it returns.
inline ChartGroup DecodeChecked(StreamDecoder& d, const uint8_t* bytes, std::size_t count,
                                ModuleModel model, ChartGroup selected) {
  const ChartGroup sampled = d.DecodeIncoming(bytes, count, model, selected);
  CheckDecoderState(d);
  Check(sampled == kGroupNone || sampled == selected);
  return sampled;
}

// Input: byte 0 picks the chart group, byte 1 the block size; the rest is the stream.
inline void FuzzDecoder(ModuleModel model, const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const auto selected = static_cast<ChartGroup>(data[0] % 5);
  const std::size_t blockSize = 1 + data[1];
  const uint8_t* stream = data + 2;
  const std::size_t n = size - 2;

  DecodeRun whole, blocks, single;
  const ChartGroup wholeSampled = DecodeChecked(whole.decoder, stream, n, model, selected);
  bool blocksSampled = false, singleSampled = false;
  for (std::size_t i = 0; i < n; i += blockSize) {
    const std::size_t len = n - i < blockSize ? n - i : blockSize;
    blocksSampled |= DecodeChecked(blocks.decoder, stream + i, len, model, selected) != kGroupNone;
  }
  for (std::size_t i = 0; i < n; ++i) {
    singleSampled |= DecodeChecked(single.decoder, stream + i, 1, model, selected) != kGroupNone;
  }
  Check(blocksSampled == (wholeSampled != kGroupNone));
  Check(singleSampled == (wholeSampled != kGroupNone));
  for (DecodeRun* r : {&whole, &blocks, &single}) {
    Check(r->sink.hex.size() == n);
    Check(std::equal(r->sink.hex.begin(), r->sink.hex.end(), stream));
    Check(r->sink.frames == whole.sink.frames);
    Check(r->decoder.counters.framesAccepted == whole.decoder.counters.framesAccepted);
    Check(r->decoder.counters.sumFailures == whole.decoder.counters.sumFailures);
    Check(SameLiveData(r->decoder.liveData, whole.decoder.liveData));
    Check(r->decoder.rxByteTotal == static_cast<int32_t>(n));
  }
  if (model == ModuleModel::kNone) Check(whole.sink.frames == 0);
}

// Input: a sequence of chunks, each one byte of control (model in its low two bits, length in
// the rest) and up to 63 stream bytes; the model changes between calls.
inline void FuzzDecoderModelSwitch(const uint8_t* data, std::size_t size) {
  DecodeRun run;
  std::size_t i = 0;
  while (i < size) {
    const uint8_t control = data[i++];
    const auto model = static_cast<ModuleModel>(control & 3u);
    const auto selected = static_cast<ChartGroup>((control >> 2) % 5);
    std::size_t len = control >> 2;
    if (len > size - i) len = size - i;
    DecodeChecked(run.decoder, data + i, len, model, selected);
    i += len;
  }
  Check(run.sink.hex.size() <= size);
}

inline void FuzzHexText(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> bytes = ParseHexText(text);
  Check(bytes.size() == HexTextByteCount(text));
  Check(bytes.size() <= (size + 1) / 2);
  Check(ParseHexText(FormatHexBytes(bytes)) == bytes);
  Check(ParseHexText(FormatHexBytes(bytes, "")) == bytes);
  if (size <= 2) {
    const int v = HexByteValue(text);
    Check(v >= -1 && v <= 255);
  }
}

inline void FuzzCommands(const uint8_t* data, std::size_t size) {
  for (const ModuleModel m : {ModuleModel::kKq10, ModuleModel::kKq620, ModuleModel::kKq630}) {
    CommandReader reader(m);
    std::size_t heads = 0, commands = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0xA5) ++heads;
      if (reader.Feed(data[i])) ++commands;
    }
    Check(commands <= heads);
  }
}

}  // namespace kq::fuzz

#endif  // KQ_TESTS_FUZZ_HARNESS_H
