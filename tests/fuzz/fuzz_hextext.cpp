// libFuzzer target: ParseHexText, HexByteValue and the hex formatting.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kq::fuzz::FuzzHexText(data, size);
  return 0;
}
