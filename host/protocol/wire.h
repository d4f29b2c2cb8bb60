// Byte values of the module's serial protocol. Shared by the desktop program,
// the simulator and the relay firmware, so it stays freestanding: no library
// header beyond <stdint.h>, no exceptions, nothing allocated.
#ifndef KQ_PROTOCOL_WIRE_H
#define KQ_PROTOCOL_WIRE_H

#include <stdint.h>

namespace kq::wire {

// Upload frame of the 620/630 modules: 5A 5A type len data... sum.
inline constexpr uint8_t kHead = 0x5A;
inline constexpr int kHeaderSize = 4;  // two heads, type, length

// Frame type codes (function byte).
inline constexpr uint8_t FT_EULER = 0x45;
inline constexpr uint8_t FT_ACC = 0x15;
inline constexpr uint8_t FT_GYR = 0x25;
inline constexpr uint8_t FT_MAG = 0x35;
inline constexpr uint8_t FT_QUAT = 0x65;
inline constexpr uint8_t FT_STATUS = 0x75;
inline constexpr uint8_t FT_RANGE = 0x85;
inline constexpr uint8_t FT_PID = 0x01;

// KQ10 output frame: AA yaw(2) roll(2) pitch(2) 55, no sum.
inline constexpr uint8_t kKq10Head = 0xAA;
inline constexpr uint8_t kKq10Tail = 0x55;
inline constexpr int kKq10FrameSize = 8;

// Host commands.
inline constexpr uint8_t kCommandHead = 0xA5;
inline constexpr uint8_t CMD_AUTO_EULER = 0x45;   // A5 45 EA, also sent by the relay at start
inline constexpr uint8_t kPidRequestCode = 0x02;  // A5 02
inline constexpr uint8_t kPidWriteLength = 18;    // nine 16-bit gains
inline constexpr int kPidGainCount = 9;
inline constexpr int kPidWriteFrameSize = 23;

// Largest 0x5A upload frame: header, N = 255 data bytes, sum.
inline constexpr int kMaxUploadFrameSize = kHeaderSize + 255 + 1;
// Fixed bytes of the PID write frame: A5 A5 01 12; they sum to 0x5D.
inline constexpr uint8_t kPidWriteFunction = FT_PID;
inline constexpr uint8_t kPidWriteFixedSum = 0x5D;

// Codes of the three-byte commands of KQ620/KQ630 (A5, code, sum).
inline constexpr uint8_t CMD_AUTO_ACC = 0x15;
inline constexpr uint8_t CMD_AUTO_GYR = 0x25;
inline constexpr uint8_t CMD_AUTO_MAG = 0x35;  // KQ630
inline constexpr uint8_t CMD_AUTO_QUAT = 0x65;
inline constexpr uint8_t CMD_QUERY_EULER = 0x95;
inline constexpr uint8_t CMD_QUERY_QUAT = 0xB5;
inline constexpr uint8_t CMD_QUERY_ACC = 0xC5;
inline constexpr uint8_t CMD_QUERY_GYR = 0xD5;
inline constexpr uint8_t CMD_QUERY_MAG = 0xE5;  // KQ630
inline constexpr uint8_t CMD_RATE_50HZ = 0xA4;
inline constexpr uint8_t CMD_RATE_100HZ = 0xA5;
inline constexpr uint8_t CMD_RATE_200HZ = 0xA6;
inline constexpr uint8_t CMD_FACTORY_RESET = 0x59;
inline constexpr uint8_t CMD_CALIBRATE_ACC_GYR = 0x57;
inline constexpr uint8_t CMD_CALIBRATE_MAG = 0x58;  // KQ630; on KQ620 the same code zeroes the yaw
inline constexpr uint8_t CMD_YAW_ZERO_620 = 0x58;
inline constexpr uint8_t CMD_READ_RANGES = 0x85;  // answered with FT_RANGE
inline constexpr uint8_t CMD_STATUS_OR_STOP =
    0x75;  // KQ630: answered with FT_STATUS; KQ620: stop output
// Offered and sent, with no documented meaning (KQ620 preset list).
inline constexpr uint8_t CMD_UNDOCUMENTED_AA = 0xAA;
inline constexpr uint8_t CMD_UNDOCUMENTED_CC = 0xCC;
inline constexpr uint8_t CMD_UNDOCUMENTED_AF = 0xAF;
inline constexpr uint8_t CMD_UNDOCUMENTED_AE = 0xAE;

// Codes of the two-byte commands of KQ10 (A5, code; no sum).
inline constexpr uint8_t CMD10_QUERY_EULER = 0x51;
inline constexpr uint8_t CMD10_AUTO_EULER = 0x52;
inline constexpr uint8_t CMD10_CALIBRATE = 0x54;
inline constexpr uint8_t CMD10_YAW_ZERO = 0x55;

// Low 8 bits of the sum of bytes [0, n).
constexpr uint8_t Sum8(const uint8_t* bytes, int n) {
  unsigned s = 0;
  for (int i = 0; i < n; ++i) s += bytes[i];
  return static_cast<uint8_t>(s & 0xFFu);
}

// Three-byte command: A5, code, (A5 + code) mod 256.
constexpr uint8_t CommandSum(uint8_t code) {
  return static_cast<uint8_t>((kCommandHead + code) & 0xFFu);
}

}  // namespace kq::wire

#endif  // KQ_PROTOCOL_WIRE_H
