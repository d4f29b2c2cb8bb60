// The relay: the frame check, the re-framing and one pass of the main loop, plus the
// bring-up sequence that `main` runs before the loop.
#ifndef KQXX_USER_RELAY_H
#define KQXX_USER_RELAY_H

#include <stdint.h>

inline constexpr int kDataBufSize = 9;  // data and sum of the largest relayed frame
inline constexpr int kTxDataSize = 30;

// The main loop's buffers (zeroed by relay_start).
extern uint8_t data_buf[kDataBufSize];
extern int16_t Acc[3];
extern int16_t Gyr[3];
extern int16_t rpy[3];
extern int16_t Q[4];

// Takes the ready frame of highest priority into `data` (9 bytes) and checks its sum.
// Returns its type (FT_ACC, FT_GYR, FT_EULER, FT_QUAT) when the sum matches, else 0.
uint8_t CHeck(uint8_t* data);

// Builds and sends a 0x5A frame of type `send` carrying `length` 16-bit values.
void send_out(const int16_t* data, uint8_t length, uint8_t send);

// `main` up to the loop: zero the loop's buffers, bring the board up, send A5 45 EA,
// LED high.
void relay_start(void);

// One pass of the relay loop.
void relay_pass(void);

#endif  // KQXX_USER_RELAY_H
