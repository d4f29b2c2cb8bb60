/*
 * Passes decoder calls to a list of sinks that may change while a call is under way. All three
 * callbacks go through ForEach, which counts nesting in depth_. While that count is above 0,
 * Remove empties a slot instead of erasing it, and the end of the outermost call clears the
 * emptied slots away.
 */
#include "protocol/sinkfanout.h"

#include <algorithm>

namespace kq {

void SinkFanOut::Add(DecoderSink& sink, HexText hex) {
  // Adding a sink again keeps its first HexText choice; to change it, remove the sink first.
  if (!Contains(sink)) sinks_.push_back({&sink, hex == HexText::kTaken});
}

void SinkFanOut::Remove(DecoderSink& sink) {
  const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                               [&](const Registered& r) { return r.sink == &sink; });
  if (it == sinks_.end()) return;
  if (depth_ > 0) {
    it->sink = nullptr;  // the loop handing on a call is walking the list
    removed_ = true;
  } else {
    sinks_.erase(it);
  }
}

std::size_t SinkFanOut::size() const {
  return static_cast<std::size_t>(std::count_if(
      sinks_.begin(), sinks_.end(), [](const Registered& r) { return r.sink != nullptr; }));
}

bool SinkFanOut::Contains(const DecoderSink& sink) const {
  return std::any_of(sinks_.begin(), sinks_.end(),
                     [&](const Registered& r) { return r.sink == &sink; });
}

template <typename Call>
void SinkFanOut::ForEach(Call call) {
  // The destructor runs also when a sink throws, so the depth stays right and emptied slots do not
  // linger.
  struct Depth {
    SinkFanOut& fan;
    explicit Depth(SinkFanOut& f) : fan(f) { ++fan.depth_; }
    ~Depth() {
      if (--fan.depth_ > 0 || !fan.removed_) return;
      std::erase_if(fan.sinks_, [](const Registered& r) { return r.sink == nullptr; });
      fan.removed_ = false;
    }
  } depth(*this);
  // Slots keep their places until the outermost call ends; a sink added during the call is
  // appended past `registered` and gets the next call.
  const std::size_t registered = sinks_.size();
  for (std::size_t i = 0; i < registered; ++i) {
    // A sink may call Add and make the vector reallocate, so r must not be used once the call has
    // begun; its members are read before that.
    const Registered& r = sinks_[i];
    // Empty when a sink was removed earlier in this call or in one around it.
    if (r.sink) call(*r.sink, r.hexText);
  }
}

void SinkFanOut::OnFrames(const FrameRun& run) {
  // A copy without the hex data for sinks that ignore it; frames and kinds stay as they were.
  FrameRun plain = run;
  plain.bytes = {};
  plain.lineEnds = {};
  const bool frames = !run.frames.empty();
  ForEach([&](DecoderSink& s, bool hexText) {
    if (hexText) {
      s.OnFrames(run);
    } else if (frames) {
      // A run with bytes but no completed frame holds nothing for these sinks.
      s.OnFrames(plain);
    }
  });
}

void SinkFanOut::OnBlockEnd() {
  ForEach([](DecoderSink& s, bool) { s.OnBlockEnd(); });
}
void SinkFanOut::OnRxTotal(int32_t rxByteTotal) {
  ForEach([&](DecoderSink& s, bool) { s.OnRxTotal(rxByteTotal); });
}

}  // namespace kq
