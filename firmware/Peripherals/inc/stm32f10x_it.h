// Exception and interrupt handlers of the relay; the vector table names them.
#ifndef KQXX_PERIPHERALS_STM32F10X_IT_H
#define KQXX_PERIPHERALS_STM32F10X_IT_H

#include "vectors.h"

#endif  // KQXX_PERIPHERALS_STM32F10X_IT_H
