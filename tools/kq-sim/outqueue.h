// Bytes waiting for the line. Generated output asks Fits first and is dropped when the queue
// is at its limit, so a reader that does not read costs nothing; answers to commands are
// pushed regardless, and are never dropped.
#ifndef KQ_SIM_OUTQUEUE_H
#define KQ_SIM_OUTQUEUE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kq::sim {

class OutQueue {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  std::size_t size() const { return bytes_.size() - head_; }
  // The oldest byte waiting; size() of them follow.
  const uint8_t* data() const { return bytes_.data() + head_; }

  void SetLimit(std::size_t limit) { limit_ = limit; }
  bool Fits(std::size_t n) const { return size() + n <= limit_; }

  void Push(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // Drops the n oldest bytes (those written).
  void Consume(std::size_t n);
  void Clear();

 private:
  std::vector<uint8_t> bytes_;
  std::size_t head_ = 0;
  std::size_t limit_ = kCapacity;
};

}  // namespace kq::sim

#endif  // KQ_SIM_OUTQUEUE_H
