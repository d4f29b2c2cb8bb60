// FrameAssembly: the state of frame assembly, kept between DecodeIncoming calls and shared
// by the KQ10 and the 0x5A assembler.
#ifndef KQ_PROTOCOL_FRAMEASSEMBLY_H
#define KQ_PROTOCOL_FRAMEASSEMBLY_H

#include <array>
#include <cstdint>

namespace kq {

struct FrameAssembly {
  static constexpr int32_t kBufSize = 5120;

  // The frame being assembled, byte k of the frame at index k. Zero at start-up; the
  // decoder never clears it (short frames are dropped, so fields are read only from a
  // frame's own bytes; see streamdecoder.h). A 0x5A frame that lies whole in one block is
  // read where it lies and not copied here.
  std::array<uint8_t, kBufSize> buf{};
  int32_t pos = 0;          // index of the next byte; 0 = waiting for a head byte
  bool headerSeen = false;  // 0x5A assembler: both 0x5A heads taken
  bool lengthSeen = false;  // 0x5A assembler: the length byte taken
  int32_t dataLen = 0;      // 0x5A assembler: data length N of the frame

  // Back to "waiting for a head byte"; buf keeps its bytes.
  void ResetPosition() {
    pos = 0;
    headerSeen = false;
    lengthSeen = false;
  }
  // The start-up state (FormCreate clears buf).
  void Clear() {
    buf.fill(0);
    ResetPosition();
    dataLen = 0;
  }
};

}  // namespace kq

#endif  // KQ_PROTOCOL_FRAMEASSEMBLY_H
