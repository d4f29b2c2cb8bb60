/*
 * Finds a run's latest frame of given kinds, and replays a run frame by frame for sinks that want
 * each step.
 */
#include "protocol/decodersink.h"

#include <algorithm>

namespace kq {

const FrameReport* FrameRun::Last(uint32_t kindBits) const {
  // The kinds mask spares the backward search when no such frame is there.
  if (!Has(kindBits)) return nullptr;
  const auto it = std::find_if(frames.rbegin(), frames.rend(),
                               [kindBits](const FrameReport& f) { return f.Is(kindBits); });
  return it != frames.rend() ? &*it : nullptr;
}

void FrameByFrameSink::OnFrames(const FrameRun& run) {
  const bool hex = !run.bytes.empty();
  std::size_t shown = 0;  // bytes whose hex text is reported
  auto hexUpTo = [&](std::size_t end) {
    if (!hex || end <= shown) return;
    OnHexBytes(run.bytes.subspan(shown, end - shown));
    shown = end;
  };
  if (!run.frames.empty()) {
    // Works on a copy, so the run's own values stay unchanged; before is read only when there are
    // frames.
    LiveData live = *run.before;
    for (const FrameReport& f : run.frames) {
      hexUpTo(f.end);
      ApplyFrame(f, live);
      if (hex && f.EndsLine()) OnLineEnd();
      OnFrame(f, live);
    }
  }
  hexUpTo(run.bytes.size());
}

}  // namespace kq
