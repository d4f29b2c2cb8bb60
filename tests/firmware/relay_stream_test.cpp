// 1,000 mixed frames at line rate through the PC build: one input byte arrives per byte
// time; while the loop sends, input goes on at the same rate (9600 baud both ways).
#include "relay_stream.h"

#include <algorithm>
#include <cstdio>

#include "relay.h"
#include "relay_fixture.h"
#include "sim/sim.h"
#include "usart.h"

namespace kqfw {
namespace {

class RelayStream : public RelayTest {};

TEST_F(RelayStream, ThousandMixedFramesAtLineRate) {
  const Stream stream = MakeMixedStream(1000, 20240601u);
  size_t pos = 0;
  kit::sim::SetHook(kit::sim::Point::kByteSent, [&] {
    if (pos < stream.bytes.size()) kit::sim::Deliver(stream.bytes[pos++]);
  });
  while (pos < stream.bytes.size()) {
    kit::sim::Deliver(stream.bytes[pos++]);
    RunUntilIdle();
  }
  RunUntilIdle();
  kit::sim::ClearHooks();

  // The simulated line keeps exact line-rate timing: the frames it loses are exactly those
  // the model computes, with no allowance.
  const std::vector<bool> may_drop = ModelDrops(stream, 0);
  const StreamCheck check = CheckRelayed(stream, kit::sim::Output(), may_drop);
  EXPECT_TRUE(check.ok) << check.error;
  EXPECT_GT(check.expected, 500);
  EXPECT_EQ(check.relayed + check.dropped, check.expected);
  EXPECT_EQ(check.dropped, std::count(may_drop.begin(), may_drop.end(), true));
  EXPECT_EQ(kit::sim::GetStats().overruns, 0);
  RecordProperty("expected", check.expected);
  RecordProperty("dropped", check.dropped);
  std::printf("stream: %zu bytes in, %zu out; %d valid relayed-type frames, %d back, %d replaced\n",
              stream.bytes.size(), kit::sim::Output().size(), check.expected, check.relayed,
              check.dropped);
}

// A loop that sends at half the input rate (two input bytes per byte sent) falls behind
// and loses frames to newer ones of their type: the simulated relay loses exactly those the
// model computes, which checks the model the QEMU test relies on.
TEST_F(RelayStream, SlowLoopLosesExactlyTheModelledFrames) {
  const Stream stream = MakeMixedStream(1000, 99u);
  size_t pos = 0;
  kit::sim::SetHook(kit::sim::Point::kByteSent, [&] {
    for (int k = 0; k < 2 && pos < stream.bytes.size(); ++k) kit::sim::Deliver(stream.bytes[pos++]);
  });
  while (pos < stream.bytes.size()) {
    kit::sim::Deliver(stream.bytes[pos++]);
    RunUntilIdle();
  }
  RunUntilIdle();
  kit::sim::ClearHooks();
  const std::vector<bool> may_drop = ModelDrops(stream, 0, 2);
  const StreamCheck check = CheckRelayed(stream, kit::sim::Output(), may_drop);
  EXPECT_TRUE(check.ok) << check.error;
  EXPECT_GT(check.dropped, 20);
  EXPECT_EQ(check.dropped, std::count(may_drop.begin(), may_drop.end(), true));
  std::printf("slow loop: %d valid relayed-type frames, %d back, %d replaced\n", check.expected,
              check.relayed, check.dropped);
}

// The same stream delivered whole before the loop runs at all: of each type only the
// latest frame survives, and the check must accept exactly that.
TEST_F(RelayStream, CheckAcceptsOnlyLatestWinsDrops) {
  const Stream stream = MakeMixedStream(50, 7u);
  kit::sim::Deliver(stream.bytes);
  RunUntilIdle();
  const std::vector<bool> after_all = ModelDrops(stream, stream.bytes.size());
  const StreamCheck loose = CheckRelayed(stream, kit::sim::Output(), after_all);
  EXPECT_TRUE(loose.ok) << loose.error;
  EXPECT_LE(loose.relayed, 4);
  EXPECT_EQ(loose.dropped, std::count(after_all.begin(), after_all.end(), true));
  const StreamCheck strict = CheckRelayed(stream, kit::sim::Output(), ModelDrops(stream, 0));
  EXPECT_FALSE(strict.ok);
}

}  // namespace
}  // namespace kqfw
