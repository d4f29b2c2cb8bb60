// Names of the exception and interrupt handlers the vector table holds (startup.cpp).
// The firmware defines them in Peripherals/src/stm32f10x_it.cpp.
#ifndef KQXX_KIT_VECTORS_H
#define KQXX_KIT_VECTORS_H

extern "C" {
[[noreturn]] void Reset_Handler(void);
void NMI_Handler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void SVC_Handler(void);
void DebugMon_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void);
void USART1_IRQHandler(void);
void Default_Handler(void);
}

#endif  // KQXX_KIT_VECTORS_H
