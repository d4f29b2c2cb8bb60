// SystemInit: the clock bring-up, run by the reset handler before the static data is set up
// (so it touches no static data). 72 MHz from the 8 MHz crystal through the PLL, two flash
// wait states; if the crystal or the PLL does not come up within a bounded number of polls,
// the chip stays on the internal 8 MHz oscillator (HSI) with all bus prescalers 1 and no
// wait states. Every wait is bounded, so a clock model that never reports ready (QEMU's
// stm32vldiscovery has no RCC) cannot hang it.
#include "kit.h"

namespace {

constexpr uint32_t kHseStartupTimeout = 0x0500;  // 1280 polls of HSERDY
constexpr uint32_t kPllLockTimeout = 0x0500;
constexpr uint32_t kSwitchTimeout = 0x0500;

// Polls until (reg & mask) == value, at most `polls` times.
bool WaitFor(const volatile uint32_t& reg, uint32_t mask, uint32_t value, uint32_t polls) {
  for (uint32_t n = 0; n < polls; ++n) {
    if ((reg & mask) == value) return true;
  }
  return false;
}

}  // namespace

extern "C" void SystemInit(void) {
  // 1. Reset state: HSI on and selected, prescalers 1, HSE / CSS / PLL off, PLL settings
  //    cleared, clock interrupts disabled and their flags cleared.
  RCC->CR |= RCC_CR_HSION;
  RCC->CFGR &= ~(RCC_CFGR_SW | RCC_CFGR_HPRE | RCC_CFGR_PPRE1 | RCC_CFGR_PPRE2 | RCC_CFGR_ADCPRE |
                 RCC_CFGR_MCO);
  RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
  RCC->CR &= ~RCC_CR_HSEBYP;
  RCC->CFGR &= ~(RCC_CFGR_PLLSRC | RCC_CFGR_PLLXTPRE | RCC_CFGR_PLLMULL | RCC_CFGR_USBPRE);
  RCC->CIR = RCC_CIR_READY_CLEAR | RCC_CIR_CSSC;

  // 2. Start the crystal.
  RCC->CR |= RCC_CR_HSEON;
  if (WaitFor(RCC->CR, RCC_CR_HSERDY, RCC_CR_HSERDY, kHseStartupTimeout)) {
    // 3. Flash first (prefetch, 2 wait states), then HCLK = SYSCLK, APB2 = HCLK,
    //    APB1 = HCLK / 2, PLL = HSE x 9.
    FLASH->ACR = (FLASH->ACR & ~FLASH_ACR_LATENCY) | FLASH_ACR_PRFTBE | FLASH_ACR_LATENCY_2;
    RCC->CFGR |= RCC_CFGR_PPRE1_DIV2;
    RCC->CFGR |= RCC_CFGR_PLLSRC | RCC_CFGR_PLLMULL9;
    RCC->CR |= RCC_CR_PLLON;
    if (WaitFor(RCC->CR, RCC_CR_PLLRDY, RCC_CR_PLLRDY, kPllLockTimeout)) {
      RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_SW) | RCC_CFGR_SW_PLL;
      WaitFor(RCC->CFGR, RCC_CFGR_SWS, RCC_CFGR_SWS_PLL, kSwitchTimeout);
    } else {
      // The PLL did not lock: undo step 3 and stay on HSI as if the crystal had failed.
      RCC->CR &= ~RCC_CR_PLLON;
      RCC->CFGR &= ~(RCC_CFGR_PPRE1 | RCC_CFGR_PLLSRC | RCC_CFGR_PLLMULL);
      FLASH->ACR &= ~FLASH_ACR_LATENCY;
      RCC->CR &= ~RCC_CR_HSEON;
    }
  } else {
    RCC->CR &= ~RCC_CR_HSEON;  // no crystal: HSI, prescalers 1, no wait states
  }

  // 4. Vector table at the start of flash.
  SCB->VTOR = FLASH_BASE;
}
