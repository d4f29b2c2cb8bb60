// What the stream decoder reports, as one interface. The window registers its sinks
// (readouts, 3D view, log, PID grid) with a SinkFanOut, which hands each call on to them;
// each call is named after the operation it stands for; tests record the calls.
//
// Order. The decoder reports as if it called the sink in this order:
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
// The LiveData a call is given holds the values of every frame up to and including its own.
// Dropped frames (wrong sum, KQ10 tail not 0x55, unknown type, data length shorter than the
// fields read) give no call at all beyond their hex text.
//
// Runs. What a block holds up to OnBlockEnd comes to the sink as runs of frames (OnFrames):
// the run's bytes and the frames they complete, in order. The default OnFrames makes the
// calls above for the run, so a sink may take either the run or the single calls. A stream
// of thousands of frames a second wants the run: a sink that keeps only the latest value or
// the newest lines looks at the run's last frames instead of at each. A run ends at a
// dropped frame (so the decoder's drop counters, read from a call, are those of its frame),
// and at the end of the block.
//
// Hex text comes in runs: the decoder passes consecutive bytes to OnHexBytes, whose default
// forwards each byte to OnHexByte; a sink may override OnHexBytes to append a run at once.
// Either way every byte is reported exactly once, in order, before any other call that
// follows it.
//
// Calls are made on the decoder's thread, inside DecodeIncoming. A sink should not throw;
// if one does, the exception leaves DecodeIncoming, the decoder's state stays consistent
// and the calls not yet made for the block are not made (a failed log row ends the block's
// reporting; the block may have been decoded further than reported).
// A sink must not call DecodeIncoming of the same decoder.
#ifndef KQ_PROTOCOL_DECODERSINK_H
#define KQ_PROTOCOL_DECODERSINK_H

#include <array>
#include <cstddef>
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

// One accepted frame as the decoder read it: its kind, its 16-bit fields in wire order
// (the angles of both Euler kinds as roll, pitch, yaw) and where its bytes end in the run.
struct FrameReport {
  enum Kind : uint8_t { kKq10Euler, kEuler, kAcc, kGyr, kMag, kQuat, kStatus, kRanges, kPid };
  static constexpr uint32_t Bit(Kind k) { return 1u << k; }
  static constexpr uint32_t kEulerKinds = (1u << kKq10Euler) | (1u << kEuler);

  uint32_t end = 0;  // offset in the run's bytes just past the frame's last byte
  Kind kind = kEuler;
  uint8_t count = 0;  // fields used
  std::array<uint16_t, wire::kPidGainCount> fields{};

  bool Is(uint32_t kindBits) const { return (Bit(kind) & kindBits) != 0; }
  // Whether the frame's hex text ends its line (all but status and ranges).
  bool EndsLine() const { return kind != kStatus && kind != kRanges; }
  // The chart group of a sensor triple; kGroupNone for other kinds.
  ChartGroup Group() const {
    return kind == kAcc   ? kGroupAcc
           : kind == kGyr ? kGroupGyr
           : kind == kMag ? kGroupMag
                          : kGroupNone;
  }
  float Angle(std::size_t i) const { return AngleFromRaw(static_cast<int16_t>(fields[i])); }
};

// Writes the frame's values into live, as the decoder does.
inline void ApplyFrame(const FrameReport& f, LiveData& live) {
  const auto raw = [&](std::size_t i) { return static_cast<int16_t>(f.fields[i]); };
  switch (f.kind) {
    case FrameReport::kKq10Euler:
    case FrameReport::kEuler:
      live.roll = AngleFromRaw(raw(0));
      live.pitch = AngleFromRaw(raw(1));
      live.yaw = AngleFromRaw(raw(2));
      break;
    case FrameReport::kAcc:
    case FrameReport::kGyr:
    case FrameReport::kMag: {
      int16_t* xyz = f.kind == FrameReport::kAcc   ? live.acc
                     : f.kind == FrameReport::kGyr ? live.gyr
                                                   : live.mag;
      for (std::size_t i = 0; i < 3; ++i) xyz[i] = raw(i);
      break;
    }
    case FrameReport::kQuat:
      for (std::size_t i = 0; i < 4; ++i) live.quat[i] = QuatFromRaw(raw(i));
      break;
    case FrameReport::kStatus:
    case FrameReport::kRanges:
    case FrameReport::kPid:
      break;
  }
}

// A run of received bytes and the accepted frames they complete.
struct FrameRun {
  // The hex text of the run: empty when handed to a sink that does not take hex text.
  std::span<const uint8_t> bytes;
  std::span<const FrameReport> frames;  // in order; their `end`s rise
  // Where lines of hex text end: the `end` of each frame that ends its line, rising.
  std::span<const uint32_t> lineEnds;
  uint32_t kinds = 0;                // FrameReport::Bit of each kind among the frames
  const LiveData* before = nullptr;  // the values before the first frame
  const LiveData* after = nullptr;   // and after the last

  bool Has(uint32_t kindBits) const { return (kinds & kindBits) != 0; }
  // The last frame of a kind among kindBits, or none.
  const FrameReport* Last(uint32_t kindBits) const;
};

// Calls each(frame, live) for every frame of the run whose kind is among kindBits, live
// holding the values up to and including that frame.
template <typename Each>
void ForEachFrame(const FrameRun& run, uint32_t kindBits, Each&& each) {
  if (!run.Has(kindBits)) return;
  LiveData live = *run.before;
  for (const FrameReport& f : run.frames) {
    ApplyFrame(f, live);
    if ((FrameReport::Bit(f.kind) & kindBits) != 0) each(f, live);
  }
}

class DecoderSink {
 public:
  virtual ~DecoderSink() = default;

  // A run of the block: by default the calls below for its bytes and frames, in order (no
  // hex text and no line ends for a run without bytes).
  virtual void OnFrames(const FrameRun& run);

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
