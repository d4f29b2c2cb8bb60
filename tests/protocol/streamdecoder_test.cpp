#include "protocol/streamdecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/wire.h"
#include "recordingsink.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;
using testing::RecordingSink;

Bytes Hex(std::string_view text) { return ParseHexText(text); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string HexCall(const Bytes& b) {
  std::string s = "hex";
  for (const uint8_t x : b) {
    s.push_back(' ');
    AppendHexByte(s, x);
  }
  return s;
}

// A decoder as the window drives it: the model box and the chart selection with each block.
struct Harness {
  RecordingSink sink;
  StreamDecoder dec{sink};
  ModuleModel model;
  ChartGroup selected;
  explicit Harness(ModuleModel m, ChartGroup s = kGroupNone) : model(m), selected(s) {}
  // Returns the chart group that got a sample in the block.
  ChartGroup Feed(const Bytes& block) { return dec.DecodeIncoming(block, model, selected); }
};

// Worked example frames.
const Bytes kEuler = Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75");  // 12.34, -5.00, 180.00
const Bytes kKq10 = Hex("AA 46 50 04 D2 FE 0C 55");            // yaw 180, roll 12.34, pitch -5

const Calls kEulerCalls = {"lineEnd", "euler 5a 12.34 -5.00 180.00"};
const Calls kKq10Calls = {"lineEnd", "euler kq10 12.34 -5.00 180.00"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- One block: the whole record of calls ----

struct BlockCase {
  const char* name;
  ModuleModel model;
  ChartGroup selected;
  Bytes block;
  Calls calls;  // before "blockEnd" and "rx N"
  ChartGroup sampled;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class OneBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(OneBlock, RecordsCallsInOrder) {
  const BlockCase& c = GetParam();
  Harness h(c.model, c.selected);
  EXPECT_EQ(h.Feed(c.block), c.sampled);
  Calls expect = c.calls;
  expect.push_back("blockEnd");
  expect.push_back("rx " + std::to_string(c.block.size()));
  EXPECT_EQ(h.sink.calls, expect);
  EXPECT_EQ(h.dec.rxByteTotal, static_cast<int32_t>(c.block.size()));
}

const Bytes kStatus4 = BuildStatusFrame(std::vector<uint16_t>{3, 3, 1, 100});
const Bytes kStatus2 = BuildStatusFrame(std::vector<uint16_t>{2, 3});
const Bytes kRange3 = BuildRangeFrame(std::vector<uint16_t>{8, 2000, 4800});
const Bytes kRange2 = BuildRangeFrame(std::vector<uint16_t>{16, 500});
const Bytes kAcc = BuildAccFrame(100, -200, 4096);
const Bytes kGyr = BuildGyrFrame(-1, 0, 32767);
const Bytes kMag = BuildMagFrame(-32768, 5, 6);
const Bytes kQuat = BuildQuatFrame(10000, -5000, 7071, -32768);
const Bytes kPid = BuildPidFrame({1, 2, 3, 0x8000, 5, 6, 7, 8, 65535});
const Bytes kEulerShort = BuildUploadFrame(wire::FT_EULER, Hex("04 D2"));  // N = 2, sum right
const Bytes kUnknown = BuildUploadFrame(0x99, Hex("01 02 03 04 05 06"));

Bytes WithSumOff(Bytes f) {
  ++f.back();
  return f;
}

const BlockCase kBlockCases[] = {
    {"EulerFrame", ModuleModel::kKq620, kGroupNone, kEuler, Join({{HexCall(kEuler)}, kEulerCalls}),
     kGroupNone},
    {"EulerFrameKq630ChartEuler", ModuleModel::kKq630, kGroupEuler, kEuler,
     Join({{HexCall(kEuler)}, kEulerCalls}), kGroupEuler},
    // With the accelerometer group on the chart an Euler frame gives the chart nothing.
    {"EulerFrameChartAcc", ModuleModel::kKq620, kGroupAcc, kEuler,
     Join({{HexCall(kEuler)}, kEulerCalls}), kGroupNone},
    {"Kq10Frame", ModuleModel::kKq10, kGroupEuler, kKq10, Join({{HexCall(kKq10)}, kKq10Calls}),
     kGroupEuler},
    // A KQ10 stream started mid-frame ignores bytes until the first 0xAA at position 0.
    {"Kq10StartedMidFrame", ModuleModel::kKq10, kGroupNone, Cat({Hex("50 04 D2 FE 0C 55"), kKq10}),
     Join({{HexCall(Cat({Hex("50 04 D2 FE 0C 55"), kKq10}))}, kKq10Calls}), kGroupNone},
    // An 0xAA in the middle of a KQ10 frame is data.
    {"Kq10HeadInsideData",
     ModuleModel::kKq10,
     kGroupNone,
     Hex("AA 00 AA AA AA 00 01 55"),
     {HexCall(Hex("AA 00 AA AA AA 00 01 55")), "lineEnd", "euler kq10 -218.46 0.01 1.70"},
     kGroupNone},
    // A KQ10 frame whose eighth byte is 0x54 changes nothing except the hex text.
    {"Kq10BadTail",
     ModuleModel::kKq10,
     kGroupEuler,
     Hex("AA 46 50 04 D2 FE 0C 54"),
     {HexCall(Hex("AA 46 50 04 D2 FE 0C 54"))},
     kGroupNone},
    {"Kq10BadTailThenFrame", ModuleModel::kKq10, kGroupNone,
     Cat({Hex("AA 46 50 04 D2 FE 0C 54"), kKq10}),
     Join({{HexCall(Cat({Hex("AA 46 50 04 D2 FE 0C 54"), kKq10}))}, kKq10Calls}), kGroupNone},
    // KQ10 frames are not read by the 0x5A assembler and vice versa.
    {"Kq10FrameUnderKq620", ModuleModel::kKq620, kGroupNone, kKq10, {HexCall(kKq10)}, kGroupNone},
    {"EulerFrameUnderKq10", ModuleModel::kKq10, kGroupNone, kEuler, {HexCall(kEuler)}, kGroupNone},
    // With ModuleModel empty or any other text nothing is decoded.
    {"NoModel",
     ModuleModel::kNone,
     kGroupEuler,
     Cat({kEuler, kKq10}),
     {HexCall(Cat({kEuler, kKq10}))},
     kGroupNone},
    // A frame whose sum byte is off by one is dropped; nothing of it is shown.
    {"SumOffByOne",
     ModuleModel::kKq620,
     kGroupEuler,
     WithSumOff(kEuler),
     {HexCall(WithSumOff(kEuler))},
     kGroupNone},
    // 5A 12 5A 5A 45 06 ...: the 0x12 resets the position and the frame decodes.
    {"LoneHeadBeforeFrame", ModuleModel::kKq620, kGroupNone, Cat({Hex("5A 12"), kEuler}),
     Join({{HexCall(Cat({Hex("5A 12"), kEuler}))}, kEulerCalls}), kGroupNone},
    // 5A 5A 5A 45 06 ...: the third 0x5A is the type, 0x45 the length; the frame is swallowed.
    {"ThirdHeadSwallowsFrame",
     ModuleModel::kKq620,
     kGroupEuler,
     Cat({Hex("5A"), kEuler}),
     {HexCall(Cat({Hex("5A"), kEuler}))},
     kGroupNone},
    // A 0x5A inside the data does not restart the frame.
    {"HeadByteInsideData",
     ModuleModel::kKq620,
     kGroupNone,
     BuildEulerFrame(0x5A5A, 0x5A5A, 0x5A5A),
     {HexCall(BuildEulerFrame(0x5A5A, 0x5A5A, 0x5A5A)), "lineEnd", "euler 5a 231.30 231.30 231.30"},
     kGroupNone},
    {"AccFrame",
     ModuleModel::kKq620,
     kGroupAcc,
     kAcc,
     {HexCall(kAcc), "lineEnd", "triple 2 100 -200 4096"},
     kGroupAcc},
    {"GyrFrameChartAcc",
     ModuleModel::kKq620,
     kGroupAcc,
     kGyr,
     {HexCall(kGyr), "lineEnd", "triple 3 -1 0 32767"},
     kGroupNone},
    {"GyrFrame",
     ModuleModel::kKq620,
     kGroupGyr,
     kGyr,
     {HexCall(kGyr), "lineEnd", "triple 3 -1 0 32767"},
     kGroupGyr},
    // The decoder does not restrict FT_MAG or FT_QUAT to a model.
    {"MagFrameUnderKq620",
     ModuleModel::kKq620,
     kGroupMag,
     kMag,
     {HexCall(kMag), "lineEnd", "triple 4 -32768 5 6"},
     kGroupMag},
    {"QuatFrame",
     ModuleModel::kKq630,
     kGroupEuler,
     kQuat,
     {HexCall(kQuat), "lineEnd", "quat 1.0000 -0.5000 0.7071 -3.2768"},
     kGroupNone},
    // FT_STATUS and FT_RANGE: no line end; two values, or all for KQ630.
    {"StatusKq620ShowsTwo",
     ModuleModel::kKq620,
     kGroupNone,
     kStatus4,
     {HexCall(kStatus4), "status 3,3"},
     kGroupNone},
    {"StatusKq630ShowsFour",
     ModuleModel::kKq630,
     kGroupNone,
     kStatus4,
     {HexCall(kStatus4), "status 3,3,1,100"},
     kGroupNone},
    {"ShortStatusKq620",
     ModuleModel::kKq620,
     kGroupNone,
     kStatus2,
     {HexCall(kStatus2), "status 2,3"},
     kGroupNone},
    {"RangeKq620ShowsTwo",
     ModuleModel::kKq620,
     kGroupNone,
     kRange3,
     {HexCall(kRange3), "ranges 8,2000"},
     kGroupNone},
    {"RangeKq630ShowsThree",
     ModuleModel::kKq630,
     kGroupNone,
     kRange3,
     {HexCall(kRange3), "ranges 8,2000,4800"},
     kGroupNone},
    {"ShortRangeKq620",
     ModuleModel::kKq620,
     kGroupNone,
     kRange2,
     {HexCall(kRange2), "ranges 16,500"},
     kGroupNone},
    // An FT_PID frame carrying 0x8000 shows 32768.
    {"PidFrame",
     ModuleModel::kKq620,
     kGroupNone,
     kPid,
     {HexCall(kPid), "lineEnd", "pid 1,2,3,32768,5,6,7,8,65535"},
     kGroupNone},
    // An accepted frame of a type not in the dispatch table: nothing but its hex text.
    {"UnknownType", ModuleModel::kKq620, kGroupNone, kUnknown, {HexCall(kUnknown)}, kGroupNone},
    // Short frames are dropped: a frame shorter than the fields its type reads is not
    // decoded from whatever buf held (plain decoding would still set all three angles).
    {"ShortEulerDropped",
     ModuleModel::kKq620,
     kGroupEuler,
     kEulerShort,
     {HexCall(kEulerShort)},
     kGroupNone},
    {"ShortStatusKq630Dropped",
     ModuleModel::kKq630,
     kGroupNone,
     kStatus2,
     {HexCall(kStatus2)},
     kGroupNone},
    {"ShortRangeKq630Dropped",
     ModuleModel::kKq630,
     kGroupNone,
     kRange2,
     {HexCall(kRange2)},
     kGroupNone},
    {"EmptyEulerDropped",
     ModuleModel::kKq620,
     kGroupNone,
     Hex("5A 5A 45 00 F9"),
     {HexCall(Hex("5A 5A 45 00 F9"))},
     kGroupNone},
    // Two frames in one block: both reported, in order.
    {"TwoEulerFrames", ModuleModel::kKq620, kGroupEuler,
     Cat({kEuler, BuildEulerFrame(-100, 200, -18000)}),
     Join({{HexCall(kEuler)},
           kEulerCalls,
           {HexCall(BuildEulerFrame(-100, 200, -18000))},
           {"lineEnd", "euler 5a -1.00 2.00 -180.00"}}),
     kGroupEuler},
    {"MixedFrames", ModuleModel::kKq630, kGroupMag, Cat({kAcc, kStatus4, kMag, kRange3, kEuler}),
     Join({{HexCall(kAcc), "lineEnd", "triple 2 100 -200 4096", HexCall(Cat({kStatus4})),
            "status 3,3,1,100", HexCall(kMag), "lineEnd", "triple 4 -32768 5 6", HexCall(kRange3),
            "ranges 8,2000,4800", HexCall(kEuler)},
           kEulerCalls}),
     kGroupMag},
};

INSTANTIATE_TEST_SUITE_P(Decoder, OneBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- LiveData ----

TEST(StreamDecoder, LiveDataFromEachFrame) {
  Harness h(ModuleModel::kKq630);
  h.Feed(Cat({kEuler, kAcc, kGyr, kMag, kQuat}));
  const LiveData& d = h.dec.liveData;
  EXPECT_EQ(d.roll, AngleFromRaw(1234));
  EXPECT_EQ(d.pitch, AngleFromRaw(-500));
  EXPECT_EQ(d.yaw, AngleFromRaw(18000));
  EXPECT_EQ(d.acc[0], 100);
  EXPECT_EQ(d.acc[1], -200);
  EXPECT_EQ(d.acc[2], 4096);
  EXPECT_EQ(d.gyr[2], 32767);
  EXPECT_EQ(d.mag[0], -32768);
  EXPECT_EQ(d.quat[0], 1.0f);
  EXPECT_EQ(d.quat[3], QuatFromRaw(-32768));
  EXPECT_EQ(h.dec.counters.framesAccepted, 5u);
}

TEST(StreamDecoder, Kq10FieldAssignment) {
  Harness h(ModuleModel::kKq10);
  h.Feed(kKq10);
  EXPECT_FLOAT_EQ(h.dec.liveData.yaw, 180.0f);
  EXPECT_FLOAT_EQ(h.dec.liveData.roll, 12.34f);
  EXPECT_FLOAT_EQ(h.dec.liveData.pitch, -5.0f);
}

TEST(StreamDecoder, SignedExtremes) {
  Harness h(ModuleModel::kKq620);
  h.Feed(BuildEulerFrame(-32768, 32767, 0));
  EXPECT_FLOAT_EQ(h.dec.liveData.roll, -327.68f);
  EXPECT_FLOAT_EQ(h.dec.liveData.pitch, 327.67f);
}

// Two Euler frames in one block update LiveData twice; the chart gets the second's angles.
TEST(StreamDecoder, TwoFramesLeaveTheSecondsValues) {
  Harness h(ModuleModel::kKq620, kGroupEuler);
  EXPECT_EQ(h.Feed(Cat({kEuler, BuildEulerFrame(-100, 200, -18000)})), kGroupEuler);
  EXPECT_FLOAT_EQ(h.dec.liveData.roll, -1.0f);
  EXPECT_FLOAT_EQ(h.dec.liveData.yaw, -180.0f);
}

TEST(StreamDecoder, DroppedFramesLeaveLiveDataAlone) {
  Harness h(ModuleModel::kKq620, kGroupEuler);
  h.Feed(kEuler);
  EXPECT_EQ(h.Feed(Cat({WithSumOff(BuildEulerFrame(1, 2, 3)), kEulerShort})), kGroupNone);
  EXPECT_FLOAT_EQ(h.dec.liveData.roll, 12.34f);
  EXPECT_FLOAT_EQ(h.dec.liveData.pitch, -5.0f);
  EXPECT_EQ(h.dec.counters.sumFailures, 1u);
  EXPECT_EQ(h.dec.counters.shortFrames, 1u);
}

// The bogus frame of "5A 5A 5A 45 06 ..." ends after 0x45 data bytes and its sum; then the
// assembly resynchronises.
TEST(StreamDecoder, ResynchronisesAfterTheBogusFrame) {
  Harness h(ModuleModel::kKq620);
  const Bytes start = Cat({Hex("5A"), kEuler});   // 3 heads, type 5A, N = 0x45
  const std::size_t dataSeen = start.size() - 4;  // data bytes of the bogus frame so far
  h.Feed(start);
  h.Feed(Bytes(0x45 - dataSeen, 0x00));
  EXPECT_EQ(h.dec.counters.framesAccepted, 0u);
  h.Feed(Cat({Hex("00"), kEuler}));  // the bogus sum byte (wrong), then a real frame
  EXPECT_EQ(h.dec.counters.sumFailures, 1u);
  EXPECT_EQ(h.dec.counters.framesAccepted, 1u);
  EXPECT_FLOAT_EQ(h.dec.liveData.yaw, 180.0f);
}

TEST(StreamDecoder, LongestFrameThenFrame) {
  Harness h(ModuleModel::kKq620);
  const Bytes big = BuildUploadFrame(0x99, Bytes(255, 0x5A));
  ASSERT_EQ(big.size(), 260u);
  h.Feed(Cat({big, kEuler}));
  EXPECT_EQ(h.dec.counters.unknownTypes, 1u);
  EXPECT_EQ(h.dec.counters.framesAccepted, 1u);
  // The longest frame of a known type is decoded from its own first fields.
  Bytes data(255, 0);
  data[0] = 0x01;
  h.Feed(BuildUploadFrame(wire::FT_EULER, data));
  EXPECT_FLOAT_EQ(h.dec.liveData.roll, 2.56f);
  EXPECT_EQ(h.dec.counters.framesAccepted, 2u);
}

// ---- Every split of a frame into two blocks ----

struct SplitCase {
  const char* name;
  ModuleModel model;
  Bytes frame;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class EverySplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(EverySplit, AcceptedOnceByTheSecondCall) {
  const SplitCase& c = GetParam();
  // The reference: the frame in one block.
  Harness whole(c.model, kGroupEuler);
  const ChartGroup wholeSampled = whole.Feed(c.frame);
  Calls frameCalls = whole.sink.calls;
  frameCalls.erase(frameCalls.end() - 2, frameCalls.end());  // blockEnd, rx
  ASSERT_GT(whole.dec.counters.framesAccepted, 0u);

  for (std::size_t cut = 1; cut < c.frame.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Harness h(c.model, kGroupEuler);
    const Bytes first(c.frame.begin(), c.frame.begin() + static_cast<std::ptrdiff_t>(cut));
    const Bytes second(c.frame.begin() + static_cast<std::ptrdiff_t>(cut), c.frame.end());
    EXPECT_EQ(h.Feed(first), kGroupNone);
    EXPECT_EQ(h.sink.calls,
              (Calls{HexCall(first), "blockEnd", "rx " + std::to_string(first.size())}));
    h.sink.Clear();
    EXPECT_EQ(h.Feed(second), wholeSampled);
    Calls expect = frameCalls;
    expect[0] = HexCall(second);
    expect.push_back("blockEnd");
    expect.push_back("rx " + std::to_string(c.frame.size()));
    EXPECT_EQ(h.sink.calls, expect);
    EXPECT_EQ(h.dec.counters.framesAccepted, 1u);
    EXPECT_EQ(h.dec.liveData.roll, whole.dec.liveData.roll);
    EXPECT_EQ(h.dec.liveData.yaw, whole.dec.liveData.yaw);
  }
}

const SplitCase kSplitCases[] = {
    {"Euler", ModuleModel::kKq620, kEuler},
    {"EulerHeadBytesInData", ModuleModel::kKq630, BuildEulerFrame(0x5A5A, 0x5AAA, -1)},
    {"Kq10", ModuleModel::kKq10, kKq10},
    {"Kq10HeadInData", ModuleModel::kKq10, Hex("AA AA AA AA AA AA AA 55")},
    {"Acc", ModuleModel::kKq620, kAcc},
    {"Quat", ModuleModel::kKq630, kQuat},
    {"Status", ModuleModel::kKq630, kStatus4},
    {"Range", ModuleModel::kKq620, kRange3},
    {"Pid", ModuleModel::kKq630, kPid},
    {"Longest", ModuleModel::kKq630, BuildUploadFrame(wire::FT_GYR, Bytes(255, 0x5A))},
};

INSTANTIATE_TEST_SUITE_P(Decoder, EverySplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Byte-by-byte delivery of a mixed stream gives the same frames as one block.
TEST(StreamDecoder, ByteByByteEqualsOneBlock) {
  const Bytes stream = Cat({Hex("00 5A 12"), kEuler, kAcc, Hex("5A"), kStatus4, kMag, kQuat,
                            WithSumOff(kGyr), kGyr, kRange3, kPid, kUnknown, kEulerShort, kEuler});
  Harness whole(ModuleModel::kKq630);
  whole.Feed(stream);
  Harness bytes(ModuleModel::kKq630);
  for (const uint8_t b : stream) bytes.Feed({b});
  auto strip = [](Calls calls) {
    Calls out;
    std::string hex = "hex";
    for (auto& c : calls) {
      if (c == "blockEnd" || c.rfind("rx ", 0) == 0) continue;
      if (c.rfind("hex", 0) == 0) {
        if (!out.empty() && out.back().rfind("hex", 0) == 0) {
          out.back() += c.substr(3);
          continue;
        }
      }
      out.push_back(c);
    }
    return out;
  };
  EXPECT_EQ(strip(bytes.sink.calls), strip(whole.sink.calls));
  EXPECT_EQ(bytes.dec.counters.framesAccepted, whole.dec.counters.framesAccepted);
  EXPECT_EQ(bytes.dec.rxByteTotal, static_cast<int32_t>(stream.size()));
  EXPECT_EQ(bytes.sink.calls.back(), "rx " + std::to_string(stream.size()));
}

// ---- rxByteTotal, blocks, models ----

TEST(StreamDecoder, RxByteTotalWrap) {
  Harness h(ModuleModel::kKq620);
  h.dec.rxByteTotal = 0x40000000 - 11;
  h.Feed(kEuler);
  EXPECT_EQ(h.dec.rxByteTotal, 0x40000000);  // exactly 1073741824 stays
  EXPECT_EQ(h.sink.calls.back(), "rx 1073741824");
  h.Feed(Hex("00"));
  EXPECT_EQ(h.dec.rxByteTotal, 0);  // one more byte: 0 at the end of that call
  EXPECT_EQ(h.sink.calls.back(), "rx 0");
  h.Feed(Hex("00 00"));
  EXPECT_EQ(h.dec.rxByteTotal, 2);
}

TEST(StreamDecoder, RxByteTotalNeverOverflows) {
  Harness h(ModuleModel::kNone);
  h.dec.rxByteTotal = 0x7FFFFFF0;
  h.Feed(Bytes(100, 0));
  EXPECT_EQ(h.dec.rxByteTotal, 0);
}

TEST(StreamDecoder, NoModelStillCountsAndEndsEachBlock) {
  Harness h(ModuleModel::kNone);
  h.Feed(kEuler);
  h.Feed(kKq10);
  EXPECT_EQ(h.sink.calls,
            (Calls{HexCall(kEuler), "blockEnd", "rx 11", HexCall(kKq10), "blockEnd", "rx 19"}));
  EXPECT_EQ(h.dec.counters.framesAccepted, 0u);
}

TEST(StreamDecoder, EmptyBlock) {
  Harness h(ModuleModel::kKq620, kGroupEuler);
  EXPECT_EQ(h.dec.DecodeIncoming(nullptr, 5, h.model, h.selected), kGroupNone);
  EXPECT_EQ(h.dec.DecodeIncoming(kEuler.data(), 0, h.model, h.selected), kGroupNone);
  EXPECT_EQ(h.sink.calls, (Calls{"blockEnd", "rx 0", "blockEnd", "rx 0"}));
}

// The chart group comes back for the block that holds a frame of the selected group, and
// only for it: nothing of one block carries over to the next.
TEST(StreamDecoder, SampledGroupBelongsToItsBlock) {
  Harness h(ModuleModel::kKq620, kGroupAcc);
  EXPECT_EQ(h.Feed(kAcc), kGroupAcc);
  EXPECT_EQ(h.Feed(kEuler), kGroupNone);
  EXPECT_EQ(h.Feed(Cat({kAcc, kEuler, kAcc})), kGroupAcc);
  EXPECT_EQ(h.Feed(Bytes(kAcc.begin(), kAcc.begin() + 4)), kGroupNone);
  h.selected = kGroupGyr;  // the chart selection changes between blocks
  EXPECT_EQ(h.Feed(Bytes(kAcc.begin() + 4, kAcc.end())), kGroupNone);
  EXPECT_EQ(h.Feed(Cat({kAcc, kGyr})), kGroupGyr);
  h.selected = kGroupNone;
  EXPECT_EQ(h.Feed(Cat({kEuler, kAcc, kGyr, kMag, kQuat})), kGroupNone);
  EXPECT_EQ(h.dec.counters.framesAccepted, 13u);
}

TEST(StreamDecoder, DefaultSinkIsSilent) {
  StreamDecoder dec;
  EXPECT_EQ(dec.DecodeIncoming(kEuler, ModuleModel::kKq620, kGroupEuler), kGroupEuler);
  EXPECT_EQ(dec.counters.framesAccepted, 1u);
  EXPECT_FLOAT_EQ(dec.liveData.yaw, 180.0f);
}

// KQ620 and KQ630 share the assembler: a frame begun under one is finished under the other.
TEST(StreamDecoder, Kq620AndKq630ContinueTheSameFrame) {
  Harness h(ModuleModel::kKq620);
  h.Feed(Bytes(kEuler.begin(), kEuler.begin() + 5));
  h.model = ModuleModel::kKq630;
  h.Feed(Bytes(kEuler.begin() + 5, kEuler.end()));
  EXPECT_EQ(h.dec.counters.framesAccepted, 1u);
}

// A change of frame family restarts assembly, so a frame left half-done by one assembler
// does not block the other. The decoder remembers the family of the last block with a model.
TEST(StreamDecoder, FamilyChangeRestartsAssembly) {
  Harness h(ModuleModel::kKq620);
  h.Feed(Bytes(kEuler.begin(), kEuler.begin() + 6));  // pos 6, buf[0] = 5A
  h.model = ModuleModel::kKq10;
  h.Feed(kKq10);  // plain decoding would ignore it and every later byte
  EXPECT_EQ(h.dec.counters.framesAccepted, 1u);
  h.Feed(Bytes(kKq10.begin(), kKq10.begin() + 3));  // KQ10 half-done
  h.model = ModuleModel::kNone;
  h.Feed(Hex("00 01"));  // no model: nothing decoded, nothing reset
  EXPECT_EQ(h.dec.assembly.pos, 3);
  h.model = ModuleModel::kKq630;
  h.Feed(kEuler);
  EXPECT_EQ(h.dec.counters.framesAccepted, 2u);
  EXPECT_EQ(h.dec.counters.sumFailures, 0u);
}

// Assembly stays inside its buffer: whatever state it is handed, an impossible one restarts
// assembly and nothing is read or written outside buf.
TEST(StreamDecoder, ImpossibleAssemblyStateRestarts) {
  struct Tamper {
    int32_t pos;
    bool headerSeen, lengthSeen;
    int32_t dataLen;
  };
  const Tamper tampers[] = {
      {5119, true, true, 255}, {5120, true, true, 255}, {-7, true, true, -3},
      {300, true, false, 0},   {260, true, true, 255},  {1000000, false, false, 0},
      {100, true, true, 10},   {4, true, true, -100},   {3, false, true, 500},
      {0, true, true, 1000},   {1, true, true, 0},      {7, false, false, 0},
  };
  for (const ModuleModel m : {ModuleModel::kKq10, ModuleModel::kKq620, ModuleModel::kKq630}) {
    for (const auto& t : tampers) {
      Harness h(m);
      h.dec.assembly.buf[0] = 0xAA;
      h.dec.assembly.pos = t.pos;
      h.dec.assembly.headerSeen = t.headerSeen;
      h.dec.assembly.lengthSeen = t.lengthSeen;
      h.dec.assembly.dataLen = t.dataLen;
      const Bytes& frame = m == ModuleModel::kKq10 ? kKq10 : kEuler;
      // Enough bytes to finish any frame left in progress, then two real frames.
      h.Feed(Cat({Bytes(300, 0x00), frame, frame}));
      EXPECT_GE(h.dec.counters.framesAccepted, 1u) << t.pos;
      EXPECT_GE(h.dec.assembly.pos, 0);
      EXPECT_LT(h.dec.assembly.pos, FrameAssembly::kBufSize);
    }
  }
}

// A block comes as runs of frames: a run ends at a dropped frame, so a sink reading the drop
// counters from a call sees those of its frame; the last run takes the block's tail.
TEST(StreamDecoder, RunsEndAtDroppedFrames) {
  Bytes bad = kEuler;
  bad.back() ^= 0x01;
  const Bytes block = Cat({Hex("00 11"), kEuler, kStatus4, bad, kAcc, Hex("5A 5A 15")});
  struct Runs : FrameByFrameSink {
    StreamDecoder* dec = nullptr;
    std::vector<std::string> seen;
    void OnFrames(const FrameRun& run) override {
      std::string s = std::to_string(run.bytes.size()) + " bytes;";
      for (const FrameReport& f : run.frames) s += " " + std::to_string(f.end);
      s += "; lines";
      for (uint32_t end : run.lineEnds) s += " " + std::to_string(end);
      s += "; drops " + std::to_string(dec->counters.sumFailures);
      seen.push_back(s);
      // Frame by frame, a run gives the frames in it.
      FrameByFrameSink::OnFrames(run);
    }
    void OnFrame(const FrameReport& f, const LiveData& live) override {
      if (f.Is(FrameReport::kEulerKinds)) seen.push_back("euler " + std::to_string(live.roll));
    }
  } runs;
  StreamDecoder dec(runs);
  runs.dec = &dec;
  dec.DecodeIncoming(block, ModuleModel::kKq630);
  const std::vector<std::string> expect = {"26 bytes; 13 26; lines 13; drops 0", "euler 12.340000",
                                           "25 bytes; 22; lines 22; drops 1"};
  EXPECT_EQ(runs.seen, expect);
  EXPECT_EQ(dec.liveData.acc[2], 4096);
}

// A sink that throws leaves the decoder able to go on. The block it threw in was decoded
// whole before its frames were reported.
TEST(StreamDecoder, ThrowingSinkLeavesStateConsistent) {
  struct Throwing : DecoderSink {
    void OnFrames(const FrameRun&) override { throw std::runtime_error("log failed"); }
  } sink;
  StreamDecoder dec(sink);
  EXPECT_THROW(dec.DecodeIncoming(Cat({kEuler, kAcc}), ModuleModel::kKq620), std::runtime_error);
  EXPECT_EQ(dec.assembly.pos, 0);
  RecordingSink rec;
  dec.SetSink(rec);
  EXPECT_EQ(dec.DecodeIncoming(kAcc, ModuleModel::kKq620, kGroupAcc), kGroupAcc);
  EXPECT_EQ(rec.calls[1], "lineEnd");
  EXPECT_EQ(dec.counters.framesAccepted, 3u);
}

TEST(FrameAssembly, ClearAndReset) {
  FrameAssembly a;
  a.buf[10] = 1;
  a.pos = 7;
  a.headerSeen = a.lengthSeen = true;
  a.dataLen = 9;
  a.ResetPosition();
  EXPECT_EQ(a.pos, 0);
  EXPECT_FALSE(a.headerSeen || a.lengthSeen);
  EXPECT_EQ(a.buf[10], 1);
  a.Clear();
  EXPECT_EQ(a.buf[10], 0);
  EXPECT_EQ(a.dataLen, 0);
}


// What has arrived is marked as it arrives: each sensor and the quaternion at its first
// frame, and a range frame sets the ranges the model shows (a KQ620 its first two, keeping
// the magnetometer's).
TEST(StreamDecoderReceived, ValuesAreMarkedAtTheirFirstFrame) {
  StreamDecoder dec;
  const auto received = [&] {
    const LiveData& d = dec.liveData;
    std::string text;
    for (const bool r : d.sensorReceived) text += r ? '1' : '0';
    text += d.quatReceived ? " q " : " - ";
    for (const uint16_t r : d.ranges.fullScale) text += std::to_string(r) + ',';
    return text;
  };
  EXPECT_EQ(received(), "000 - 0,0,0,");
  dec.DecodeIncoming(BuildEulerFrame(1, 2, 3), ModuleModel::kKq630);
  EXPECT_EQ(received(), "000 - 0,0,0,");
  dec.DecodeIncoming(BuildGyrFrame(0, 0, 0), ModuleModel::kKq630);
  EXPECT_EQ(received(), "010 - 0,0,0,");
  dec.DecodeIncoming(BuildRangeFrame(std::vector<uint16_t>{16, 2000, 4900}), ModuleModel::kKq630);
  dec.DecodeIncoming(BuildQuatFrame(10000, 0, 0, 0), ModuleModel::kKq630);
  EXPECT_EQ(received(), "010 q 16,2000,4900,");
  dec.DecodeIncoming(BuildRangeFrame(std::vector<uint16_t>{8, 500, 1}), ModuleModel::kKq620);
  dec.DecodeIncoming(BuildMagFrame(1, 1, 1), ModuleModel::kKq630);
  dec.DecodeIncoming(BuildAccFrame(1, 1, 1), ModuleModel::kKq630);
  EXPECT_EQ(received(), "111 q 8,500,4900,");
}

}  // namespace
}  // namespace kq
