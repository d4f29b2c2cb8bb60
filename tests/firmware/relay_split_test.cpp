// Frames split at every byte, back-to-back frames of two types, and the order they leave in.
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "relay.h"
#include "relay_fixture.h"
#include "sim/sim.h"

namespace kqfw {
namespace {

using kq::wire::FT_ACC;
using kq::wire::FT_EULER;
using kq::wire::FT_GYR;
using kq::wire::FT_QUAT;

struct Named {
  const char* name;
  Bytes frame;
};

std::vector<Named> RelayedFrames() {
  return {
      {"acc", Frame(FT_ACC, Hex("00 10 FF F0 40 00"))},
      {"gyr", Frame(FT_GYR, Hex("12 34 56 78 9A BC"))},
      {"euler", Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75")},
      {"quat", Frame(FT_QUAT, Hex("27 10 00 00 00 00 D8 F0"))},
  };
}

// Fresh board, as the fixture makes it.
void Boot() {
  PowerOn();
  relay_start();
  kit::sim::TakeOutput();
}

TEST(RelaySplit, FrameSplitAtEveryByteComesOutOnce) {
  for (const Named& f : RelayedFrames()) {
    for (size_t cut = 1; cut < f.frame.size(); ++cut) {
      SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
      Boot();
      const int pulses0 = kit::sim::LedLowPulses();
      kit::sim::Deliver(Bytes(f.frame.begin(), f.frame.begin() + static_cast<long>(cut)));
      EXPECT_EQ(RunUntilIdle(), 0);
      EXPECT_TRUE(kit::sim::Output().empty());
      kit::sim::Deliver(Bytes(f.frame.begin() + static_cast<long>(cut), f.frame.end()));
      EXPECT_EQ(RunUntilIdle(), 1);
      EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(f.frame));
      EXPECT_EQ(kit::sim::LedLowPulses() - pulses0, 1);
    }
  }
  kit::sim::Reset();
}

TEST(RelaySplit, ByteByByteWithLoopPassesBetween) {
  for (const Named& f : RelayedFrames()) {
    SCOPED_TRACE(f.name);
    Boot();
    for (uint8_t b : f.frame) {
      kit::sim::Deliver(b);
      for (int pass = 0; pass < 3; ++pass) relay_pass();
    }
    EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(f.frame));
  }
  kit::sim::Reset();
}

// Two frames of different types back to back, the stream cut at every byte and the loop
// run at the cut: when the first frame is complete at the cut it leaves first; when both
// complete in the same chunk the priority order decides.
TEST(RelaySplit, BackToBackTwoTypesCutAtEveryByte) {
  const std::vector<Named> frames = RelayedFrames();
  for (const Named& a : frames) {
    for (const Named& b : frames) {
      if (a.name == b.name) continue;
      const Bytes stream = Cat({a.frame, b.frame});
      const bool a_first_by_priority = a.frame[2] == FT_ACC ||
                                       (a.frame[2] == FT_GYR && b.frame[2] != FT_ACC) ||
                                       (a.frame[2] == FT_EULER && b.frame[2] == FT_QUAT);
      for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(std::string(a.name) + "+" + b.name + " cut at " + std::to_string(cut));
        Boot();
        kit::sim::Deliver(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
        RunUntilIdle();
        kit::sim::Deliver(Bytes(stream.begin() + static_cast<long>(cut), stream.end()));
        RunUntilIdle();
        const bool a_done_at_cut = cut >= a.frame.size() && cut < stream.size();
        const Bytes expected =
            (a_done_at_cut || a_first_by_priority) ? stream : Cat({b.frame, a.frame});
        EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(expected));
      }
    }
  }
  kit::sim::Reset();
}

// Reception goes on while the loop sends: one input byte arrives per byte sent, as on a
// 9600-baud full-duplex line.
class RelayOverlap : public RelayTest {
 protected:
  void FeedAtLineRate(const Bytes& input) {
    size_t pos = 0;
    kit::sim::SetHook(kit::sim::Point::kByteSent, [&] {
      if (pos < input.size()) kit::sim::Deliver(input[pos++]);
    });
    while (pos < input.size()) {
      kit::sim::Deliver(input[pos++]);
      RunUntilIdle();
    }
    RunUntilIdle();
    kit::sim::ClearHooks();
  }
};

TEST_F(RelayOverlap, FramesArrivingDuringSendTakenInPriorityOrder) {
  const Bytes euler = RelayedFrames()[2].frame;
  const Bytes acc = RelayedFrames()[0].frame;
  const Bytes quat = RelayedFrames()[3].frame;
  // While the EULER frame goes out (11 byte times) a QUAT frame arrives whole; then, while
  // the QUAT goes out, an ACC frame arrives. Each is taken after the send before it.
  FeedAtLineRate(Cat({euler, quat, acc}));
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({euler, quat, acc})));
}

// Bytes injected at once while the loop sends an EULER frame (after its first byte).
class RelayBurst : public RelayTest {
 protected:
  void SendEulerWhile(const Bytes& burst) {
    bool done = false;
    kit::sim::SetHook(kit::sim::Point::kByteSent, [&] {
      if (done) return;
      done = true;
      kit::sim::Deliver(burst);
    });
    kit::sim::Deliver(RelayedFrames()[2].frame);
    RunUntilIdle();
    kit::sim::ClearHooks();
  }
};

TEST_F(RelayBurst, LatestOfEachTypeWinsWhileLoopIsBusy) {
  const Bytes acc1 = Frame(FT_ACC, Hex("00 01 00 02 00 03"));
  const Bytes acc2 = Frame(FT_ACC, Hex("00 04 00 05 00 06"));
  const Bytes gyr = RelayedFrames()[1].frame;
  SendEulerWhile(Cat({acc1, gyr, acc2}));
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({RelayedFrames()[2].frame, acc2, gyr})));
}

TEST_F(RelayBurst, BufferMixedByNewerFrameFailsItsSum) {
  const Bytes acc1 = Frame(FT_ACC, Hex("00 01 00 02 00 03"));
  const Bytes acc2 = Frame(FT_ACC, Hex("10 04 10 05 10 06"));
  // ACC1 complete, then ACC2's head and first three data bytes over it: the loop copies
  // 10 04 10 | 02 00 03 | sum of ACC1, which does not check out, and drops it.
  SendEulerWhile(Cat({acc1, Bytes(acc2.begin(), acc2.begin() + 7)}));
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(RelayedFrames()[2].frame));
  EXPECT_EQ(kit::sim::LedLowPulses() - start_pulses_, 2);
  kit::sim::Deliver(Bytes(acc2.begin() + 7, acc2.end()));
  RunUntilIdle();
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({RelayedFrames()[2].frame, acc2})));
}

}  // namespace
}  // namespace kqfw
