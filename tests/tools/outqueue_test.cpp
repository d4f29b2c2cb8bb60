#include "outqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kq::sim {
namespace {

// Bytes come out in the order they went in, whatever the sizes of pushes and writes, also
// across the bulk removal of written bytes.
TEST(OutQueue, KeepsTheOrderAcrossCompaction) {
  OutQueue q;
  std::vector<uint8_t> in, out;
  uint8_t next = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> piece(static_cast<std::size_t>(97 + round % 300));
    for (uint8_t& b : piece) b = next++;
    q.Push(piece);
    in.insert(in.end(), piece.begin(), piece.end());
    const std::size_t n =
        std::min<std::size_t>(q.size(), 61 + static_cast<std::size_t>(round % 400));
    out.insert(out.end(), q.data(), q.data() + n);
    q.Consume(n);
  }
  out.insert(out.end(), q.data(), q.data() + q.size());
  q.Consume(q.size());
  EXPECT_EQ(out, in);
  EXPECT_EQ(q.size(), 0u);
}

// Generated output asks whether it fits; pushing itself never refuses (answers go always).
TEST(OutQueue, LimitIsForThoseWhoAsk) {
  OutQueue q;
  q.SetLimit(512);
  const std::vector<uint8_t> sample(200, 0x5A);
  EXPECT_TRUE(q.Fits(512));
  q.Push(sample);
  q.Push(sample);
  EXPECT_FALSE(q.Fits(sample.size()));
  EXPECT_TRUE(q.Fits(112));
  q.Push(sample);  // an answer
  EXPECT_EQ(q.size(), 600u);
  q.Clear();
  EXPECT_EQ(q.size(), 0u);
  EXPECT_TRUE(q.Fits(512));
}

}  // namespace
}  // namespace kq::sim
