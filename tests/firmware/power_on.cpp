// Zeroes the firmware's static data, as the chip's start-up code does before main. Kept in
// a file of its own: the receive step's state (`rebuf`, `i`) is declared only here.
#include <stdint.h>

#include "delay.h"
#include "relay.h"
#include "relay_fixture.h"
#include "sim/sim.h"
#include "usart.h"

// At global scope, so that the block-scope declarations name the firmware's globals.
static void ZeroReceiveStep() {
  extern uint8_t rebuf[kRebufSize];  // Peripherals/src/usart.cpp
  extern uint8_t i;
  for (uint8_t& b : rebuf) b = 0;
  i = 0;
}

namespace kqfw {

void PowerOn() {
  kit::sim::Reset();
  ZeroReceiveStep();
  stata_reg = 0;
  for (uint8_t& b : data1_buf) b = 0;
  for (uint8_t& b : data2_buf) b = 0;
  for (uint8_t& b : data4_buf) b = 0;
  for (uint8_t& b : data5_buf) b = 0;
  for (uint8_t& b : data_buf) b = 0xEE;  // relay_start must zero the loop's buffers itself
  for (int16_t& v : Acc) v = -1;
  for (int16_t& v : Gyr) v = -1;
  for (int16_t& v : rpy) v = -1;
  for (int16_t& v : Q) v = -1;
  Times_us = 0;
  Times_ms = 0;
}

}  // namespace kqfw
