// Test side of the PC build's chip layer: a simulated USART1 and LED behind the same calls
// the firmware makes on the chip.
//
// The test decides when a byte arrives (Deliver). A byte lands in a one-byte receive
// register; if the receive interrupt can run (UART and receiver on, RXNE interrupt enabled,
// USART1 enabled at the NVIC, not already inside the handler) USART1_IRQHandler runs at
// once, pre-empting the caller as the interrupt would. Otherwise the byte waits in the
// register and the handler runs as soon as it can (e.g. on NVIC_EnableIRQ); a second byte
// arriving meanwhile is an overrun and is lost, as on the chip. Sent bytes are collected
// in order; the transmitter is never busy. LED (PB9) level changes are recorded.
//
// Hooks let the test act at fixed points: when the LED is driven low (CHeck, right after
// its flag test), when USART1 is masked at the NVIC (CHeck, between flag test and copy)
// or unmasked, after every byte sent (to feed input at line rate while the loop sends), and
// when the receive interrupt has read the data register (a byte arriving there is one that
// arrives while the handler still runs).
#ifndef KQXX_KIT_SIM_SIM_H
#define KQXX_KIT_SIM_SIM_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "kit.h"

namespace kit::sim {

enum class Point {
  kLedLow,            // GPIO_ResetBits on PB9
  kUsartIrqMasked,    // NVIC_DisableIRQ(USART1_IRQn), after masking
  kUsartIrqUnmasked,  // NVIC_EnableIRQ(USART1_IRQn), before a waiting byte is taken
  kByteSent,          // after each byte written to USART1
  kRxDataRead,        // USART_ReceiveData, after the read (inside the receive interrupt)
};

using Hook = std::function<void()>;

struct Stats {
  int irq_runs = 0;          // USART1_IRQHandler calls
  int deferred = 0;          // bytes that had to wait for the handler
  int overruns = 0;          // bytes lost to a full receive register
  int dropped_disabled = 0;  // bytes lost because the receiver was off
  int cleared_unread = 0;    // RXNE cleared by software before DR was read
  int masked_sections = 0;   // NVIC_DisableIRQ(USART1_IRQn) calls
};

struct PinConfig {
  bool configured = false;
  GPIOMode_TypeDef mode = GPIO_Mode_AIN;
  GPIOSpeed_TypeDef speed = GPIO_Speed_2MHz;
};

struct NvicChannel {
  bool enabled = false;
  uint8_t preemption = 0;
  uint8_t sub = 0;
};

// Power-on: every device at its reset state, output and LED record empty, hooks cleared.
// (The firmware's own static data is the test's to zero, as the start-up code does.)
void Reset();

// Receive line.
bool Deliver(uint8_t b);  // false: the byte was lost (receiver off, or overrun)
void Deliver(const std::vector<uint8_t>& bytes);
bool RxWaiting();  // a received byte waits in the register for the handler

// Transmit line.
const std::vector<uint8_t>& Output();
std::vector<uint8_t> TakeOutput();

// LED on PB9.
bool LedHigh();
const std::vector<bool>& LedLevels();  // the level after each change since Reset
int LedLowPulses();                    // high-to-low changes since Reset

void SetHook(Point point, Hook hook);
void ClearHooks();

const Stats& GetStats();

// What the bring-up configured.
uint32_t Apb2Enabled();
PinConfig Pin(const GPIO_TypeDef* port, int pin);
bool UsartInitialised();
USART_InitTypeDef UsartConfig();
bool UsartEnabled();
bool RxInterruptEnabled();
uint32_t PriorityGroup();
NvicChannel Channel(IRQn_Type irq);
bool UsartIrqMasked();
inline constexpr uint32_t kSysTickUnconfigured = 0xFFFFFFFFu;
uint32_t SysTickClockSource();  // kSysTickUnconfigured until SysTick_CLKSourceConfig

}  // namespace kit::sim

#endif  // KQXX_KIT_SIM_SIM_H
