// USART: line format, baud-rate divisor from the bus clock in use, data and flags.
#include "kit.h"

namespace {

// USARTDIV = f / (16 x baud); BRR holds it in sixteenths (mantissa << 4 | fraction), so
// BRR = f / baud, rounded to the nearest sixteenth.
constexpr uint32_t BaudDivisor(uint32_t f, uint32_t baud) { return (f + baud / 2u) / baud; }
static_assert(BaudDivisor(72000000u, 9600u) == (468u << 4 | 12u));  // 468.75, exact
static_assert(BaudDivisor(8000000u, 9600u) == (52u << 4 | 1u));     // 52 + 1/16, HSI fall-back

}  // namespace

void USART_Init(USART_TypeDef* USARTx, const USART_InitTypeDef* USART_InitStruct) {
  USARTx->CR2 = (USARTx->CR2 & ~USART_CR2_STOP) | USART_InitStruct->USART_StopBits;
  USARTx->CR1 =
      (USARTx->CR1 & ~(USART_CR1_M | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE)) |
      USART_InitStruct->USART_WordLength | USART_InitStruct->USART_Parity |
      USART_InitStruct->USART_Mode;
  USARTx->CR3 = (USARTx->CR3 & ~(USART_CR3_RTSE | USART_CR3_CTSE)) |
                USART_InitStruct->USART_HardwareFlowControl;

  // USART1 sits on APB2, the others on APB1.
  const uint32_t baud = USART_InitStruct->USART_BaudRate;
  if (baud == 0) return;
  RCC_ClocksTypeDef clocks;
  RCC_GetClocksFreq(&clocks);
  const uint32_t f = USARTx == USART1 ? clocks.PCLK2_Frequency : clocks.PCLK1_Frequency;
  USARTx->BRR = BaudDivisor(f, baud);
}

void USART_Cmd(USART_TypeDef* USARTx, FunctionalState NewState) {
  if (NewState != DISABLE) {
    USARTx->CR1 |= USART_CR1_UE;
  } else {
    USARTx->CR1 &= ~USART_CR1_UE;
  }
}

void USART_ITConfig(USART_TypeDef* USARTx, uint16_t USART_IT, FunctionalState NewState) {
  if (NewState != DISABLE) {
    USARTx->CR1 |= USART_IT;
  } else {
    USARTx->CR1 &= ~static_cast<uint32_t>(USART_IT);
  }
}

void USART_SendData(USART_TypeDef* USARTx, uint16_t Data) { USARTx->DR = Data & 0x1FFu; }

uint16_t USART_ReceiveData(USART_TypeDef* USARTx) {
  return static_cast<uint16_t>(USARTx->DR & 0x1FFu);
}

FlagStatus USART_GetFlagStatus(USART_TypeDef* USARTx, uint16_t USART_FLAG) {
  return (USARTx->SR & USART_FLAG) ? SET : RESET;
}

// The clearable flags are "write 0 to clear"; writing 1 leaves the others unchanged.
void USART_ClearFlag(USART_TypeDef* USARTx, uint16_t USART_FLAG) {
  USARTx->SR = static_cast<uint16_t>(~USART_FLAG);
}

ITStatus USART_GetITStatus(USART_TypeDef* USARTx, uint16_t USART_IT) {
  return ((USARTx->CR1 & USART_IT) && (USARTx->SR & USART_IT)) ? SET : RESET;
}
