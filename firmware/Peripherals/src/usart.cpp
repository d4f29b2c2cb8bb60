// USART1 of the relay: the receive step, UART and NVIC set-up, and the send helpers.
//
// No byte is stored beyond `rebuf` or a type buffer, whatever the length byte says. A frame
// whose data and sum do not fit its buffer (length byte above 8 for `rebuf`; above 6, or 8
// for FT_QUAT, for a type buffer) is still counted to its end by its length byte, then
// dropped: no flag is raised for it and nothing of it is written into the type buffer, so a
// frame of that type still waiting for the loop stays intact. Otherwise the step is plain:
// `i` counts modulo 256 (a length byte of 251 or more wraps it after 256 bytes), a third
// 0x5A in a row is the function byte, a relayed type with a short length byte still raises
// its flag.
#include "usart.h"

#include "kit.h"
#include "protocol/wire.h"

namespace wire = kq::wire;

volatile uint8_t stata_reg;
uint8_t data1_buf[kTripleBufSize];
uint8_t data2_buf[kTripleBufSize];
uint8_t data4_buf[kTripleBufSize];
uint8_t data5_buf[kQuatBufSize];

// Receive step state, touched by the receive interrupt alone.
uint8_t rebuf[kRebufSize];  // the frame being received, from its first head byte
uint8_t i;                  // bytes of the current frame counted so far; 0: wait for a head

namespace {

uint8_t send_data[3];  // the start command

constexpr int kHeaderSize = wire::kHeaderSize;  // 5A 5A type length

struct Slot {
  uint8_t* buf;
  uint8_t capacity;  // data bytes + sum
  uint8_t ready;     // flag bit in stata_reg
};

Slot SlotFor(uint8_t type) {
  switch (type) {
    case wire::FT_ACC:
      return {data1_buf, kTripleBufSize, kReadyAcc};
    case wire::FT_GYR:
      return {data2_buf, kTripleBufSize, kReadyGyr};
    case wire::FT_EULER:
      return {data4_buf, kTripleBufSize, kReadyEuler};
    case wire::FT_QUAT:
      return {data5_buf, kQuatBufSize, kReadyQuat};
    default:
      return {nullptr, 0, 0};
  }
}

}  // namespace

void USART_receive_step(uint8_t b) {
  // 1. Store b at index i (only inside rebuf) and count it.
  if (i < kRebufSize) rebuf[i] = b;
  ++i;
  // 2. and 3. The two head bytes.
  if (rebuf[0] != wire::kHead) i = 0;
  if (i == 2 && rebuf[1] != wire::kHead) i = 0;
  // 4. A data byte or the sum byte, at frame offset i - 1.
  if (i > kHeaderSize) {
    const uint8_t length = rebuf[3];
    const Slot slot = SlotFor(rebuf[2]);
    const bool fits = length < slot.capacity;  // data bytes and sum inside the type buffer
    if (fits) slot.buf[i - (kHeaderSize + 1)] = b;
    if (i == length + kHeaderSize + 1) {
      if (fits) stata_reg = static_cast<uint8_t>(stata_reg | slot.ready);
      i = 0;
    }
  }
}

void Usart_Int(uint32_t BaudRatePrescaler) {
  GPIO_InitTypeDef GPIO_usartx;
  USART_InitTypeDef Usart_X;

  RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1 | RCC_APB2Periph_GPIOA | RCC_APB2Periph_AFIO,
                         ENABLE);
  GPIO_usartx.GPIO_Pin = GPIO_Pin_9;  // transmit
  GPIO_usartx.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_usartx.GPIO_Mode = GPIO_Mode_AF_PP;
  GPIO_Init(GPIOA, &GPIO_usartx);
  GPIO_usartx.GPIO_Pin = GPIO_Pin_10;  // receive
  GPIO_usartx.GPIO_Mode = GPIO_Mode_IN_FLOATING;
  GPIO_Init(GPIOA, &GPIO_usartx);

  Usart_X.USART_BaudRate = BaudRatePrescaler;  // despite its name, the baud rate
  Usart_X.USART_WordLength = USART_WordLength_8b;
  Usart_X.USART_StopBits = USART_StopBits_1;
  Usart_X.USART_Parity = USART_Parity_No;
  Usart_X.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
  Usart_X.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
  USART_Init(USART1, &Usart_X);
  USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);
  USART_Cmd(USART1, ENABLE);
}

void NVIC_Configuration(void) {
  NVIC_InitTypeDef NVIC_X;
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  NVIC_X.NVIC_IRQChannel = USART1_IRQn;
  NVIC_X.NVIC_IRQChannelPreemptionPriority = 0;
  NVIC_X.NVIC_IRQChannelSubPriority = 0;
  NVIC_X.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&NVIC_X);
}

void USART_send_byte(uint8_t byte) {
  while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
  }
  USART_SendData(USART1, byte);
}

void USART_Send(uint8_t* Buffer, uint8_t Length) {
  for (int j = 0; j < Length; ++j) {
    if (j < Length - 1) Buffer[Length - 1] = static_cast<uint8_t>(Buffer[Length - 1] + Buffer[j]);
    USART_send_byte(Buffer[j]);
  }
}

void USART_Send_bytes(const uint8_t* Buffer, uint8_t Length) {
  for (int j = 0; j < Length; ++j) USART_send_byte(Buffer[j]);
}

void send_Instruction(void) {
  send_data[0] = wire::kCommandHead;
  send_data[1] = wire::CMD_AUTO_EULER;
  send_data[2] = static_cast<uint8_t>(send_data[0] + send_data[1]);  // A5 45 EA
  USART_Send_bytes(send_data, 3);
}
