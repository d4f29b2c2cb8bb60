// Start-up of the chip build: the vector table at the start of flash and the reset handler.
// Reset: SystemInit (before the run-time start-up; it uses no static data), then copy .data
// from flash, zero .bss, run the constructors (__preinit_array, __init_array), call main.
#include <stdint.h>

#include "kit.h"
#include "vectors.h"

extern "C" {
// Symbols of the linker script (stm32f103.ld).
extern uint32_t _sidata;  // load address of .data in flash
extern uint32_t _sdata;
extern uint32_t _edata;
extern uint32_t _sbss;
extern uint32_t _ebss;
extern uint32_t _estack;  // top of the 1 KB stack after the static data
using InitFunction = void (*)(void);
extern InitFunction __preinit_array_start[];
extern InitFunction __preinit_array_end[];
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
}

int main();

namespace {

constexpr int kSystemVectors = 16;
constexpr int kDeviceVectors = 43;  // medium-density line
constexpr int kVectorCount = kSystemVectors + kDeviceVectors;

union Vector {
  void (*handler)(void);
  const void* stack;
};

struct VectorTable {
  Vector entry[kVectorCount];
};

constexpr VectorTable MakeVectorTable() {
  VectorTable t{};
  t.entry[0].stack = &_estack;
  t.entry[1].handler = Reset_Handler;
  t.entry[2].handler = NMI_Handler;
  t.entry[3].handler = HardFault_Handler;
  t.entry[4].handler = MemManage_Handler;
  t.entry[5].handler = BusFault_Handler;
  t.entry[6].handler = UsageFault_Handler;
  // 7 to 10 reserved
  t.entry[11].handler = SVC_Handler;
  t.entry[12].handler = DebugMon_Handler;
  // 13 reserved
  t.entry[14].handler = PendSV_Handler;
  t.entry[15].handler = SysTick_Handler;
  for (int n = 0; n < kDeviceVectors; ++n) t.entry[kSystemVectors + n].handler = Default_Handler;
  t.entry[kSystemVectors + USART1_IRQn].handler = USART1_IRQHandler;
  return t;
}

}  // namespace

// 59 words at 0x08000000: initial stack pointer, reset handler, system exceptions, the 43
// device interrupts.
[[gnu::section(".isr_vector"), gnu::used]] constinit const VectorTable g_vector_table =
    MakeVectorTable();

static_assert(sizeof(VectorTable) == 59 * 4);

extern "C" [[noreturn]] void Reset_Handler(void) {
  SystemInit();
  const uint32_t* src = &_sidata;
  for (uint32_t* dst = &_sdata; dst < &_edata;) *dst++ = *src++;
  for (uint32_t* dst = &_sbss; dst < &_ebss;) *dst++ = 0;
  for (InitFunction* f = __preinit_array_start; f < __preinit_array_end; ++f) (*f)();
  for (InitFunction* f = __init_array_start; f < __init_array_end; ++f) (*f)();
  main();
  for (;;) {
  }
}

// Every device interrupt but USART1: never enabled; loops for ever if it fires anyway.
extern "C" void Default_Handler(void) {
  for (;;) {
  }
}
