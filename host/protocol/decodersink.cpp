/*
 * Breaks a run of decoded frames down into single sink calls, for sinks that do not take the run
 * whole. OnFrames replays the frames over a copy of the values before the run, so a call sees the
 * values as of its own frame and not those of later ones. Hex text is held back and released only
 * up to the end of the frame whose calls come next.
 */
#include "protocol/decodersink.h"

#include <algorithm>

namespace kq {

const FrameReport* FrameRun::Last(uint32_t kindBits) const {
  if (!Has(kindBits)) return nullptr;
  const auto it = std::find_if(frames.rbegin(), frames.rend(),
                               [kindBits](const FrameReport& f) { return f.Is(kindBits); });
  return it != frames.rend() ? &*it : nullptr;
}

void DecoderSink::OnFrames(const FrameRun& run) {
  const bool hex = !run.bytes.empty();
  std::size_t shown = 0;  // bytes whose hex text is reported
  auto hexUpTo = [&](std::size_t end) {
    if (!hex || end <= shown) return;
    OnHexBytes(run.bytes.subspan(shown, end - shown));
    shown = end;
  };
  LiveData live = *run.before;
  for (const FrameReport& f : run.frames) {
    hexUpTo(f.end);
    ApplyFrame(f, live);
    // Status and range frames leave the line open, so the bytes after them continue on it.
    if (hex && f.EndsLine()) OnLineEnd();
    const std::span<const uint16_t> values(f.fields.data(), f.count);
    switch (f.kind) {
      case FrameReport::kKq10Euler:
      case FrameReport::kEuler:
        OnAngleStats(live);
        OnEuler(live);
        OnAttitude(live, f.kind == FrameReport::kKq10Euler ? AttitudeMapping::kKq10
                                                           : AttitudeMapping::kUpload);
        break;
      case FrameReport::kAcc:
      case FrameReport::kGyr:
      case FrameReport::kMag:
        OnTriple(f.Group(), live);
        break;
      case FrameReport::kQuat:
        OnQuaternion(live);
        break;
      case FrameReport::kStatus:
        OnStatus(values);
        break;
      case FrameReport::kRanges:
        OnRanges(values);
        break;
      case FrameReport::kPid: {
        PidGains gains{};
        std::copy_n(f.fields.begin(), gains.size(), gains.begin());
        OnPid(gains);
        break;
      }
    }
  }
  // Bytes past the last frame complete nothing in this run but must still be reported.
  hexUpTo(run.bytes.size());
}

}  // namespace kq
