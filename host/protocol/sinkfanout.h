// SinkFanOut: one DecoderSink that hands every call on to the sinks registered with it, in
// the order they were registered, so the decoder feeds readouts, chart, logs and whatever
// else without knowing them. Each registered sink sees exactly the calls the decoder made,
// in the decoder's order.
//
// A sink may be added or removed at any time, also from inside a call it is handed: a sink
// removed then gets no further calls (if it comes later in the list, not that one either); a
// sink added then gets the calls from the next one on. If a sink throws, the exception leaves the
// fan-out and the sinks after it miss that call.
#ifndef KQ_PROTOCOL_SINKFANOUT_H
#define KQ_PROTOCOL_SINKFANOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/decodersink.h"

namespace kq {

class SinkFanOut : public DecoderSink {
 public:
  // Whether a sink is handed the hex text of the bytes: a run's bytes and its line ends. A
  // sink that does nothing with them is better left out: it then gets each run without
  // them, and no run that completes no frame.
  enum class HexText { kTaken, kIgnored };

  // Registers sink after those already registered; adding a registered sink again changes
  // nothing. The sink must outlive its registration.
  void Add(DecoderSink& sink, HexText hex = HexText::kTaken);
  // Unregisters sink; a sink that is not registered changes nothing.
  void Remove(DecoderSink& sink);
  // How many sinks are registered.
  std::size_t size() const;
  bool Contains(const DecoderSink& sink) const;

  void OnFrames(const FrameRun& run) override;
  void OnBlockEnd() override;
  void OnRxTotal(int32_t rxByteTotal) override;

 private:
  // Calls call(sink, takesHexText) for each registered sink.
  template <typename Call>
  void ForEach(Call call);

  struct Registered {
    DecoderSink* sink;  // nullptr once removed while a call is being handed on
    bool hexText;
  };
  std::vector<Registered> sinks_;
  int depth_ = 0;         // calls being handed on (a sink may make the fan-out re-enter)
  bool removed_ = false;  // a slot was emptied during a call
};

}  // namespace kq

#endif  // KQ_PROTOCOL_SINKFANOUT_H
