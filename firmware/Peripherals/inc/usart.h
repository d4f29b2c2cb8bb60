// USART1 of the relay: set-up, the receive step run by the receive interrupt, and the send
// helpers. The frames the receive step files are shared with the main loop (relay.cpp).
#ifndef KQXX_PERIPHERALS_USART_H
#define KQXX_PERIPHERALS_USART_H

#include <stdint.h>

// Ready flags, one bit per relayed type (set by the receive interrupt, cleared by CHeck).
inline constexpr uint8_t kReadyAcc = 0x01;    // FT_ACC in data1_buf
inline constexpr uint8_t kReadyGyr = 0x02;    // FT_GYR in data2_buf
inline constexpr uint8_t kReadyEuler = 0x08;  // FT_EULER in data4_buf
inline constexpr uint8_t kReadyQuat = 0x10;   // FT_QUAT in data5_buf

// Type buffers: the data bytes and the sum byte of the latest frame of each type.
inline constexpr int kTripleBufSize = 7;  // 6 data bytes + sum
inline constexpr int kQuatBufSize = 9;    // 8 data bytes + sum
inline constexpr int kRebufSize = 13;     // a whole frame of up to 8 data bytes

extern volatile uint8_t stata_reg;
extern uint8_t data1_buf[kTripleBufSize];
extern uint8_t data2_buf[kTripleBufSize];
extern uint8_t data4_buf[kTripleBufSize];
extern uint8_t data5_buf[kQuatBufSize];

// The receive step for one received byte b, run from USART1_IRQHandler.
void USART_receive_step(uint8_t b);

void Usart_Int(uint32_t BaudRatePrescaler);
void NVIC_Configuration(void);
void USART_send_byte(uint8_t byte);
void USART_Send(uint8_t* Buffer, uint8_t Length);
void USART_Send_bytes(const uint8_t* Buffer, uint8_t Length);
void send_Instruction(void);

#endif  // KQXX_PERIPHERALS_USART_H
