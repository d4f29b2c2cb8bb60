// An interrupt arriving between CHeck's flag test and its copy: the simulated UART delivers
// bytes at the two points of that window, when the LED is driven low (right after the flag
// test, receive interrupt still enabled) and when the receive interrupt has been masked for
// the clear and copy.
#include "protocol/wire.h"
#include "relay.h"
#include "relay_fixture.h"
#include "sim/sim.h"
#include "usart.h"

namespace kqfw {
namespace {

using kit::sim::Point;
using kq::wire::FT_ACC;
using kq::wire::FT_EULER;

const Bytes kEuler = Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75");
const Bytes kEuler2 = Frame(FT_EULER, Hex("FF 9C 00 64 8C A0"));
const Bytes kAcc = Frame(FT_ACC, Hex("00 10 FF F0 40 00"));

Bytes Head(const Bytes& f, size_t n) { return Bytes(f.begin(), f.begin() + static_cast<long>(n)); }
Bytes Tail(const Bytes& f, size_t n) { return Bytes(f.begin() + static_cast<long>(n), f.end()); }

class RelayWindow : public RelayTest {
 protected:
  // Runs `action` once, at the first time `point` is reached.
  void Once(Point point, std::function<void()> action) {
    kit::sim::SetHook(point, [this, point, action] {
      kit::sim::SetHook(point, nullptr);
      action();
    });
  }
};

// The last byte of an ACC frame arrives after the flag test saw only EULER ready. The type
// is picked after the mask, from the flags as they are then: ACC goes first.
TEST_F(RelayWindow, FrameCompletingAfterFlagTestIsSeenByThePick) {
  kit::sim::Deliver(kEuler);
  kit::sim::Deliver(Head(kAcc, kAcc.size() - 1));
  Once(Point::kLedLow, [] {
    EXPECT_EQ(stata_reg, kReadyEuler);
    EXPECT_TRUE(kit::sim::Deliver(kAcc.back()));  // the interrupt runs at once
    EXPECT_EQ(stata_reg, kReadyEuler | kReadyAcc);
  });
  RunUntilIdle();
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({kAcc, kEuler})));
}

// The last byte of an ACC frame arrives while CHeck holds the receive interrupt masked to
// clear the EULER bit and copy data4_buf. The byte waits in the receive register; the
// interrupt runs on the unmask and its bit is not lost by the clear.
TEST_F(RelayWindow, ReadyBitSetDuringClearIsNotLost) {
  kit::sim::Deliver(kEuler);
  kit::sim::Deliver(Head(kAcc, kAcc.size() - 1));
  int runs_in_window = -1;
  Once(Point::kUsartIrqMasked, [&] {
    const int runs = kit::sim::GetStats().irq_runs;
    EXPECT_TRUE(kit::sim::Deliver(kAcc.back()));
    EXPECT_TRUE(kit::sim::RxWaiting());  // not taken while masked
    runs_in_window = kit::sim::GetStats().irq_runs - runs;
  });
  Once(Point::kUsartIrqUnmasked, [] {
    EXPECT_EQ(stata_reg, 0);  // EULER cleared and copied, ACC not yet received
    EXPECT_TRUE(kit::sim::RxWaiting());
  });
  relay_pass();
  EXPECT_EQ(runs_in_window, 0);
  EXPECT_FALSE(kit::sim::RxWaiting());
  EXPECT_EQ(stata_reg, kReadyAcc);  // set after the unmask, kept
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(kEuler));
  RunUntilIdle();
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({kEuler, kAcc})));
  EXPECT_EQ(kit::sim::GetStats().deferred, 1);
  EXPECT_EQ(kit::sim::GetStats().overruns, 0);
}

// A newer EULER frame starts while the older one is being copied: the copy is not torn.
// Its bytes reach data4_buf only after the copy, so the older frame leaves whole and the
// newer one follows on a later pass.
TEST_F(RelayWindow, CopyIsNotTornByAFrameOfTheSameType) {
  kit::sim::Deliver(kEuler);
  // Everything of the newer frame up to its first data byte arrives before the pass...
  kit::sim::Deliver(Head(kEuler2, 4));
  // ...its first data byte arrives in the masked window.
  Once(Point::kUsartIrqMasked, [] { kit::sim::Deliver(kEuler2[4]); });
  relay_pass();
  EXPECT_EQ(ToHex(Bytes(data_buf, data_buf + 7)), ToHex(Tail(kEuler, 4)));  // the older frame
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(kEuler));
  EXPECT_EQ(data4_buf[0], kEuler2[4]);  // written after the copy
  kit::sim::Deliver(Tail(kEuler2, 5));
  RunUntilIdle();
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(Cat({kEuler, kEuler2})));
}

// The receive register holds one byte: a second byte arriving while the interrupt is
// masked is an overrun, as on the chip. At 9600 baud a byte takes 1.04 ms, far longer than
// the masked clear and copy, so the relay never meets this; the simulator reports it.
TEST_F(RelayWindow, SecondByteInMaskedWindowIsAnOverrun) {
  kit::sim::Deliver(kEuler);
  Once(Point::kUsartIrqMasked, [] {
    EXPECT_TRUE(kit::sim::Deliver(0x5A));
    EXPECT_FALSE(kit::sim::Deliver(0x5A));
  });
  relay_pass();
  EXPECT_EQ(kit::sim::GetStats().overruns, 1);
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(kEuler));
}

// The flag test itself reads stata_reg without masking: the interrupt only ever adds bits,
// so a frame becoming ready just before the test is taken on the same pass.
TEST_F(RelayWindow, EveryPassMasksOnlyWhenAFrameIsReady) {
  relay_pass();
  relay_pass();
  EXPECT_EQ(kit::sim::GetStats().masked_sections, 0);
  EXPECT_FALSE(kit::sim::UsartIrqMasked());
  kit::sim::Deliver(kEuler);
  relay_pass();
  EXPECT_EQ(kit::sim::GetStats().masked_sections, 1);
  EXPECT_FALSE(kit::sim::UsartIrqMasked());  // unmasked again
}

// Mend of the receive interrupt: a byte that arrives while the handler still runs (after
// its read of the data register) is kept and handled when the handler returns; a trailing
// USART_ClearFlag(RXNE) would have thrown it away.
TEST_F(RelayWindow, ByteArrivingDuringReceiveHandlerIsKept) {
  Once(Point::kRxDataRead, [] { EXPECT_TRUE(kit::sim::Deliver(kEuler[1])); });
  kit::sim::Deliver(kEuler[0]);
  kit::sim::Deliver(Tail(kEuler, 2));
  RunUntilIdle();
  EXPECT_EQ(kit::sim::GetStats().cleared_unread, 0);
  EXPECT_EQ(ToHex(kit::sim::Output()), ToHex(kEuler));
}

}  // namespace
}  // namespace kqfw
