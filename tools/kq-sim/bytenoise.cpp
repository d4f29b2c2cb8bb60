#include "bytenoise.h"

namespace kq::sim {

// The same --seed also seeds the sensor noise; the constant keeps the two sequences apart.
ByteNoise::ByteNoise(double fraction, uint32_t seed)
    : fraction_(fraction), rng_(seed ^ 0x9E3779B9u) {}

void ByteNoise::Corrupt(std::span<uint8_t> bytes) {
  if (fraction_ <= 0) return;
  for (uint8_t& b : bytes) {
    if (unit_(rng_) < fraction_) b = static_cast<uint8_t>(b ^ flip_(rng_));
  }
}

}  // namespace kq::sim
