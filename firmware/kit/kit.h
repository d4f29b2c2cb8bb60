// Our own small chip layer for the STM32F103: the peripheral-library calls the firmware
// makes, under the names it expects. Written from the reference manual's register
// description (RM0008) and the Cortex-M3 documentation; no vendor header or source.
//
// Two implementations share this interface: the chip (kit/*.cpp over the register map of
// stm32f103.h) and the PC build (kit/sim/, a simulated UART and LED), selected by KIT_SIM.
// The values of the constants are ours; where natural they are the register bits.
#ifndef KQXX_KIT_KIT_H
#define KQXX_KIT_KIT_H

#include <stdint.h>

enum FlagStatus : uint8_t { RESET = 0, SET = 1 };
using ITStatus = FlagStatus;
enum FunctionalState : uint8_t { DISABLE = 0, ENABLE = 1 };

// ---- RCC: clock gating of the APB2 peripherals (RCC_APB2ENR bits) ----
inline constexpr uint32_t RCC_APB2Periph_AFIO = 1u << 0;
inline constexpr uint32_t RCC_APB2Periph_GPIOA = 1u << 2;
inline constexpr uint32_t RCC_APB2Periph_GPIOB = 1u << 3;
inline constexpr uint32_t RCC_APB2Periph_GPIOC = 1u << 4;
inline constexpr uint32_t RCC_APB2Periph_USART1 = 1u << 14;

struct RCC_ClocksTypeDef {
  uint32_t SYSCLK_Frequency;
  uint32_t HCLK_Frequency;
  uint32_t PCLK1_Frequency;
  uint32_t PCLK2_Frequency;
};

void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);
void RCC_GetClocksFreq(RCC_ClocksTypeDef* RCC_Clocks);

// ---- GPIO ----
inline constexpr uint16_t GPIO_Pin_0 = 1u << 0;
inline constexpr uint16_t GPIO_Pin_1 = 1u << 1;
inline constexpr uint16_t GPIO_Pin_2 = 1u << 2;
inline constexpr uint16_t GPIO_Pin_3 = 1u << 3;
inline constexpr uint16_t GPIO_Pin_4 = 1u << 4;
inline constexpr uint16_t GPIO_Pin_5 = 1u << 5;
inline constexpr uint16_t GPIO_Pin_6 = 1u << 6;
inline constexpr uint16_t GPIO_Pin_7 = 1u << 7;
inline constexpr uint16_t GPIO_Pin_8 = 1u << 8;
inline constexpr uint16_t GPIO_Pin_9 = 1u << 9;
inline constexpr uint16_t GPIO_Pin_10 = 1u << 10;
inline constexpr uint16_t GPIO_Pin_11 = 1u << 11;
inline constexpr uint16_t GPIO_Pin_12 = 1u << 12;
inline constexpr uint16_t GPIO_Pin_13 = 1u << 13;
inline constexpr uint16_t GPIO_Pin_14 = 1u << 14;
inline constexpr uint16_t GPIO_Pin_15 = 1u << 15;
inline constexpr uint16_t GPIO_Pin_All = 0xFFFFu;

// Output speed = the MODE field of the pin's configuration nibble.
enum GPIOSpeed_TypeDef : uint8_t {
  GPIO_Speed_10MHz = 1,
  GPIO_Speed_2MHz = 2,
  GPIO_Speed_50MHz = 3,
};

// Our encoding: bits 0-1 = the CNF field, bit 4 = output (MODE from the speed),
// bit 5 = input pull-up, bit 6 = input pull-down (both CNF 10, chosen by ODR).
enum GPIOMode_TypeDef : uint8_t {
  GPIO_Mode_AIN = 0x00,
  GPIO_Mode_IN_FLOATING = 0x01,
  GPIO_Mode_IPD = 0x42,
  GPIO_Mode_IPU = 0x22,
  GPIO_Mode_Out_PP = 0x10,
  GPIO_Mode_Out_OD = 0x11,
  GPIO_Mode_AF_PP = 0x12,
  GPIO_Mode_AF_OD = 0x13,
};

struct GPIO_InitTypeDef {
  uint16_t GPIO_Pin;
  GPIOSpeed_TypeDef GPIO_Speed;
  GPIOMode_TypeDef GPIO_Mode;
};

struct GPIO_TypeDef;
void GPIO_Init(GPIO_TypeDef* GPIOx, const GPIO_InitTypeDef* GPIO_InitStruct);
void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);

// ---- USART ----
// Line format values are the register bits they set (CR1 M/PCE/PS/RE/TE, CR2 STOP,
// CR3 RTSE/CTSE).
inline constexpr uint16_t USART_WordLength_8b = 0x0000;
inline constexpr uint16_t USART_WordLength_9b = 0x1000;
inline constexpr uint16_t USART_StopBits_1 = 0x0000;
inline constexpr uint16_t USART_StopBits_0_5 = 0x1000;
inline constexpr uint16_t USART_StopBits_2 = 0x2000;
inline constexpr uint16_t USART_StopBits_1_5 = 0x3000;
inline constexpr uint16_t USART_Parity_No = 0x0000;
inline constexpr uint16_t USART_Parity_Even = 0x0400;
inline constexpr uint16_t USART_Parity_Odd = 0x0600;
inline constexpr uint16_t USART_Mode_Rx = 0x0004;
inline constexpr uint16_t USART_Mode_Tx = 0x0008;
inline constexpr uint16_t USART_HardwareFlowControl_None = 0x0000;
inline constexpr uint16_t USART_HardwareFlowControl_RTS = 0x0100;
inline constexpr uint16_t USART_HardwareFlowControl_CTS = 0x0200;
inline constexpr uint16_t USART_HardwareFlowControl_RTS_CTS = 0x0300;

// Status flags = USART_SR bits.
inline constexpr uint16_t USART_FLAG_PE = 1u << 0;
inline constexpr uint16_t USART_FLAG_FE = 1u << 1;
inline constexpr uint16_t USART_FLAG_NE = 1u << 2;
inline constexpr uint16_t USART_FLAG_ORE = 1u << 3;
inline constexpr uint16_t USART_FLAG_IDLE = 1u << 4;
inline constexpr uint16_t USART_FLAG_RXNE = 1u << 5;
inline constexpr uint16_t USART_FLAG_TC = 1u << 6;
inline constexpr uint16_t USART_FLAG_TXE = 1u << 7;

// Interrupt sources whose enable bit in CR1 sits at the same position as their flag in SR.
inline constexpr uint16_t USART_IT_IDLE = 1u << 4;
inline constexpr uint16_t USART_IT_RXNE = 1u << 5;
inline constexpr uint16_t USART_IT_TC = 1u << 6;
inline constexpr uint16_t USART_IT_TXE = 1u << 7;

struct USART_InitTypeDef {
  uint32_t USART_BaudRate;
  uint16_t USART_WordLength;
  uint16_t USART_StopBits;
  uint16_t USART_Parity;
  uint16_t USART_Mode;
  uint16_t USART_HardwareFlowControl;
};

struct USART_TypeDef;
void USART_Init(USART_TypeDef* USARTx, const USART_InitTypeDef* USART_InitStruct);
void USART_Cmd(USART_TypeDef* USARTx, FunctionalState NewState);
void USART_ITConfig(USART_TypeDef* USARTx, uint16_t USART_IT, FunctionalState NewState);
void USART_SendData(USART_TypeDef* USARTx, uint16_t Data);
uint16_t USART_ReceiveData(USART_TypeDef* USARTx);
FlagStatus USART_GetFlagStatus(USART_TypeDef* USARTx, uint16_t USART_FLAG);
void USART_ClearFlag(USART_TypeDef* USARTx, uint16_t USART_FLAG);
ITStatus USART_GetITStatus(USART_TypeDef* USARTx, uint16_t USART_IT);

// ---- NVIC ----
// Exception and interrupt numbers of the medium-density line that the firmware names.
enum IRQn_Type : int8_t {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  SysTick_IRQn = -1,
  USART1_IRQn = 37,
  USART2_IRQn = 38,
  USART3_IRQn = 39,
};

// Priority groups: the value of AIRCR.PRIGROUP, shifted into place. The STM32F103
// implements 4 priority bits; group n gives n bits of pre-emption priority.
inline constexpr uint32_t NVIC_PriorityGroup_0 = 7u << 8;
inline constexpr uint32_t NVIC_PriorityGroup_1 = 6u << 8;
inline constexpr uint32_t NVIC_PriorityGroup_2 = 5u << 8;
inline constexpr uint32_t NVIC_PriorityGroup_3 = 4u << 8;
inline constexpr uint32_t NVIC_PriorityGroup_4 = 3u << 8;

struct NVIC_InitTypeDef {
  uint8_t NVIC_IRQChannel;
  uint8_t NVIC_IRQChannelPreemptionPriority;
  uint8_t NVIC_IRQChannelSubPriority;
  FunctionalState NVIC_IRQChannelCmd;
};

void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup);
void NVIC_Init(const NVIC_InitTypeDef* NVIC_InitStruct);
// NVIC_EnableIRQ / NVIC_DisableIRQ come with the target header below.

// ---- SysTick ----
inline constexpr uint32_t SysTick_CLKSource_HCLK_Div8 = 0u;
inline constexpr uint32_t SysTick_CLKSource_HCLK = 1u << 2;  // SysTick CTRL.CLKSOURCE
void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource);

// ---- System ----
extern "C" void SystemInit(void);

#if defined(KIT_SIM)
#include "sim/kit_target.h"
#else
#include "stm32f103.h"
#endif

#endif  // KQXX_KIT_KIT_H
