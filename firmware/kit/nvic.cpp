// NVIC priority grouping and channel set-up; SysTick clock source.
#include "kit.h"

// Splits the priority bits between pre-emption and sub-priority, switches single interrupt
// channels on or off, and selects the SysTick clock. The split is kept only in AIRCR, where
// NVIC_Init reads it back, so the grouping must be set before any channel is configured. AIRCR
// ignores a write without the key in its upper half.
void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup) {
  SCB->AIRCR = SCB_AIRCR_VECTKEY | (NVIC_PriorityGroup & SCB_AIRCR_PRIGROUP);
}

void NVIC_Init(const NVIC_InitTypeDef* NVIC_InitStruct) {
  const uint32_t channel = NVIC_InitStruct->NVIC_IRQChannel;
  if (NVIC_InitStruct->NVIC_IRQChannelCmd != DISABLE) {
    // With PRIGROUP = p, the top (7 - p) of the implemented bits are pre-emption priority.
    const uint32_t prigroup = (SCB->AIRCR & SCB_AIRCR_PRIGROUP) >> 8;
    uint32_t pre_bits = prigroup < 7u ? 7u - prigroup : 0u;
    if (pre_bits > kNvicPriorityBits) pre_bits = kNvicPriorityBits;
    const uint32_t sub_bits = kNvicPriorityBits - pre_bits;
    // Group 2 (PRIGROUP 5) leaves 2 sub-priority bits: pre-emption 1 and sub 3 give 7, stored as
    // 0x70.
    const uint32_t priority =
        (static_cast<uint32_t>(NVIC_InitStruct->NVIC_IRQChannelPreemptionPriority) << sub_bits) |
        (NVIC_InitStruct->NVIC_IRQChannelSubPriority & ((1u << sub_bits) - 1u));
    NVIC->IP[channel] = static_cast<uint8_t>(priority << (8u - kNvicPriorityBits));
    NVIC->ISER[channel >> 5] = 1u << (channel & 31u);
  } else {
    NVIC->ICER[channel >> 5] = 1u << (channel & 31u);
  }
}

void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource) {
  if (SysTick_CLKSource == SysTick_CLKSource_HCLK) {
    SysTick->CTRL |= SysTick_CLKSource_HCLK;
  } else {
    SysTick->CTRL &= ~SysTick_CLKSource_HCLK;
  }
}
