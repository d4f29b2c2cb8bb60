// The simulated devices of the PC build and the chip-layer calls over them.
#include "sim/sim.h"

#include <utility>

#include "vectors.h"

// Simulates USART1, the LED pin and the RCC, NVIC and SysTick settings in a single Device, which
// the test functions and the chip-layer calls share through Dev(). A received byte goes from
// Deliver into rx_data, and TakeInterrupts then runs USART1_IRQHandler, which empties the register
// through USART_ReceiveData. Calls that switch on the UART, its interrupt or its NVIC channel run
// TakeInterrupts again, so a byte held back is taken then. Handler and hooks run synchronously on
// the caller's stack, with no threads or locking.
GPIO_TypeDef kit_sim_gpioa{0};
GPIO_TypeDef kit_sim_gpiob{1};
GPIO_TypeDef kit_sim_gpioc{2};
USART_TypeDef kit_sim_usart1{1};

namespace kit::sim {
namespace {

constexpr int kPorts = 3;
constexpr uint16_t kLedPin = GPIO_Pin_9;
// Must equal the number of Point enumerators, since Fire and SetHook index the array by enumerator
// value without a check.
constexpr int kHookCount = 5;

struct Usart {
  bool initialised = false;
  USART_InitTypeDef config{};
  bool enabled = false;     // UE
  uint16_t interrupts = 0;  // CR1 interrupt-enable bits
  bool rx_full = false;     // RXNE
  bool overrun = false;     // ORE
  uint8_t rx_data = 0;      // DR
  // Set while USART1_IRQHandler runs; it keeps a byte delivered from inside the handler from
  // starting a nested run.
  bool in_handler = false;
};

struct Device {
  uint32_t apb2 = 0;
  PinConfig pins[kPorts][16];
  uint16_t odr[kPorts] = {0, 0, 0};
  Usart usart;
  uint32_t priority_group = 0;
  NvicChannel usart_channel;
  uint32_t systick_source = kSysTickUnconfigured;
  std::vector<uint8_t> output;
  std::vector<bool> led_levels;
  Stats stats;
  Hook hooks[kHookCount];
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
Device& Dev() {
  static Device device;
  return device;
}

// Calls a copy, so that a hook may replace or clear itself.
void Fire(Point point) {
  const Hook hook = Dev().hooks[static_cast<int>(point)];
  if (hook) hook();
}

bool HandlerCanRun() {
  const Device& d = Dev();
  const Usart& u = d.usart;
  return u.enabled && (u.config.USART_Mode & USART_Mode_Rx) && (u.interrupts & USART_IT_RXNE) &&
         d.usart_channel.enabled && !u.in_handler;
}

// The receive interrupt is level-triggered: it runs while a byte waits and it may run.
void TakeInterrupts() {
  Usart& u = Dev().usart;
  // A byte that arrives during the handler sets rx_full again and is taken by the next pass. The
  // bound ends the loop if the handler keeps returning without emptying the register.
  for (int guard = 0; u.rx_full && HandlerCanRun() && guard < 1000; ++guard) {
    u.in_handler = true;
    ++Dev().stats.irq_runs;
    USART1_IRQHandler();
    u.in_handler = false;
  }
}

bool IsLed(const GPIO_TypeDef* port, uint16_t pins) {
  return port == &kit_sim_gpiob && (pins & kLedPin) != 0;
}

void SetLed(bool high) {
  std::vector<bool>& levels = Dev().led_levels;
  // The LED counts as low before the first entry, so an initial low is not recorded: writes low,
  // high, high, low leave {high, low}.
  if (levels.empty() ? high : levels.back() != high) levels.push_back(high);
}

}  // namespace

void Reset() { Dev() = Device{}; }

// True means the byte was latched, not that the handler has processed it.
bool Deliver(uint8_t b) {
  Device& d = Dev();
  Usart& u = d.usart;
  if (!u.enabled || !(u.config.USART_Mode & USART_Mode_Rx)) {
    ++d.stats.dropped_disabled;
    return false;
  }
  // The older byte stays in rx_data and the new one is lost; the overrun flag lasts until
  // USART_ReceiveData.
  if (u.rx_full) {
    u.overrun = true;
    ++d.stats.overruns;
    return false;
  }
  u.rx_data = b;
  u.rx_full = true;
  // Counted before TakeInterrupts, while it is still known whether the byte had to wait.
  if (!HandlerCanRun()) ++d.stats.deferred;
  TakeInterrupts();
  return true;
}

void Deliver(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) Deliver(b);
}

bool RxWaiting() { return Dev().usart.rx_full; }

const std::vector<uint8_t>& Output() { return Dev().output; }

std::vector<uint8_t> TakeOutput() { return std::exchange(Dev().output, {}); }

bool LedHigh() { return !Dev().led_levels.empty() && Dev().led_levels.back(); }

const std::vector<bool>& LedLevels() { return Dev().led_levels; }

int LedLowPulses() {
  int pulses = 0;
  const std::vector<bool>& levels = Dev().led_levels;
  // SetLed makes the first entry high, so starting at 1 misses no fall; {high, low, high, low}
  // counts 2.
  for (size_t k = 1; k < levels.size(); ++k) pulses += (levels[k - 1] && !levels[k]) ? 1 : 0;
  return pulses;
}

void SetHook(Point point, Hook hook) { Dev().hooks[static_cast<int>(point)] = std::move(hook); }

void ClearHooks() {
  for (Hook& hook : Dev().hooks) hook = nullptr;
}

const Stats& GetStats() { return Dev().stats; }

uint32_t Apb2Enabled() { return Dev().apb2; }

PinConfig Pin(const GPIO_TypeDef* port, int pin) { return Dev().pins[port->port][pin & 15]; }

bool UsartInitialised() { return Dev().usart.initialised; }

USART_InitTypeDef UsartConfig() { return Dev().usart.config; }

bool UsartEnabled() { return Dev().usart.enabled; }

bool RxInterruptEnabled() { return (Dev().usart.interrupts & USART_IT_RXNE) != 0; }

uint32_t PriorityGroup() { return Dev().priority_group; }

// Only USART1 is modelled; other interrupts report a default, disabled channel.
NvicChannel Channel(IRQn_Type irq) {
  return irq == USART1_IRQn ? Dev().usart_channel : NvicChannel{};
}

bool UsartIrqMasked() { return !Dev().usart_channel.enabled; }

uint32_t SysTickClockSource() { return Dev().systick_source; }

}  // namespace kit::sim

// ---- The chip-layer calls ----

using kit::sim::Dev;

void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
  if (NewState != DISABLE) {
    Dev().apb2 |= RCC_APB2Periph;
  } else {
    Dev().apb2 &= ~RCC_APB2Periph;
  }
}

// Fixed figures for a 72 MHz system clock with APB1 at half speed; nothing set through the other
// calls changes them.
void RCC_GetClocksFreq(RCC_ClocksTypeDef* RCC_Clocks) {
  *RCC_Clocks = {72000000u, 72000000u, 36000000u, 72000000u};
}

void GPIO_Init(GPIO_TypeDef* GPIOx, const GPIO_InitTypeDef* GPIO_InitStruct) {
  for (int pin = 0; pin < 16; ++pin) {
    if (GPIO_InitStruct->GPIO_Pin & (1u << pin)) {
      Dev().pins[GPIOx->port][pin] = {true, GPIO_InitStruct->GPIO_Mode,
                                      GPIO_InitStruct->GPIO_Speed};
    }
  }
}

void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  Dev().odr[GPIOx->port] = static_cast<uint16_t>(Dev().odr[GPIOx->port] | GPIO_Pin);
  if (kit::sim::IsLed(GPIOx, GPIO_Pin)) kit::sim::SetLed(true);
}

void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  Dev().odr[GPIOx->port] = static_cast<uint16_t>(Dev().odr[GPIOx->port] & ~GPIO_Pin);
  if (kit::sim::IsLed(GPIOx, GPIO_Pin)) {
    kit::sim::SetLed(false);
    // Fires on each low write to the LED pin, even if it was already low, and after the level is
    // recorded, so the hook sees the LED low.
    kit::sim::Fire(kit::sim::Point::kLedLow);
  }
}

void USART_Init(USART_TypeDef*, const USART_InitTypeDef* USART_InitStruct) {
  Dev().usart.initialised = true;
  // Copied, so the caller's structure need not outlive the call. The handle is ignored here and in
  // the other USART calls.
  Dev().usart.config = *USART_InitStruct;
}

void USART_Cmd(USART_TypeDef*, FunctionalState NewState) {
  Dev().usart.enabled = NewState != DISABLE;
  kit::sim::TakeInterrupts();
}

void USART_ITConfig(USART_TypeDef*, uint16_t USART_IT, FunctionalState NewState) {
  uint16_t& bits = Dev().usart.interrupts;
  bits = static_cast<uint16_t>(NewState != DISABLE ? bits | USART_IT : bits & ~USART_IT);
  kit::sim::TakeInterrupts();
}

void USART_SendData(USART_TypeDef*, uint16_t Data) {
  Dev().output.push_back(static_cast<uint8_t>(Data & 0xFFu));
  // The byte is already in the output when the hook runs, and the hook may deliver input, which
  // can run the receive handler before this call returns.
  kit::sim::Fire(kit::sim::Point::kByteSent);
}

uint16_t USART_ReceiveData(USART_TypeDef*) {
  kit::sim::Usart& u = Dev().usart;
  u.rx_full = false;
  u.overrun = false;
  // Saved before the hook, which may deliver a new byte and overwrite rx_data. Clearing rx_full
  // first lets that byte be latched instead of counting as an overrun.
  const uint8_t data = u.rx_data;
  kit::sim::Fire(kit::sim::Point::kRxDataRead);
  return data;
}

FlagStatus USART_GetFlagStatus(USART_TypeDef*, uint16_t USART_FLAG) {
  const kit::sim::Usart& u = Dev().usart;
  uint16_t sr = USART_FLAG_TC | USART_FLAG_TXE;  // the transmitter is never busy
  if (u.rx_full) sr |= USART_FLAG_RXNE;
  if (u.overrun) sr |= USART_FLAG_ORE;
  return (sr & USART_FLAG) ? SET : RESET;
}

// Only RXNE has an effect; an overrun is cleared by reading the data, not here.
void USART_ClearFlag(USART_TypeDef*, uint16_t USART_FLAG) {
  kit::sim::Usart& u = Dev().usart;
  if ((USART_FLAG & USART_FLAG_RXNE) && u.rx_full) {
    u.rx_full = false;  // a byte thrown away unread
    ++Dev().stats.cleared_unread;
  }
}

ITStatus USART_GetITStatus(USART_TypeDef*, uint16_t USART_IT) {
  const kit::sim::Usart& u = Dev().usart;
  // RXNE is the only source that can be pending, so a query for any other returns RESET even when
  // it is enabled.
  const bool pending = (USART_IT & USART_IT_RXNE) && u.rx_full;
  return ((u.interrupts & USART_IT) && pending) ? SET : RESET;
}

void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup) {
  Dev().priority_group = NVIC_PriorityGroup;
}

void NVIC_Init(const NVIC_InitTypeDef* NVIC_InitStruct) {
  if (NVIC_InitStruct->NVIC_IRQChannel != USART1_IRQn) return;
  kit::sim::NvicChannel& c = Dev().usart_channel;
  c.enabled = NVIC_InitStruct->NVIC_IRQChannelCmd != DISABLE;
  c.preemption = NVIC_InitStruct->NVIC_IRQChannelPreemptionPriority;
  c.sub = NVIC_InitStruct->NVIC_IRQChannelSubPriority;
  // The priorities are only recorded for the test; they do not influence when the handler runs.
  kit::sim::TakeInterrupts();
}

void NVIC_EnableIRQ(IRQn_Type IRQn) {
  if (IRQn != USART1_IRQn) return;
  Dev().usart_channel.enabled = true;
  // A byte held during masking still fills the register here, so one delivered by this hook is an
  // overrun.
  kit::sim::Fire(kit::sim::Point::kUsartIrqUnmasked);
  kit::sim::TakeInterrupts();
}

void NVIC_DisableIRQ(IRQn_Type IRQn) {
  if (IRQn != USART1_IRQn) return;
  Dev().usart_channel.enabled = false;
  ++Dev().stats.masked_sections;
  // The channel is already off, so a byte delivered by the hook waits until it is enabled again.
  kit::sim::Fire(kit::sim::Point::kUsartIrqMasked);
}

void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource) {
  Dev().systick_source = SysTick_CLKSource;
}
