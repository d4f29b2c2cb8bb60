// A module's byte stream as the host program takes it: our own decoder, each call it makes
// written down. The simulator's tests meet the decoder here and nowhere else.
#ifndef KQ_TESTS_TOOLS_DECODEDSTREAM_H
#define KQ_TESTS_TOOLS_DECODEDSTREAM_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/modulemodel.h"
#include "protocol/streamdecoder.h"
#include "recordingsink.h"

namespace kq::testing {

class DecodedStream {
 public:
  explicit DecodedStream(ModuleModel model) : model_(model) {}
  DecodedStream(const DecodedStream&) = delete;
  DecodedStream& operator=(const DecodedStream&) = delete;

  // One block of bytes as read from the line.
  void Feed(std::span<const uint8_t> bytes) { decoder_.DecodeIncoming(bytes, model_); }

  // The decoder's reports that start with prefix ("pid", "ranges", "triple 4", ...).
  std::vector<std::string> Calls(const char* prefix) const {
    std::vector<std::string> out;
    for (const auto& c : sink_.calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  const DecoderCounters& counters() const { return decoder_.counters; }
  const LiveData& liveData() const { return decoder_.liveData; }
  int32_t rxByteTotal() const { return decoder_.rxByteTotal; }

 private:
  ModuleModel model_;
  RecordingSink sink_;
  StreamDecoder decoder_{sink_};
};

}  // namespace kq::testing

#endif  // KQ_TESTS_TOOLS_DECODEDSTREAM_H
