// The activity LED (port B pin 9 on the board).
#ifndef KQXX_PERIPHERALS_LED_H
#define KQXX_PERIPHERALS_LED_H

#include <stdint.h>

#include "kit.h"

void LED_Int(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinX, uint32_t time);

#endif  // KQXX_PERIPHERALS_LED_H
