// Register map of the STM32F103 blocks the firmware uses, from the reference manual
// (RM0008: RCC, FLASH, GPIO, USART) and the Cortex-M3 core documentation (NVIC, SCB,
// SysTick). Only the chip build includes it (through kit.h).
#ifndef KQXX_KIT_STM32F103_H
#define KQXX_KIT_STM32F103_H

#include <stddef.h>
#include <stdint.h>

// ---- Memory map ----
inline constexpr uint32_t FLASH_BASE = 0x08000000u;
inline constexpr uint32_t SRAM_BASE = 0x20000000u;
inline constexpr uint32_t GPIOA_BASE = 0x40010800u;
inline constexpr uint32_t GPIOB_BASE = 0x40010C00u;
inline constexpr uint32_t GPIOC_BASE = 0x40011000u;
inline constexpr uint32_t USART1_BASE = 0x40013800u;
inline constexpr uint32_t USART2_BASE = 0x40004400u;
inline constexpr uint32_t USART3_BASE = 0x40004800u;
inline constexpr uint32_t RCC_BASE = 0x40021000u;
inline constexpr uint32_t FLASH_R_BASE = 0x40022000u;  // flash interface registers
inline constexpr uint32_t SysTick_BASE = 0xE000E010u;
inline constexpr uint32_t NVIC_BASE = 0xE000E100u;
inline constexpr uint32_t SCB_BASE = 0xE000ED00u;

// ---- RCC ----
struct RCC_TypeDef {
  volatile uint32_t CR;        // 0x00 clock control
  volatile uint32_t CFGR;      // 0x04 clock configuration
  volatile uint32_t CIR;       // 0x08 clock interrupt
  volatile uint32_t APB2RSTR;  // 0x0C
  volatile uint32_t APB1RSTR;  // 0x10
  volatile uint32_t AHBENR;    // 0x14
  volatile uint32_t APB2ENR;   // 0x18
  volatile uint32_t APB1ENR;   // 0x1C
  volatile uint32_t BDCR;      // 0x20
  volatile uint32_t CSR;       // 0x24
};
static_assert(offsetof(RCC_TypeDef, APB2ENR) == 0x18);
static_assert(offsetof(RCC_TypeDef, CSR) == 0x24);

// RCC_CR
inline constexpr uint32_t RCC_CR_HSION = 1u << 0;
inline constexpr uint32_t RCC_CR_HSIRDY = 1u << 1;
inline constexpr uint32_t RCC_CR_HSEON = 1u << 16;
inline constexpr uint32_t RCC_CR_HSERDY = 1u << 17;
inline constexpr uint32_t RCC_CR_HSEBYP = 1u << 18;
inline constexpr uint32_t RCC_CR_CSSON = 1u << 19;
inline constexpr uint32_t RCC_CR_PLLON = 1u << 24;
inline constexpr uint32_t RCC_CR_PLLRDY = 1u << 25;
// RCC_CFGR
inline constexpr uint32_t RCC_CFGR_SW = 3u << 0;  // system clock switch
inline constexpr uint32_t RCC_CFGR_SW_HSI = 0u << 0;
inline constexpr uint32_t RCC_CFGR_SW_PLL = 2u << 0;
inline constexpr uint32_t RCC_CFGR_SWS = 3u << 2;  // system clock switch status
inline constexpr uint32_t RCC_CFGR_SWS_PLL = 2u << 2;
inline constexpr uint32_t RCC_CFGR_HPRE = 0xFu << 4;  // AHB prescaler
inline constexpr uint32_t RCC_CFGR_PPRE1 = 7u << 8;   // APB1 prescaler
inline constexpr uint32_t RCC_CFGR_PPRE1_DIV2 = 4u << 8;
inline constexpr uint32_t RCC_CFGR_PPRE2 = 7u << 11;  // APB2 prescaler
inline constexpr uint32_t RCC_CFGR_ADCPRE = 3u << 14;
inline constexpr uint32_t RCC_CFGR_PLLSRC = 1u << 16;  // 1: HSE (through PLLXTPRE)
inline constexpr uint32_t RCC_CFGR_PLLXTPRE = 1u << 17;
inline constexpr uint32_t RCC_CFGR_PLLMULL = 0xFu << 18;
inline constexpr uint32_t RCC_CFGR_PLLMULL9 = 7u << 18;  // field value n means x(n + 2)
inline constexpr uint32_t RCC_CFGR_USBPRE = 1u << 22;
inline constexpr uint32_t RCC_CFGR_MCO = 7u << 24;
// RCC_CIR: ready-interrupt clear bits (LSI, LSE, HSI, HSE, PLL) and the CSS clear bit.
inline constexpr uint32_t RCC_CIR_READY_CLEAR = 0x1Fu << 16;
inline constexpr uint32_t RCC_CIR_CSSC = 1u << 23;

// ---- FLASH interface ----
struct FLASH_TypeDef {
  volatile uint32_t ACR;  // 0x00 access control
  volatile uint32_t KEYR;
  volatile uint32_t OPTKEYR;
  volatile uint32_t SR;
  volatile uint32_t CR;
  volatile uint32_t AR;
  volatile uint32_t RESERVED;
  volatile uint32_t OBR;
  volatile uint32_t WRPR;
};
inline constexpr uint32_t FLASH_ACR_LATENCY = 7u << 0;
inline constexpr uint32_t FLASH_ACR_LATENCY_2 = 2u << 0;  // 48 MHz < SYSCLK <= 72 MHz
inline constexpr uint32_t FLASH_ACR_PRFTBE = 1u << 4;     // prefetch buffer enable

// ---- GPIO ----
struct GPIO_TypeDef {
  volatile uint32_t CRL;   // 0x00 configuration of pins 0-7, 4 bits each (CNF:MODE)
  volatile uint32_t CRH;   // 0x04 pins 8-15
  volatile uint32_t IDR;   // 0x08
  volatile uint32_t ODR;   // 0x0C
  volatile uint32_t BSRR;  // 0x10 set (low half) / reset (high half)
  volatile uint32_t BRR;   // 0x14 reset
  volatile uint32_t LCKR;  // 0x18
};
static_assert(offsetof(GPIO_TypeDef, BRR) == 0x14);

// ---- USART ----
struct USART_TypeDef {
  volatile uint32_t SR;    // 0x00 status
  volatile uint32_t DR;    // 0x04 data
  volatile uint32_t BRR;   // 0x08 baud rate: mantissa << 4 | fraction (sixteenths)
  volatile uint32_t CR1;   // 0x0C
  volatile uint32_t CR2;   // 0x10
  volatile uint32_t CR3;   // 0x14
  volatile uint32_t GTPR;  // 0x18
};
static_assert(offsetof(USART_TypeDef, CR1) == 0x0C);
inline constexpr uint32_t USART_CR1_RE = 1u << 2;
inline constexpr uint32_t USART_CR1_TE = 1u << 3;
inline constexpr uint32_t USART_CR1_PS = 1u << 9;
inline constexpr uint32_t USART_CR1_PCE = 1u << 10;
inline constexpr uint32_t USART_CR1_M = 1u << 12;
inline constexpr uint32_t USART_CR1_UE = 1u << 13;
inline constexpr uint32_t USART_CR2_STOP = 3u << 12;
inline constexpr uint32_t USART_CR3_RTSE = 1u << 8;
inline constexpr uint32_t USART_CR3_CTSE = 1u << 9;

// ---- Cortex-M3 core: SysTick, NVIC, SCB ----
struct SysTick_Type {
  volatile uint32_t CTRL;  // 0x00 ENABLE bit 0, TICKINT bit 1, CLKSOURCE bit 2
  volatile uint32_t LOAD;
  volatile uint32_t VAL;
  volatile uint32_t CALIB;
};

struct NVIC_Type {
  volatile uint32_t ISER[8];  // 0x000 set-enable
  uint32_t reserved0[24];
  volatile uint32_t ICER[8];  // 0x080 clear-enable
  uint32_t reserved1[24];
  volatile uint32_t ISPR[8];  // 0x100 set-pending
  uint32_t reserved2[24];
  volatile uint32_t ICPR[8];  // 0x180 clear-pending
  uint32_t reserved3[24];
  volatile uint32_t IABR[8];  // 0x200 active
  uint32_t reserved4[56];
  volatile uint8_t IP[240];  // 0x300 priority, one byte per interrupt (top 4 bits used)
};
static_assert(offsetof(NVIC_Type, ICER) == 0x080);
static_assert(offsetof(NVIC_Type, IP) == 0x300);

struct SCB_Type {
  volatile uint32_t CPUID;  // 0x00
  volatile uint32_t ICSR;   // 0x04
  volatile uint32_t VTOR;   // 0x08 vector table offset
  volatile uint32_t AIRCR;  // 0x0C application interrupt and reset control
  volatile uint32_t SCR;
  volatile uint32_t CCR;
  volatile uint8_t SHP[12];
  volatile uint32_t SHCSR;  // 0x24
};
static_assert(offsetof(SCB_Type, SHCSR) == 0x24);
inline constexpr uint32_t SCB_AIRCR_VECTKEY = 0x05FAu << 16;
inline constexpr uint32_t SCB_AIRCR_PRIGROUP = 7u << 8;
inline constexpr unsigned kNvicPriorityBits = 4;  // implemented by the STM32F103

// ---- Peripheral handles ----
#define RCC (reinterpret_cast<RCC_TypeDef*>(RCC_BASE))
#define FLASH (reinterpret_cast<FLASH_TypeDef*>(FLASH_R_BASE))
#define GPIOA (reinterpret_cast<GPIO_TypeDef*>(GPIOA_BASE))
#define GPIOB (reinterpret_cast<GPIO_TypeDef*>(GPIOB_BASE))
#define GPIOC (reinterpret_cast<GPIO_TypeDef*>(GPIOC_BASE))
#define USART1 (reinterpret_cast<USART_TypeDef*>(USART1_BASE))
#define USART2 (reinterpret_cast<USART_TypeDef*>(USART2_BASE))
#define USART3 (reinterpret_cast<USART_TypeDef*>(USART3_BASE))
#define SysTick (reinterpret_cast<SysTick_Type*>(SysTick_BASE))
#define NVIC (reinterpret_cast<NVIC_Type*>(NVIC_BASE))
#define SCB (reinterpret_cast<SCB_Type*>(SCB_BASE))

// Enable / disable one device interrupt at the NVIC. The disable waits until it has taken
// effect (DSB, ISB), so no instruction after it runs in front of that interrupt. Both are
// compiler barriers: memory accesses are not moved across them.
inline void NVIC_EnableIRQ(IRQn_Type IRQn) {
  const auto n = static_cast<uint32_t>(IRQn);
  __asm volatile("" ::: "memory");
  NVIC->ISER[n >> 5] = 1u << (n & 31u);
}
inline void NVIC_DisableIRQ(IRQn_Type IRQn) {
  const auto n = static_cast<uint32_t>(IRQn);
  NVIC->ICER[n >> 5] = 1u << (n & 31u);
  __asm volatile("dsb\n\tisb" ::: "memory");
}

#endif  // KQXX_KIT_STM32F103_H
