// libFuzzer target: the stream decoder in one model (KQ_FUZZ_MODEL = 1 KQ10, 2 KQ620,
// 3 KQ630) or, with KQ_FUZZ_MODEL = 0, with the model changing between calls.
#include <cstddef>
#include <cstdint>

#include "harness.h"

#ifndef KQ_FUZZ_MODEL
#error "define KQ_FUZZ_MODEL"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (KQ_FUZZ_MODEL == 0) {
    kq::fuzz::FuzzDecoderModelSwitch(data, size);
  } else {
    kq::fuzz::FuzzDecoder(static_cast<kq::ModuleModel>(KQ_FUZZ_MODEL), data, size);
  }
  return 0;
}
