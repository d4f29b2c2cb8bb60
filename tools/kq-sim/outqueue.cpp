#include "outqueue.h"

namespace kq::sim {

void OutQueue::Consume(std::size_t n) {
  head_ += n;
  if (head_ == bytes_.size()) {
    Clear();
  } else if (head_ > kCapacity) {
    // Written bytes are removed in bulk, not on every write.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void OutQueue::Clear() {
  bytes_.clear();
  head_ = 0;
}

}  // namespace kq::sim
