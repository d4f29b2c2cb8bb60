#include "bytenoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace kq::sim {
namespace {

std::vector<uint8_t> Ramp(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

std::size_t Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The fraction of bytes changed is the fraction asked for: none, all, or about that many.
TEST(ByteNoise, ChangesTheFractionAskedFor) {
  constexpr std::size_t kBytes = 200000;
  const std::vector<uint8_t> clean = Ramp(kBytes);
  for (const double fraction : {0.0, 0.001, 0.01, 0.3, 1.0}) {
    SCOPED_TRACE(fraction);
    std::vector<uint8_t> b = clean;
    ByteNoise(fraction, 1).Corrupt(b);
    const double expected = fraction * kBytes;
    // Five standard deviations of the binomial count: never met by chance for a fixed seed.
    const double slack = 5.0 * std::sqrt(expected * (1.0 - fraction)) + 0.5;
    EXPECT_NEAR(static_cast<double>(Changed(clean, b)), expected, slack);
  }
}

// A hit always changes the byte, to any of the other 255 values.
TEST(ByteNoise, AHitGivesADifferentValue) {
  const std::vector<uint8_t> zeros(50000, 0);
  std::vector<uint8_t> b = zeros;
  ByteNoise(1.0, 7).Corrupt(b);
  EXPECT_EQ(Changed(zeros, b), zeros.size());
  EXPECT_EQ(std::set<uint8_t>(b.begin(), b.end()).size(), 255u);
}

// The seed decides the noise: the same seed repeats it exactly, another seed does not,
// however the bytes are cut into blocks.
TEST(ByteNoise, SeededAndRepeatable) {
  const std::vector<uint8_t> clean = Ramp(10000);
  std::vector<uint8_t> whole = clean, inPieces = clean, otherSeed = clean;
  ByteNoise(0.05, 42).Corrupt(whole);
  ByteNoise pieces(0.05, 42);
  for (std::size_t at = 0; at < inPieces.size(); at += 333) {
    pieces.Corrupt(std::span(inPieces).subspan(at, std::min<std::size_t>(333, clean.size() - at)));
  }
  ByteNoise(0.05, 43).Corrupt(otherSeed);
  EXPECT_NE(whole, clean);
  EXPECT_EQ(whole, inPieces);
  EXPECT_NE(whole, otherSeed);
}

}  // namespace
}  // namespace kq::sim
