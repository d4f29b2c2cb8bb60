// GPIO: pin configuration (4 bits CNF:MODE per pin in CRL/CRH) and atomic set / reset.
#include "kit.h"

namespace {
// Flags above the two CNF bits of a mode value; GPIO_Init masks them out of CNF and uses them only
// to choose its writes.
constexpr uint8_t kModeOutput = 0x10;
constexpr uint8_t kModePullUp = 0x20;
constexpr uint8_t kModePullDown = 0x40;
}  // namespace

void GPIO_Init(GPIO_TypeDef* GPIOx, const GPIO_InitTypeDef* GPIO_InitStruct) {
  const uint8_t mode = GPIO_InitStruct->GPIO_Mode;
  // GPIO_Mode_AF_PP (0x12) at 50 MHz gives 2 << 2 | 3 = 0xB; an input keeps MODE 0 whatever speed
  // is passed.
  uint32_t nibble = (mode & 3u) << 2;                             // CNF
  if (mode & kModeOutput) nibble |= GPIO_InitStruct->GPIO_Speed;  // MODE
  for (uint32_t pin = 0; pin < 16; ++pin) {
    const uint32_t bit = 1u << pin;
    if (!(GPIO_InitStruct->GPIO_Pin & bit)) continue;
    volatile uint32_t& cr = pin < 8 ? GPIOx->CRL : GPIOx->CRH;
    const uint32_t shift = (pin & 7u) * 4u;
    cr = (cr & ~(0xFu << shift)) | (nibble << shift);
    // CNF 10 inputs take their pull direction from ODR.
    if (mode & kModePullUp) GPIOx->BSRR = bit;
    if (mode & kModePullDown) GPIOx->BRR = bit;
  }
}

void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) { GPIOx->BSRR = GPIO_Pin; }

void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) { GPIOx->BRR = GPIO_Pin; }
