// SysTick at HCLK / 8 and the tick factors; SysTick itself is not started.
#include "delay.h"

#include "kit.h"

uint8_t Times_us;
uint16_t Times_ms;

void delay_init(uint8_t SYSCLK) {
  SysTick_CLKSourceConfig(SysTick_CLKSource_HCLK_Div8);
  Times_us = static_cast<uint8_t>(SYSCLK / 8);
  Times_ms = static_cast<uint16_t>(Times_us * 1000);
}
