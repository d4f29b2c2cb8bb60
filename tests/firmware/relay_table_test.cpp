// The edge cases of the relay and its frames as one table: input bytes -> output bytes and
// LED pulses. The input is a list of chunks; after each chunk the loop runs until no frame
// is ready (so one chunk = bytes that all arrive before the loop takes any of them).
#include <ostream>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "relay_fixture.h"
#include "sim/sim.h"

namespace kqfw {
namespace {

using kq::wire::FT_ACC;
using kq::wire::FT_EULER;
using kq::wire::FT_GYR;
using kq::wire::FT_MAG;
using kq::wire::FT_PID;
using kq::wire::FT_QUAT;
using kq::wire::FT_RANGE;
using kq::wire::FT_STATUS;

// Worked example: roll 12.34, pitch -5.00, yaw 180.00.
const Bytes kEuler = Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75");
const Bytes kEulerBad = Hex("5A 5A 45 06 04 D2 FE 0C 46 50 76");
const Bytes kEuler2 = Frame(FT_EULER, Hex("FF 9C 00 64 8C A0"));
const Bytes kAcc = Frame(FT_ACC, Hex("00 10 FF F0 40 00"));
const Bytes kAccC9 = Frame(FT_ACC, Hex("C9 01 02 03 04 05"));  // first data byte = C9
const Bytes kGyr = Frame(FT_GYR, Hex("12 34 56 78 9A BC"));
const Bytes kQuat = Frame(FT_QUAT, Hex("27 10 00 00 00 00 D8 F0"));  // 1, 0, 0, -1
const Bytes kMag = Frame(FT_MAG, Hex("01 02 03 04 05 06"));
// 5A 5A 15 00 and its sum C9: an FT_ACC frame with length byte 0.
const Bytes kAccEmpty = Hex("5A 5A 15 00 C9");

struct Case {
  std::string name;
  std::vector<Bytes> chunks;
  Bytes out;
  int pulses;  // LED low pulses = frames taken by CHeck
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  return {
      {"EulerComesOutUnchanged", {kEuler}, kEuler, 1},
      {"EulerWithSumOffByOneGivesNothing", {kEulerBad}, {}, 1},
      {"MagDroppedAccAfterItRelayed", {Cat({kMag, kAcc})}, kAcc, 1},
      {"StrayZeroBeforeFrameDropped", {Cat({Hex("00"), kEuler})}, kEuler, 1},
      {"Stray5A00BeforeFrameDropped", {Cat({Hex("5A 00"), kEuler})}, kEuler, 1},
      {"NonHeadFirstByteDropped", {Cat({Hex("A5"), kEuler})}, kEuler, 1},
      {"QuatRelayedAs13Bytes", {kQuat}, kQuat, 1},
      {"GyrRelayed", {kGyr}, kGyr, 1},
      {"AccAndEulerReadyAccFirst", {Cat({kEuler, kAcc})}, Cat({kAcc, kEuler}), 2},
      {"AllFourReadyInPriorityOrder",
       {Cat({kQuat, kEuler, kGyr, kAcc})},
       Cat({kAcc, kGyr, kEuler, kQuat}),
       4},
      {"InArrivalOrderWhenLoopRunsBetween", {kEuler, kAcc}, Cat({kEuler, kAcc}), 2},
      {"TwoEulerBeforeLoopLatestWins", {Cat({kEuler, kEuler2})}, kEuler2, 1},
      {"BadSumOverwrittenByGoodBeforeLoop", {Cat({kEulerBad, kEuler})}, kEuler, 1},
      {"BadSumThenGoodWithLoopBetween", {kEulerBad, kEuler}, kEuler, 2},
      // 5A 5A 5A 45: the third 0x5A is the type, 0x45 a length byte of 69.
      {"TripleHeadHidesEuler", {Cat({Hex("5A"), kEuler})}, {}, 0},
      {"TripleHeadFrameCountedToItsEnd",
       {Cat({Hex("5A"), kEuler, Repeat(0x00, 74 - 12), kEuler2})},
       kEuler2,
       1},
      {"AccLength0CheckedAsSixBytes", {kAccEmpty}, {}, 1},
      // data1_buf keeps C9 01 02 03 04 05 + sum; the empty frame rewrites index 0 with its
      // sum C9 and raises the flag: the buffer checks out and is relayed again.
      {"AccLength0RelaysStaleBufferWhenSumMatches", {kAccC9, kAccEmpty}, Cat({kAccC9, kAccC9}), 2},
      {"OtherTypeLength0IsFiveBytes", {Cat({Frame(FT_MAG, {}), kEuler})}, kEuler, 1},
      {"UnknownTypeDropped", {Cat({Frame(0x99, Hex("01 02 03")), kGyr})}, kGyr, 1},
      {"StatusAndRangeDropped",
       {Cat({Frame(FT_STATUS, Hex("00 03 00 02 00 01 00 64")),
             Frame(FT_RANGE, Hex("00 08 07 D0 04 B0"))})},
       {},
       0},
      {"PidFrameCountedAndDropped", {Cat({Frame(FT_PID, Repeat(0x64, 18)), kEuler})}, kEuler, 1},
      {"Head5AInsideDataDoesNotRestart",
       {Frame(FT_EULER, Repeat(0x5A, 6))},
       Frame(FT_EULER, Repeat(0x5A, 6)),
       1},
      {"SignedExtremesUnchanged",
       {Frame(FT_EULER, Hex("80 00 7F FF FF FF"))},
       Frame(FT_EULER, Hex("80 00 7F FF FF FF")),
       1},
      {"QuatExtremesUnchanged",
       {Frame(FT_QUAT, Hex("80 00 7F FF 00 00 FF FF"))},
       Frame(FT_QUAT, Hex("80 00 7F FF 00 00 FF FF")),
       1},
      // Frames longer than their buffers are counted to their end and dropped.
      {"AccLength7DoesNotFitAndIsDropped", {Frame(FT_ACC, Hex("01 02 03 04 05 06 07"))}, {}, 0},
      {"QuatLength9DoesNotFitAndIsDropped", {Frame(FT_QUAT, Repeat(0x11, 9))}, {}, 0},
      {"LongAccLeavesWaitingAccIntact",
       {Cat({kAcc, LongFrame(FT_ACC, 20, 0x77), kEuler})},
       Cat({kAcc, kEuler}),
       2},
      {"LongEulerCountedToItsEnd", {Cat({LongFrame(FT_EULER, 40, 0x5A), kEuler})}, kEuler, 1},
      {"Length250CountedToItsEnd", {Cat({LongFrame(FT_MAG, 250, 0x5A), kEuler})}, kEuler, 1},
      {"Length251EndsExactlyWhenICountWraps",
       {Cat({LongFrame(FT_MAG, 251, 0x00), kEuler})},
       kEuler,
       1},
      // Length 255 would end after 260 bytes; i wraps after 256 and the receiver starts
      // over, so the frame's last 4 bytes by its length byte are read as a new frame.
      {"Length255WrapsAfter256Bytes",
       {Cat({Hex("5A 5A 35 FF"), Repeat(0x00, 252), kEuler})},
       kEuler,
       1},
  };
}

class RelayTable : public RelayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RelayTable, OutputAndLed) {
  const Case& c = GetParam();
  ASSERT_EQ(start_output_, Hex("A5 45 EA"));
  for (const Bytes& chunk : c.chunks) {
    kit::sim::Deliver(chunk);
    RunUntilIdle();
  }
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(c.out));
  EXPECT_EQ(kit::sim::LedLowPulses() - start_pulses_, c.pulses);
  EXPECT_TRUE(kit::sim::LedHigh());  // high again while nothing arrives
  EXPECT_EQ(kit::sim::GetStats().overruns, 0);
  EXPECT_EQ(kit::sim::GetStats().cleared_unread, 0);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, RelayTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

TEST(RelayFrames, WorkedExampleAndSumStarts) {
  // The relayed QUAT frame carries length 08 and its sum starts from 0x21 (= B4 + 65 + 08).
  ASSERT_EQ(kQuat.size(), 13u);
  EXPECT_EQ(kQuat[3], 0x08);
  unsigned sum = 0x21;
  for (int k = 4; k < 12; ++k) sum += kQuat[static_cast<size_t>(k)];
  EXPECT_EQ(kQuat[12], static_cast<uint8_t>(sum));
  EXPECT_EQ(Frame(FT_EULER, Hex("04 D2 FE 0C 46 50")), kEuler);
}

}  // namespace
}  // namespace kqfw
