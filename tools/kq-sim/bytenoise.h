// Line noise for --noise: each byte sent is, with the given probability, replaced by a
// different random value. Seeded, so a run repeats exactly.
#ifndef KQ_SIM_BYTENOISE_H
#define KQ_SIM_BYTENOISE_H

#include <cstdint>
#include <random>
#include <span>

namespace kq::sim {

class ByteNoise {
 public:
  // fraction 0..1; 0 leaves every byte as it is.
  ByteNoise(double fraction, uint32_t seed);

  void Corrupt(std::span<uint8_t> bytes);

 private:
  double fraction_;
  std::mt19937 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  std::uniform_int_distribution<int> flip_{1, 255};  // never 0: a hit always changes the byte
};

}  // namespace kq::sim

#endif  // KQ_SIM_BYTENOISE_H
