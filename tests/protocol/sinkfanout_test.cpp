#include "protocol/sinkfanout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/streamdecoder.h"
#include "recordingsink.h"

namespace kq {
namespace {

using Log = std::vector<std::string>;
using testing::RecordingSink;

// Writes "<tag> <call>" into a log shared by several sinks, so the order across sinks shows.
class TaggedSink : public DecoderSink {
 public:
  TaggedSink(std::string tag, Log& log) : tag_(std::move(tag)), log_(log) {}

  void OnFrames(const FrameRun&) override { Note("frames"); }
  void OnBlockEnd() override { Note("blockEnd"); }
  void OnRxTotal(int32_t) override { Note("rx"); }

 private:
  void Note(const char* call) {
    std::string s = tag_;
    s.push_back(' ');
    s.append(call);
    log_.push_back(std::move(s));
  }
  std::string tag_;
  // Held by reference because the sinks must append to the same log; it has to outlive them.
  Log& log_;
};

std::vector<uint8_t> MixedKq630Stream() {
  // The lone 0x5A followed by 0x12 looks like the start of a frame and must be abandoned before
  // the first real frame can be read.
  std::vector<uint8_t> s = {0x00, 0x5A, 0x12};
  for (const auto& f :
       {BuildEulerFrame(1234, -500, 18000), BuildAccFrame(1, -2, 3), BuildGyrFrame(4, 5, -6),
        BuildMagFrame(-7, 8, 9), BuildQuatFrame(10000, 0, -10000, 5000),
        BuildStatusFrame(std::vector<uint16_t>{3, 2, 1, 100}),
        BuildRangeFrame(std::vector<uint16_t>{8, 2000, 4800}),
        BuildPidFrame({1, 2, 3, 4, 5, 6, 7, 8, 9})}) {
    s.insert(s.end(), f.begin(), f.end());
  }
  return s;
}

// Every sink sees exactly what one sink attached alone sees, whichever way the hex text is cut.
TEST(SinkFanOut, EverySinkSeesTheDecodersCallsInOrder) {
  const std::vector<uint8_t> stream = MixedKq630Stream();
  RecordingSink alone;
  StreamDecoder reference(alone);
  SinkFanOut fan;
  RecordingSink a, b;
  struct ByteCounter : FrameByFrameSink {
    std::size_t bytes = 0;
    void OnHexBytes(std::span<const uint8_t> run) override { bytes += run.size(); }
  } counter;
  RecordingSink noHex;  // everything but the hex text
  fan.Add(a);
  fan.Add(counter);
  fan.Add(noHex, SinkFanOut::HexText::kIgnored);
  fan.Add(b);
  StreamDecoder decoder(fan);
  for (std::size_t i = 0; i < stream.size(); i += 7) {
    const std::size_t n = std::min<std::size_t>(7, stream.size() - i);
    const auto r = reference.DecodeIncoming(stream.data() + i, n, ModuleModel::kKq630, kGroupGyr);
    EXPECT_EQ(decoder.DecodeIncoming(stream.data() + i, n, ModuleModel::kKq630, kGroupGyr), r);
  }
  ASSERT_EQ(reference.counters.framesAccepted, 8u);
  EXPECT_EQ(a.calls, alone.calls);
  EXPECT_EQ(b.calls, alone.calls);
  EXPECT_EQ(counter.bytes, stream.size());
  std::vector<std::string> withoutHex;
  std::copy_if(alone.calls.begin(), alone.calls.end(), std::back_inserter(withoutHex),
               [](const std::string& c) { return c.rfind("hex", 0) != 0 && c != "lineEnd"; });
  EXPECT_EQ(noHex.calls, withoutHex);
}

TEST(SinkFanOut, HandsEachCallToTheSinksInRegistrationOrder) {
  Log log;
  TaggedSink a("A", log), b("B", log), c("C", log);
  SinkFanOut fan;
  fan.Add(c);
  fan.Add(a);
  fan.Add(b, SinkFanOut::HexText::kIgnored);
  LiveData live;
  const FrameReport frame;
  const FrameRun run{{}, {&frame, 1}, {}, FrameReport::Bit(frame.kind), &live, &live};
  const uint8_t bytes[2] = {0x5A, 0x5A};
  FrameRun bytesOnly;
  bytesOnly.bytes = bytes;
  fan.OnFrames(bytesOnly);  // nothing for a sink without the hex text
  fan.OnFrames(run);
  fan.OnBlockEnd();
  fan.OnRxTotal(4);
  Log expect = {"C frames", "A frames"};
  for (const char* call : {"frames", "blockEnd", "rx"}) {
    for (const char* tag : {"C", "A", "B"}) expect.push_back(std::string(tag) + " " + call);
  }
  EXPECT_EQ(log, expect);
}

// Decoded values pass through the fan-out as the decoder gave them; a sink without the hex
// text gets the runs' frames only.
TEST(SinkFanOut, ValuesReachEverySinkUnchanged) {
  SinkFanOut fan;
  RecordingSink a, b;
  fan.Add(a, SinkFanOut::HexText::kIgnored);
  fan.Add(b, SinkFanOut::HexText::kIgnored);
  StreamDecoder decoder(fan);
  const uint16_t status[4] = {3, 3, 1, 100};
  std::vector<uint8_t> block;
  for (const auto& f : {BuildEulerFrame(150, 0, 0), BuildGyrFrame(0, 0, -7), BuildStatusFrame(status),
                        BuildPidFrame({1, 2, 3, 4, 5, 6, 7, 8, 65535})}) {
    block.insert(block.end(), f.begin(), f.end());
  }
  decoder.DecodeIncoming(block, ModuleModel::kKq630);
  fan.OnRxTotal(1073741824);
  const std::vector<std::string> expect = {"euler 5a 1.50 0.00 0.00",
                                           "triple 3 0 0 -7",
                                           "status 3,3,1,100",
                                           "pid 1,2,3,4,5,6,7,8,65535",
                                           "blockEnd",
                                           "rx " + std::to_string(block.size()),
                                           "rx 1073741824"};
  EXPECT_EQ(a.calls, expect);
  EXPECT_EQ(b.calls, expect);
}

TEST(SinkFanOut, AddAndRemove) {
  Log log;
  TaggedSink a("A", log), b("B", log), c("C", log);
  SinkFanOut fan;
  const FrameRun run{};
  fan.OnFrames(run);  // no sink: nothing, and no harm
  fan.Add(a);
  fan.Add(b);
  fan.Add(a);  // already registered: stays where it is, once
  EXPECT_EQ(fan.size(), 2u);
  fan.Remove(c);  // not registered: nothing changes
  fan.OnFrames(run);
  fan.Remove(a);
  EXPECT_FALSE(fan.Contains(a));
  fan.OnBlockEnd();
  fan.Add(c);
  fan.Add(a);  // back, now last
  fan.OnRxTotal(0);
  EXPECT_EQ(log, (Log{"A frames", "B frames", "B blockEnd", "B rx", "C rx", "A rx"}));
  EXPECT_EQ(fan.size(), 3u);
}

// A sink may change the registrations while it is handed a call: a removed sink gets nothing
// more, an added one starts with the next call.
TEST(SinkFanOut, RegistrationsChangedFromInsideACall) {
  Log log;
  SinkFanOut fan;
  TaggedSink b("B", log), c("C", log), d("D", log);
  struct Changer : TaggedSink {
    Changer(Log& l, SinkFanOut& f, DecoderSink& drop, DecoderSink& add)
        : TaggedSink("A", l), fan(f), drop_(drop), add_(add) {}
    void OnFrames(const FrameRun& run) override {
      TaggedSink::OnFrames(run);
      fan.Remove(*this);
      fan.Remove(drop_);
      fan.Add(add_);
    }
    SinkFanOut& fan;
    DecoderSink& drop_;
    DecoderSink& add_;
  } a(log, fan, c, d);
  fan.Add(b);
  fan.Add(a);
  fan.Add(c);
  fan.OnFrames(FrameRun{});
  fan.OnBlockEnd();
  EXPECT_EQ(log, (Log{"B frames", "A frames", "B blockEnd", "D blockEnd"}));
  EXPECT_EQ(fan.size(), 2u);
}

// A sink that throws: the call ends there, the fan-out stays usable.
TEST(SinkFanOut, ThrowingSinkStopsOnlyThatCall) {
  Log log;
  TaggedSink a("A", log), c("C", log);
  struct Thrower : DecoderSink {
    void OnFrames(const FrameRun&) override {}
    SinkFanOut* fan = nullptr;
    DecoderSink* drop = nullptr;
    void OnBlockEnd() override {
      fan->Remove(*drop);
      throw std::runtime_error("log row failed");
    }
  } b;
  SinkFanOut fan;
  b.fan = &fan;
  b.drop = &a;
  fan.Add(a);
  fan.Add(b);
  fan.Add(c);
  EXPECT_THROW(fan.OnBlockEnd(), std::runtime_error);
  fan.Remove(b);
  fan.OnRxTotal(1);
  EXPECT_EQ(log, (Log{"A blockEnd", "C rx"}));
  EXPECT_EQ(fan.size(), 1u);
}

}  // namespace
}  // namespace kq
