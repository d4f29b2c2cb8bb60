// libFuzzer target: the module-side reader of host commands (used by kq-sim).
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kq::fuzz::FuzzCommands(data, size);
  return 0;
}
