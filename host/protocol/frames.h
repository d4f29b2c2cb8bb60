// Builders and checkers of every byte format of the module wire protocol:
// the module's 0x5A upload frames and the KQ10 frame, the host's commands, the PID read
// request and the PID write frame. Byte values live in wire.h.
#ifndef KQ_PROTOCOL_FRAMES_H
#define KQ_PROTOCOL_FRAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace kq {

struct ModelProfile;

// The nine PID gains in wire order: R_P, R_I, R_D, P_P, P_I, P_D, Y_P, Y_I, Y_D.
using PidGains = std::array<uint16_t, wire::kPidGainCount>;

// ---- Field encoding (big-endian 16-bit, two's complement for signed fields) ----

constexpr int16_t ReadSigned16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}
constexpr uint16_t ReadUnsigned16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
constexpr void WriteBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFFu);
}

// Scalings: angles travel as degrees x 100, quaternion components as value x 10000.
// The ToRaw functions round to nearest and saturate at -32768 / 32767.
int16_t AngleToRaw(double degrees);
int16_t QuatToRaw(double component);
// raw / 100 and raw / 10000 as 32-bit floats. (In float arithmetic: for every 16-bit raw value
// this equals the division in double rounded to float; a test checks all of them.)
constexpr float AngleFromRaw(int16_t raw) { return static_cast<float>(raw) / 100.0f; }
constexpr float QuatFromRaw(int16_t raw) { return static_cast<float>(raw) / 10000.0f; }

// wire::Sum8 of [bytes, bytes + n), eight bytes at a step: the decoder checks every frame.
inline uint8_t Sum8Wide(const uint8_t* bytes, std::size_t n) {
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  // Four 16-bit sums of at most 2 * 255 a step, folded while all four together fit 16 bits.
  constexpr std::size_t kStepsPerFold = 32;
  unsigned sum = 0;
  std::size_t i = 0;
  while (i + 8 <= n) {
    uint64_t lanes = 0;
    for (std::size_t step = 0; step < kStepsPerFold && i + 8 <= n; ++step, i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    }
    sum += static_cast<unsigned>((lanes * 0x0001000100010001ull) >> 48);
  }
  for (; i < n; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum & 0xFFu);
}

// ---- Module upload frames of KQ620 / KQ630: 5A 5A type N data[N] sum ----

// The frame for type and data, or an empty vector when data has more than 255 bytes.
std::vector<uint8_t> BuildUploadFrame(uint8_t type, std::span<const uint8_t> data);
// The same with the data given as 16-bit fields (at most 127).
std::vector<uint8_t> BuildUploadFrame16(uint8_t type, std::span<const uint16_t> fields);

std::vector<uint8_t> BuildEulerFrame(int16_t rollRaw, int16_t pitchRaw, int16_t yawRaw);
std::vector<uint8_t> BuildTripleFrame(uint8_t type, int16_t x, int16_t y, int16_t z);
inline std::vector<uint8_t> BuildAccFrame(int16_t x, int16_t y, int16_t z) {
  return BuildTripleFrame(wire::FT_ACC, x, y, z);
}
inline std::vector<uint8_t> BuildGyrFrame(int16_t x, int16_t y, int16_t z) {
  return BuildTripleFrame(wire::FT_GYR, x, y, z);
}
inline std::vector<uint8_t> BuildMagFrame(int16_t x, int16_t y, int16_t z) {
  return BuildTripleFrame(wire::FT_MAG, x, y, z);
}
std::vector<uint8_t> BuildQuatFrame(int16_t q0, int16_t q1, int16_t q2, int16_t q3);
// FT_STATUS: accuracies of acc, gyr, mag, then the output rate (send as many as the module does).
std::vector<uint8_t> BuildStatusFrame(std::span<const uint16_t> values);
// FT_RANGE: full-scale ranges of acc (g), gyr (dps), mag (uT).
std::vector<uint8_t> BuildRangeFrame(std::span<const uint16_t> values);
// FT_PID: the module's answer to the PID read request.
std::vector<uint8_t> BuildPidFrame(const PidGains& gains);

enum class FrameCheck : uint8_t {
  kOk,
  kTooShort,        // fewer than 5 bytes
  kBadHead,         // bytes 0 and 1 are not 5A 5A
  kLengthMismatch,  // size is not N + 5
  kBadSum,
};

struct UploadFrameView {
  uint8_t type = 0;
  std::span<const uint8_t> data;  // the N data bytes, inside the checked frame
};

// Checks one complete 0x5A frame (exactly N + 5 bytes); fills *view when it is kOk.
FrameCheck CheckUploadFrame(std::span<const uint8_t> frame, UploadFrameView* view = nullptr);

// Smallest data length N from which the host reads every field it uses of a frame of this
// type for this model (the decoder drops shorter frames): FT_EULER/ACC/GYR/MAG 6, FT_QUAT 8,
// FT_STATUS and FT_RANGE two bytes per value the model shows, FT_PID 18; 0 for a type the
// host ignores.
int RequiredDataLength(uint8_t type, const ModelProfile& model);

// ---- KQ10 frame: AA yaw(2) roll(2) pitch(2) 55, no sum ----

using Kq10Frame = std::array<uint8_t, wire::kKq10FrameSize>;
Kq10Frame BuildKq10Frame(int16_t yawRaw, int16_t rollRaw, int16_t pitchRaw);
// True when frame is 8 bytes starting with AA and ending with 55.
bool CheckKq10Frame(std::span<const uint8_t> frame);

// ---- Host commands ----

// KQ620 / KQ630: A5, code, (A5 + code) mod 256.
std::array<uint8_t, 3> BuildCommand(uint8_t code);
// KQ10: A5, code, no sum.
std::array<uint8_t, 2> BuildKq10Command(uint8_t code);
// PID read request of every model: A5 02, no sum.
inline constexpr std::array<uint8_t, 2> kPidReadRequest = {wire::kCommandHead,
                                                           wire::kPidRequestCode};
// True when bytes is a three-byte command with a correct sum.
bool CheckCommand(std::span<const uint8_t> bytes);

// PID write frame: A5 A5 01 12, the nine gains big-endian, sum of bytes 0..21.
using PidWriteFrame = std::array<uint8_t, wire::kPidWriteFrameSize>;
PidWriteFrame BuildPidWriteFrame(const PidGains& gains);
// The hex text the PID write button sends: "A5A50112", four upper-case digits per gain, two
// for the sum; 46 digits, no spaces.
std::string PidWriteHexText(const PidGains& gains);
// The gains of a well-formed PID write frame (23 bytes, fixed bytes and sum right), or none.
std::optional<PidGains> ParsePidWriteFrame(std::span<const uint8_t> frame);

}  // namespace kq

#endif  // KQ_PROTOCOL_FRAMES_H
