// Board bring-up as the PC build sees it: the calls main makes before the loop.
#include "delay.h"
#include "kit.h"
#include "relay.h"
#include "relay_fixture.h"
#include "sim/sim.h"
#include "usart.h"

namespace kqfw {
namespace {

// The bytes come from the copy SetUp took right after relay_start, so the simulated output is
// already empty here. The third byte is the sum of the first two: A5 + 45 = EA.
TEST_F(RelayTest, StartCommandIsTheFirstOutput) { EXPECT_EQ(ToHex(start_output_), "A5 45 EA"); }

TEST_F(RelayTest, LedHighAfterStart) {
  EXPECT_TRUE(kit::sim::LedHigh());
  // SetUp records this count right after relay_start. Other tests subtract it as their baseline,
  // so a pulse during bring-up shows up here and not in their results.
  EXPECT_EQ(start_pulses_, 0);
  const kit::sim::PinConfig led = kit::sim::Pin(GPIOB, 9);
  EXPECT_TRUE(led.configured);
  EXPECT_EQ(led.mode, GPIO_Mode_Out_PP);
  EXPECT_EQ(led.speed, GPIO_Speed_50MHz);
}

TEST_F(RelayTest, UsartLine9600_8N1OnPA9PA10) {
  ASSERT_TRUE(kit::sim::UsartInitialised());
  const USART_InitTypeDef c = kit::sim::UsartConfig();
  EXPECT_EQ(c.USART_BaudRate, 9600u);
  EXPECT_EQ(c.USART_WordLength, USART_WordLength_8b);
  EXPECT_EQ(c.USART_StopBits, USART_StopBits_1);
  EXPECT_EQ(c.USART_Parity, USART_Parity_No);
  EXPECT_EQ(c.USART_Mode, USART_Mode_Rx | USART_Mode_Tx);
  EXPECT_EQ(c.USART_HardwareFlowControl, USART_HardwareFlowControl_None);
  EXPECT_TRUE(kit::sim::UsartEnabled());
  EXPECT_TRUE(kit::sim::RxInterruptEnabled());
  const kit::sim::PinConfig tx = kit::sim::Pin(GPIOA, 9);
  const kit::sim::PinConfig rx = kit::sim::Pin(GPIOA, 10);
  EXPECT_EQ(tx.mode, GPIO_Mode_AF_PP);
  EXPECT_EQ(tx.speed, GPIO_Speed_50MHz);
  EXPECT_EQ(rx.mode, GPIO_Mode_IN_FLOATING);
  const uint32_t clocks =
      RCC_APB2Periph_GPIOB | RCC_APB2Periph_USART1 | RCC_APB2Periph_GPIOA | RCC_APB2Periph_AFIO;
  // The whole mask is compared for equality, so an extra peripheral clock fails the test just as a
  // missing one does.
  EXPECT_EQ(kit::sim::Apb2Enabled(), clocks);
}

TEST_F(RelayTest, ReceiveInterruptPriorityGroup2Priority0) {
  EXPECT_EQ(kit::sim::PriorityGroup(), NVIC_PriorityGroup_2);
  const kit::sim::NvicChannel ch = kit::sim::Channel(USART1_IRQn);
  EXPECT_TRUE(ch.enabled);
  EXPECT_EQ(ch.preemption, 0);
  EXPECT_EQ(ch.sub, 0);
}

TEST_F(RelayTest, DelayFactors) {
  EXPECT_EQ(kit::sim::SysTickClockSource(), SysTick_CLKSource_HCLK_Div8);
  // SysTick runs from HCLK / 8, so 9 counts per microsecond match a 72 MHz HCLK (72 / 8 = 9), and
  // a millisecond is 1000 times that. PowerOn zeroes both factors, so these values can only have
  // been set during relay_start.
  EXPECT_EQ(Times_us, 9);
  EXPECT_EQ(Times_ms, 9000);
}

// PowerOn fills data_buf with 0xEE and the four value arrays with -1, so the zeros found here
// prove that relay_start cleared them.
TEST_F(RelayTest, LoopBuffersZeroAndNothingReadyAtStart) {
  EXPECT_EQ(stata_reg, 0);
  for (uint8_t b : data_buf) EXPECT_EQ(b, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Acc[k], 0);
    EXPECT_EQ(Gyr[k], 0);
    EXPECT_EQ(rpy[k], 0);
  }
  for (int16_t q : Q) EXPECT_EQ(q, 0);
}

TEST_F(RelayTest, IdleLoopSendsNothingAndKeepsLedHigh) {
  for (int pass = 0; pass < 100; ++pass) relay_pass();
  EXPECT_TRUE(kit::sim::Output().empty());
  EXPECT_TRUE(kit::sim::LedHigh());
  EXPECT_EQ(kit::sim::LedLowPulses(), 0);
}

// LED: low from the moment CHeck takes a frame, through its whole re-transmission, until
// the next pass begins.
TEST_F(RelayTest, LedLowDuringRetransmission) {
  std::vector<bool> led_while_sending;
  kit::sim::SetHook(kit::sim::Point::kByteSent,
                    [&] { led_while_sending.push_back(kit::sim::LedHigh()); });
  kit::sim::Deliver(Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75"));
  relay_pass();
  // The hook adds one sample per byte sent, so this comparison checks two things: 11 bytes went
  // out (4 header, 6 data, 1 sum), and the LED was low at each.
  EXPECT_EQ(led_while_sending, std::vector<bool>(11, false));
  EXPECT_FALSE(kit::sim::LedHigh());
  relay_pass();
  EXPECT_TRUE(kit::sim::LedHigh());
  // The hook holds a reference to the local vector, so it has to go before the test returns.
  kit::sim::ClearHooks();
}

// Bytes before the UART is enabled are lost; from the end of NVIC_Configuration on, the
// receiver collects a frame while the start command goes out.
TEST(RelayStart, FrameArrivingDuringStartCommandIsRelayed) {
  // This test does not use the fixture, because its SetUp would have finished relay_start before a
  // byte could be delivered in the middle of it.
  PowerOn();
  const Bytes euler = Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75");
  EXPECT_FALSE(kit::sim::Deliver(0x5A));  // UART still off
  size_t pos = 0;
  // The first byte sent delivers the whole frame at once; later calls find `pos` at the end and do
  // nothing.
  kit::sim::SetHook(kit::sim::Point::kByteSent, [&] {
    while (pos < euler.size()) kit::sim::Deliver(euler[pos++]);
  });
  relay_start();
  kit::sim::ClearHooks();
  // The frame is only flagged at this point, since no loop pass has run yet.
  EXPECT_EQ(stata_reg, kReadyEuler);
  RunUntilIdle();
  EXPECT_EQ(ToHex(kit::sim::Output()), "A5 45 EA " + ToHex(euler));
  EXPECT_EQ(kit::sim::GetStats().dropped_disabled, 1);
  kit::sim::Reset();
}

}  // namespace
}  // namespace kqfw
