// The relay loop.
//
// CHeck picks the ready type, clears its flag bit and copies its buffer with the USART1
// receive interrupt masked at the NVIC, so the interrupt can neither set a bit that the
// clear then loses nor write into the buffer half-way through the copy. A byte that arrives
// meanwhile waits in the receive register and is taken on the unmask, a few instructions
// later.
#include "relay.h"

#include "LED.h"
#include "delay.h"
#include "kit.h"
#include "protocol/wire.h"
#include "usart.h"

namespace wire = kq::wire;

uint8_t data_buf[kDataBufSize];
int16_t Acc[3];
int16_t Gyr[3];
int16_t rpy[3];
int16_t Q[4];

namespace {

uint8_t TX_DATA[kTxDataSize];

constexpr uint8_t kHeadSum = static_cast<uint8_t>(wire::kHead + wire::kHead);  // 0xB4

struct Relayed {
  uint8_t ready;       // flag bit in stata_reg
  uint8_t type;        // function byte
  uint8_t length;      // data length L that CHeck sums
  const uint8_t* buf;  // type buffer
};

// Priority order of CHeck.
const Relayed kRelayed[] = {
    {kReadyAcc, wire::FT_ACC, 6, data1_buf},
    {kReadyGyr, wire::FT_GYR, 6, data2_buf},
    {kReadyEuler, wire::FT_EULER, 6, data4_buf},
    {kReadyQuat, wire::FT_QUAT, 8, data5_buf},
};

constexpr uint8_t SumStart(uint8_t type, uint8_t length) {
  return static_cast<uint8_t>(kHeadSum + type + length);
}
static_assert(SumStart(wire::FT_ACC, 6) == 0xCF);
static_assert(SumStart(wire::FT_GYR, 6) == 0xDF);
static_assert(SumStart(wire::FT_EULER, 6) == 0xFF);
static_assert(SumStart(wire::FT_QUAT, 8) == 0x21);

// The signed 16-bit value of byte pair k of data_buf (high byte first).
int16_t Pair(int k) {
  return static_cast<int16_t>(static_cast<uint16_t>((data_buf[2 * k] << 8) | data_buf[2 * k + 1]));
}

void ToValues(int16_t* values, int count) {
  for (int k = 0; k < count; ++k) values[k] = Pair(k);
}

}  // namespace

uint8_t CHeck(uint8_t* data) {
  if (stata_reg == 0) return 0;
  GPIO_ResetBits(GPIOB, GPIO_Pin_9);

  NVIC_DisableIRQ(USART1_IRQn);
  const uint8_t ready = stata_reg;
  const Relayed* r = nullptr;
  for (const Relayed& t : kRelayed) {
    if (ready & t.ready) {
      r = &t;
      break;
    }
  }
  if (r == nullptr) {  // no relayed bit: cannot happen, as only those are ever set
    stata_reg = 0;
    NVIC_EnableIRQ(USART1_IRQn);
    return 0;
  }
  stata_reg = static_cast<uint8_t>(ready & ~r->ready);
  for (int k = 0; k <= r->length; ++k) data[k] = r->buf[k];
  NVIC_EnableIRQ(USART1_IRQn);

  uint8_t sum = SumStart(r->type, r->length);
  for (int k = 0; k < r->length; ++k) sum = static_cast<uint8_t>(sum + data[k]);
  return data[r->length] == sum ? r->type : 0;
}

void send_out(const int16_t* data, uint8_t length, uint8_t send) {
  const int count = 2 * length + 5;
  if (count > kTxDataSize) return;  // never with the relayed types (at most 13 bytes)
  for (int k = 0; k < count; ++k) TX_DATA[k] = 0;
  TX_DATA[0] = wire::kHead;
  TX_DATA[1] = wire::kHead;
  TX_DATA[2] = send;
  TX_DATA[3] = static_cast<uint8_t>(2 * length);
  for (int k = 0; k < length; ++k) {
    const auto v = static_cast<uint16_t>(data[k]);
    TX_DATA[4 + 2 * k] = static_cast<uint8_t>(v >> 8);
    TX_DATA[5 + 2 * k] = static_cast<uint8_t>(v & 0xFFu);
  }
  USART_Send(TX_DATA, static_cast<uint8_t>(count));
}

void relay_start(void) {
  for (uint8_t& b : data_buf) b = 0;
  for (int k = 0; k < 3; ++k) Acc[k] = Gyr[k] = rpy[k] = 0;
  for (int16_t& q : Q) q = 0;

  delay_init(72);
  LED_Int(GPIOB, GPIO_Pin_9, RCC_APB2Periph_GPIOB);
  Usart_Int(9600);
  NVIC_Configuration();
  send_Instruction();
  GPIO_SetBits(GPIOB, GPIO_Pin_9);
}

void relay_pass(void) {
  GPIO_SetBits(GPIOB, GPIO_Pin_9);
  switch (CHeck(data_buf)) {
    case wire::FT_ACC:
      ToValues(Acc, 3);
      send_out(Acc, 3, wire::FT_ACC);
      break;
    case wire::FT_GYR:
      ToValues(Gyr, 3);
      send_out(Gyr, 3, wire::FT_GYR);
      break;
    case wire::FT_EULER: {
      const int16_t ROLL = Pair(0);
      const int16_t PITCH = Pair(1);
      const int16_t YAW = Pair(2);
      rpy[0] = ROLL;
      rpy[1] = PITCH;
      rpy[2] = YAW;
      send_out(rpy, 3, wire::FT_EULER);
      break;
    }
    case wire::FT_QUAT:
      ToValues(Q, 4);
      send_out(Q, 4, wire::FT_QUAT);
      break;
    default:
      break;
  }
}
