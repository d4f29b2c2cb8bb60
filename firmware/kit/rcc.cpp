// RCC: clock gating and the clock frequencies actually in use (read back from CFGR, so the
// UART divisor is right whichever way SystemInit ended).
#include "kit.h"

namespace {

constexpr uint32_t kHsiHz = 8000000u;
constexpr uint32_t kHseHz = 8000000u;  // the board's crystal
// AHB prescaler field 1000..1111 divides by 2, 4, 8, 16, 64, 128, 256, 512.
constexpr uint8_t kAhbShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};

uint32_t ApbShift(uint32_t field) { return (field & 4u) ? (field & 3u) + 1u : 0u; }

}  // namespace

void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
  if (NewState != DISABLE) {
    RCC->APB2ENR |= RCC_APB2Periph;
  } else {
    RCC->APB2ENR &= ~RCC_APB2Periph;
  }
}

void RCC_GetClocksFreq(RCC_ClocksTypeDef* RCC_Clocks) {
  const uint32_t cfgr = RCC->CFGR;
  uint32_t sysclk = kHsiHz;
  switch ((cfgr & RCC_CFGR_SWS) >> 2) {
    case 1:
      sysclk = kHseHz;
      break;
    case 2: {
      uint32_t mul = ((cfgr & RCC_CFGR_PLLMULL) >> 18) + 2u;
      if (mul > 16u) mul = 16u;
      uint32_t source = kHsiHz / 2u;
      if (cfgr & RCC_CFGR_PLLSRC) source = (cfgr & RCC_CFGR_PLLXTPRE) ? kHseHz / 2u : kHseHz;
      sysclk = source * mul;
      break;
    }
    default:
      break;
  }
  const uint32_t hpre = (cfgr & RCC_CFGR_HPRE) >> 4;
  const uint32_t hclk = (hpre & 8u) ? sysclk >> kAhbShift[hpre & 7u] : sysclk;
  RCC_Clocks->SYSCLK_Frequency = sysclk;
  RCC_Clocks->HCLK_Frequency = hclk;
  RCC_Clocks->PCLK1_Frequency = hclk >> ApbShift((cfgr & RCC_CFGR_PPRE1) >> 8);
  RCC_Clocks->PCLK2_Frequency = hclk >> ApbShift((cfgr & RCC_CFGR_PPRE2) >> 11);
}
