// What the stream decoder reports, as one interface: runs of frames, the block's end and
// the received-byte total. The window and kq-log register their sinks (readouts, 3D view,
// logs, PID grid, publisher) with a SinkFanOut, which hands each call on to them.
//
// Order. For each DecodeIncoming call the decoder makes, in this order:
//   OnFrames(run) for each run of the block, in the order of its bytes;
//   OnBlockEnd, once, also for a block without bytes: the place of the TXT log row;
//   OnRxTotal, once, last: the received-byte total after its wrap to 0.
// A run is a stretch of received bytes and the accepted frames they complete, in order:
// every received byte is in exactly one run, and a frame's bytes are in the run that reports
// it (bytes of a frame still being assembled come in the runs of their arrival). A run ends
// at a dropped frame (wrong sum, KQ10 tail not 0x55, data length shorter than the fields
// read), so the decoder's drop counters read from OnFrames are those of its frames, and at
// the end of the block; a long block is cut into runs of at most a few thousand frames.
// Dropped frames and 0x5A frames of an unknown type are reported only as bytes. liveData
// holds the run's `after` values by the time of OnFrames.
//
// A stream of thousands of frames a second wants the run: a sink that keeps only the latest
// value looks at the run's last frame of a kind (FrameRun::Last) or at `after`; one that
// takes every frame of a kind walks them with ForEachFrame. A sink that wants each frame
// with the values up to it, and the hex text cut at the frames' line ends, derives from
// FrameByFrameSink.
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
  static constexpr ChartGroup GroupOf(Kind k) {
    return k == kAcc ? kGroupAcc : k == kGyr ? kGroupGyr : k == kMag ? kGroupMag : kGroupNone;
  }
  ChartGroup Group() const { return GroupOf(kind); }
  float Angle(std::size_t i) const { return AngleFromRaw(static_cast<int16_t>(fields[i])); }
  // The 3D view's assignment of an Euler frame's angles.
  AttitudeMapping Mapping() const {
    return kind == kKq10Euler ? AttitudeMapping::kKq10 : AttitudeMapping::kUpload;
  }
};

// The sensor-triple kinds, in the order of their chart groups.
inline constexpr FrameReport::Kind kTripleKinds[] = {FrameReport::kAcc, FrameReport::kGyr,
                                                     FrameReport::kMag};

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
      live.sensorReceived[f.Group() - kGroupAcc] = true;
      break;
    }
    case FrameReport::kQuat:
      for (std::size_t i = 0; i < 4; ++i) live.quat[i] = QuatFromRaw(raw(i));
      live.quatReceived = true;
      break;
    case FrameReport::kRanges:
      for (std::size_t i = 0; i < f.count && i < 3; ++i) live.ranges.fullScale[i] = f.fields[i];
      break;
    case FrameReport::kStatus:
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

  // A run of the block: its bytes and the frames they complete.
  virtual void OnFrames(const FrameRun& run) = 0;
  // After the block's last run; once per DecodeIncoming call.
  virtual void OnBlockEnd() {}
  // The received-byte total after its wrap to 0. Called last.
  virtual void OnRxTotal(int32_t /*rxByteTotal*/) {}
};

// The adapter for a sink that takes frames one by one (recorders, checks): OnFrames makes
// these calls for the run, in order, each doing nothing unless overridden:
//   the hex text of the bytes up to a frame's end (OnHexBytes, consecutive bytes at once),
//   then, after a frame that ends its hex line (FrameReport::EndsLine), OnLineEnd,
//   then OnFrame with the values of every frame up to and including it;
//   after the last frame, the hex text of the run's remaining bytes.
// A run without bytes (a sink registered without the hex text) gives no hex text and no
// line ends. Every byte of the run is reported exactly once, before any frame it completes.
class FrameByFrameSink : public DecoderSink {
 public:
  void OnFrames(const FrameRun& run) override;

  virtual void OnHexBytes(std::span<const uint8_t> /*bytes*/) {}
  virtual void OnLineEnd() {}
  virtual void OnFrame(const FrameReport& /*frame*/, const LiveData& /*live*/) {}
};

}  // namespace kq

#endif  // KQ_PROTOCOL_DECODERSINK_H
