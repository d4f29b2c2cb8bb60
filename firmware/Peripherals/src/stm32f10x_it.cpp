// Exception handlers and the USART1 interrupt.
#include "stm32f10x_it.h"

#include "kit.h"
#include "usart.h"

// Faults stop the relay; the LED keeps its last level.
extern "C" void HardFault_Handler(void) {
  for (;;) {
  }
}
extern "C" void MemManage_Handler(void) {
  for (;;) {
  }
}
extern "C" void BusFault_Handler(void) {
  for (;;) {
  }
}
extern "C" void UsageFault_Handler(void) {
  for (;;) {
  }
}

extern "C" void NMI_Handler(void) {}
extern "C" void SVC_Handler(void) {}
extern "C" void DebugMon_Handler(void) {}
extern "C" void PendSV_Handler(void) {}
extern "C" void SysTick_Handler(void) {}

// A received byte: run the receive step with it. Any other cause of the interrupt is
// ignored.
//
// The receive flag is not cleared again with USART_ClearFlag(USART_FLAG_RXNE) after the
// step. Reading the data register has already cleared it, so that write could only throw
// away a byte that arrived while the receive step ran: this never happens at 9600 baud on
// the board, but does under QEMU, whose UART hands over the next byte as soon as the data
// register is read (about three frames lost in a thousand on an ordinarily loaded host).
// Without the write nothing is lost anywhere; the flag is clear on return all the same.
extern "C" void USART1_IRQHandler(void) {
  if (USART_GetITStatus(USART1, USART_IT_RXNE) != RESET) {
    const auto b = static_cast<uint8_t>(USART_ReceiveData(USART1) & 0xFFu);
    USART_receive_step(b);
  }
}
