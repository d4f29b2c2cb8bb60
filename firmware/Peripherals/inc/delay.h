// SysTick timing factors. SysTick is not started; nothing reads the factors.
#ifndef KQXX_PERIPHERALS_DELAY_H
#define KQXX_PERIPHERALS_DELAY_H

#include <stdint.h>

extern uint8_t Times_us;   // SysTick ticks per microsecond at SYSCLK / 8
extern uint16_t Times_ms;  // SysTick ticks per millisecond

void delay_init(uint8_t SYSCLK);

#endif  // KQXX_PERIPHERALS_DELAY_H
