/*
 * Lays out and verifies the byte formats of the wire protocol, keeping no state between calls. The
 * 0x5A builders pass their 16-bit fields through BuildUploadFrame16, which makes them big-endian,
 * to BuildUploadFrame, which adds heads, type, length and sum. Commands, KQ10 frames and PID write
 * frames have fixed sizes and are filled in place. The checkers compare the size before they index
 * a byte, so input of any length can be passed.
 */
#include "protocol/frames.h"

#include <cmath>

#include "protocol/hextext.h"
#include "protocol/modelprofile.h"

namespace kq {

namespace {

// Clamps before the cast, because converting a double outside the int16_t range is undefined. With
// scale 100, 1.23 gives 123, while 400 gives 40000 and is held at 32767.
int16_t ScaleToRaw(double value, double scale) {
  const double scaled = std::round(value * scale);
  // Negated because a comparison with NaN is false, so NaN leaves here and never reaches the cast.
  if (!(scaled > -32768.0)) return -32768;  // also NaN
  if (scaled > 32767.0) return 32767;
  return static_cast<int16_t>(scaled);
}

}  // namespace

int16_t AngleToRaw(double degrees) { return ScaleToRaw(degrees, 100.0); }
int16_t QuatToRaw(double component) { return ScaleToRaw(component, 10000.0); }

std::vector<uint8_t> BuildUploadFrame(uint8_t type, std::span<const uint8_t> data) {
  // The length travels in one byte, so 256 would be sent as 0; the empty vector is the caller's
  // only sign of refusal.
  if (data.size() > 255) return {};
  std::vector<uint8_t> frame;
  frame.reserve(data.size() + 5);
  frame.push_back(wire::kHead);
  frame.push_back(wire::kHead);
  frame.push_back(type);
  frame.push_back(static_cast<uint8_t>(data.size()));
  frame.insert(frame.end(), data.begin(), data.end());
  // Must come last, as it sums everything pushed so far, heads included: type 01 with data 03 04
  // gives 5A 5A 01 02 03 04 BE.
  frame.push_back(wire::Sum8(frame.data(), static_cast<int>(frame.size())));
  return frame;
}

std::vector<uint8_t> BuildUploadFrame16(uint8_t type, std::span<const uint16_t> fields) {
  // 127 fields take 254 bytes, the most whole fields that a one-byte length can count.
  if (fields.size() > 127) return {};
  std::vector<uint8_t> data(fields.size() * 2);
  for (std::size_t i = 0; i < fields.size(); ++i) WriteBig16(&data[2 * i], fields[i]);
  return BuildUploadFrame(type, data);
}

std::vector<uint8_t> BuildEulerFrame(int16_t rollRaw, int16_t pitchRaw, int16_t yawRaw) {
  // The casts keep the two's complement bits, so -1 travels as FF FF.
  const uint16_t f[3] = {static_cast<uint16_t>(rollRaw), static_cast<uint16_t>(pitchRaw),
                         static_cast<uint16_t>(yawRaw)};
  return BuildUploadFrame16(wire::FT_EULER, f);
}

std::vector<uint8_t> BuildTripleFrame(uint8_t type, int16_t x, int16_t y, int16_t z) {
  const uint16_t f[3] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                         static_cast<uint16_t>(z)};
  return BuildUploadFrame16(type, f);
}

std::vector<uint8_t> BuildQuatFrame(int16_t q0, int16_t q1, int16_t q2, int16_t q3) {
  const uint16_t f[4] = {static_cast<uint16_t>(q0), static_cast<uint16_t>(q1),
                         static_cast<uint16_t>(q2), static_cast<uint16_t>(q3)};
  return BuildUploadFrame16(wire::FT_QUAT, f);
}

std::vector<uint8_t> BuildStatusFrame(std::span<const uint16_t> values) {
  return BuildUploadFrame16(wire::FT_STATUS, values);
}

std::vector<uint8_t> BuildRangeFrame(std::span<const uint16_t> values) {
  return BuildUploadFrame16(wire::FT_RANGE, values);
}

std::vector<uint8_t> BuildPidFrame(const PidGains& gains) {
  return BuildUploadFrame16(wire::FT_PID, gains);
}

FrameCheck CheckUploadFrame(std::span<const uint8_t> frame, UploadFrameView* view) {
  // Five bytes is a frame without data, and having them makes the length byte at index 3 readable.
  if (frame.size() < 5) return FrameCheck::kTooShort;
  if (frame[0] != wire::kHead || frame[1] != wire::kHead) return FrameCheck::kBadHead;
  const std::size_t n = frame[3];
  // Extra bytes are refused just like missing ones, which makes n + 4 the index of the last byte.
  if (frame.size() != n + 5) return FrameCheck::kLengthMismatch;
  if (wire::Sum8(frame.data(), static_cast<int>(n + 4)) != frame[n + 4]) {
    return FrameCheck::kBadSum;
  }
  // A failed check leaves *view untouched. On success its data points into frame, so it is valid
  // only as long as the caller keeps those bytes.
  if (view != nullptr) {
    view->type = frame[2];
    view->data = frame.subspan(4, n);
  }
  return FrameCheck::kOk;
}

int RequiredDataLength(uint8_t type, const ModelProfile& model) {
  switch (type) {
    case wire::FT_EULER:
    case wire::FT_ACC:
    case wire::FT_GYR:
    case wire::FT_MAG:
      return 6;
    case wire::FT_QUAT:
      return 8;
    case wire::FT_STATUS:
      // Depends on the model: four values need 8 data bytes, two need 4.
      return static_cast<int>(2 * model.statusValueCount);
    case wire::FT_RANGE:
      return static_cast<int>(2 * model.rangeValueCount);
    case wire::FT_PID:
      return 2 * wire::kPidGainCount;
    default:
      return 0;
  }
}

// The wire order is yaw, roll, pitch, unlike the roll, pitch, yaw of BuildEulerFrame.
Kq10Frame BuildKq10Frame(int16_t yawRaw, int16_t rollRaw, int16_t pitchRaw) {
  Kq10Frame f{};
  f[0] = wire::kKq10Head;
  WriteBig16(&f[1], static_cast<uint16_t>(yawRaw));
  WriteBig16(&f[3], static_cast<uint16_t>(rollRaw));
  WriteBig16(&f[5], static_cast<uint16_t>(pitchRaw));
  f[7] = wire::kKq10Tail;
  return f;
}

bool CheckKq10Frame(std::span<const uint8_t> frame) {
  return frame.size() == wire::kKq10FrameSize && frame[0] == wire::kKq10Head &&
         frame[7] == wire::kKq10Tail;
}

std::array<uint8_t, 3> BuildCommand(uint8_t code) {
  return {wire::kCommandHead, code, wire::CommandSum(code)};
}

std::array<uint8_t, 2> BuildKq10Command(uint8_t code) { return {wire::kCommandHead, code}; }

bool CheckCommand(std::span<const uint8_t> bytes) {
  return bytes.size() == 3 && bytes[0] == wire::kCommandHead &&
         bytes[2] == wire::CommandSum(bytes[1]);
}

PidWriteFrame BuildPidWriteFrame(const PidGains& gains) {
  PidWriteFrame f{};
  f[0] = wire::kCommandHead;
  f[1] = wire::kCommandHead;
  f[2] = wire::kPidWriteFunction;
  f[3] = wire::kPidWriteLength;
  for (std::size_t i = 0; i < gains.size(); ++i) WriteBig16(&f[4 + 2 * i], gains[i]);
  // The nine gains fill bytes 4 to 21, so the sum can be taken only after the loop and goes to
  // byte 22.
  f[22] = wire::Sum8(f.data(), 22);
  return f;
}

std::string PidWriteHexText(const PidGains& gains) {
  std::string text = "A5A50112";
  unsigned sum = wire::kPidWriteFixedSum;
  for (const uint16_t g : gains) {
    AppendHexWord(text, g);
    // Adds the gain's two bytes, not its 16-bit value: 0x1234 adds 0x12 + 0x34 = 0x46. This keeps
    // the text's sum equal to the one BuildPidWriteFrame takes over its bytes.
    sum += (g >> 8u) + (g & 0xFFu);
  }
  AppendHexByte(text, static_cast<uint8_t>(sum & 0xFFu));
  return text;
}

std::optional<PidGains> ParsePidWriteFrame(std::span<const uint8_t> frame) {
  if (frame.size() != wire::kPidWriteFrameSize) return std::nullopt;
  if (frame[0] != wire::kCommandHead || frame[1] != wire::kCommandHead ||
      frame[2] != wire::kPidWriteFunction || frame[3] != wire::kPidWriteLength) {
    return std::nullopt;
  }
  if (wire::Sum8(frame.data(), 22) != frame[22]) return std::nullopt;
  PidGains gains{};
  for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = ReadUnsigned16(&frame[4 + 2 * i]);
  return gains;
}

}  // namespace kq
