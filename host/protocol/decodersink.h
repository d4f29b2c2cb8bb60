// What the stream decoder reports, as one interface. The window registers its sinks
// (readouts, 3D view, log, PID grid) with a SinkFanOut, which hands each call on to them;
// each call is named after the operation it stands for; tests record the calls.
//
// Order. The decoder calls the sink in this order:
//   for each received byte b, in order:
//     its hex text (OnHexBytes / OnHexByte) before anything b completes, then, when b
//     completes an accepted frame, that frame's calls:
//       KQ10 frame ......... OnLineEnd, OnAngleStats, OnEuler, OnAttitude(kKq10)
//       FT_EULER ........... OnLineEnd, OnAngleStats, OnEuler, OnAttitude(kUpload)
//       FT_ACC/GYR/MAG ..... OnLineEnd, OnTriple(kGroupAcc / kGroupGyr / kGroupMag)
//       FT_QUAT ............ OnLineEnd, OnQuaternion
//       FT_STATUS .......... OnStatus (2 values, 4 for KQ630); no line end
//       FT_RANGE ........... OnRanges (2 values, 3 for KQ630); no line end
//       FT_PID ............. OnLineEnd, OnPid
//   then, once per DecodeIncoming call: OnBlockEnd, then OnRxTotal.
// LiveData already holds a frame's values when its first call is made. Dropped frames
// (wrong sum, KQ10 tail not 0x55, unknown type, data length shorter than the fields read)
// give no call at all beyond their hex text.
//
// Hex text comes in runs: the decoder passes consecutive bytes to OnHexBytes, whose default
// forwards each byte to OnHexByte; a sink may override OnHexBytes to append a run at once.
// Either way every byte is reported exactly once, in order, before any other call that
// follows it.
//
// Calls are made on the decoder's thread, inside DecodeIncoming. A sink should not throw;
// if one does, the exception leaves DecodeIncoming, the decoder's state stays consistent
// and the rest of the block is not decoded (a failed log row ends the block's decoding).
// A sink must not call DecodeIncoming of the same decoder.
#ifndef KQ_PROTOCOL_DECODERSINK_H
#define KQ_PROTOCOL_DECODERSINK_H

#include <cstdint>
#include <span>

#include "protocol/frames.h"
#include "protocol/livedata.h"

namespace kq {

// Which assignment of angles to the 3D nodes ApplyAttitude uses.
enum class AttitudeMapping : uint8_t {
  kKq10,    // a KQ10 frame
  kUpload,  // an FT_EULER frame of the 0x5A protocol ("0x5A mapping")
};

class DecoderSink {
 public:
  virtual ~DecoderSink() = default;

  // HexLogByte: one received byte, in arrival order.
  virtual void OnHexByte(uint8_t b) = 0;
  // A run of received bytes; the default calls OnHexByte for each.
  virtual void OnHexBytes(std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) OnHexByte(b);
  }
  // HexLogLineEnd: after the hex text of an accepted frame's last byte.
  virtual void OnLineEnd() = 0;
  // UpdateAngleStats: an Euler frame's angles are in live.roll/pitch/yaw.
  virtual void OnAngleStats(const LiveData& live) = 0;
  // ShowEuler: Edit1..Edit3 from live.roll, live.pitch, live.yaw.
  virtual void OnEuler(const LiveData& live) = 0;
  // ApplyAttitude with the frame's mapping.
  virtual void OnAttitude(const LiveData& live, AttitudeMapping mapping) = 0;
  // ShowTriple: group kGroupAcc shows live.acc, kGroupGyr live.gyr, kGroupMag live.mag.
  virtual void OnTriple(ChartGroup group, const LiveData& live) = 0;
  // ShowQuaternion: Edit15..Edit18 from live.quat.
  virtual void OnQuaternion(const LiveData& live) = 0;
  // ShowStatus: two values (KQ620 and any non-KQ630 model) or four (KQ630):
  // acc, gyr, mag calibration accuracy, output rate.
  virtual void OnStatus(std::span<const uint16_t> values) = 0;
  // ShowRanges: two values (acc g, gyr dps) or three (KQ630: and mag uT).
  virtual void OnRanges(std::span<const uint16_t> values) = 0;
  // ShowPidGains: the nine gains of an FT_PID frame, R_P first.
  virtual void OnPid(const PidGains& gains) = 0;
  // End of the block's bytes: the place of WriteLogRow; a sink writes the log row here when
  // logging is on. Called once per DecodeIncoming call.
  virtual void OnBlockEnd() = 0;
  // ShowRxTotal: the received-byte total after its wrap to 0. Called last.
  virtual void OnRxTotal(int32_t rxByteTotal) = 0;
};

// A sink that ignores everything; derive from it to handle only some calls. It keeps the
// default OnHexBytes, so a derived sink that overrides only OnHexByte still sees every byte.
class NullSink : public DecoderSink {
 public:
  void OnHexByte(uint8_t) override {}
  void OnLineEnd() override {}
  void OnAngleStats(const LiveData&) override {}
  void OnEuler(const LiveData&) override {}
  void OnAttitude(const LiveData&, AttitudeMapping) override {}
  void OnTriple(ChartGroup, const LiveData&) override {}
  void OnQuaternion(const LiveData&) override {}
  void OnStatus(std::span<const uint16_t>) override {}
  void OnRanges(std::span<const uint16_t>) override {}
  void OnPid(const PidGains&) override {}
  void OnBlockEnd() override {}
  void OnRxTotal(int32_t) override {}
};

}  // namespace kq

#endif  // KQ_PROTOCOL_DECODERSINK_H
