/*
 * A token bucket in bytes: time refills the credit up to a cap, Spend draws it down, and the
 * caller supplies the clock.
 */
#include "linepacer.h"

#include <algorithm>

namespace kq::sim {

// Ten bits a byte, with start and stop bit: 115200 baud gives 11520 bytes/s, a cap of 230.4 and a
// chunk of 11.52.
LinePacer::LinePacer(long baud, double now)
    : bytesPerSecond_(baud > 0 ? static_cast<double>(baud) / 10.0 : 0.0),
      creditCap_(std::max(64.0, bytesPerSecond_ * 0.02)),
      writeChunk_(std::max(1.0, bytesPerSecond_ * 0.001)),
      credit_(creditCap_),
      lastRefill_(now) {}

void LinePacer::Refill(double now) {
  if (limited()) credit_ = std::min(creditCap_, credit_ + (now - lastRefill_) * bytesPerSecond_);
  lastRefill_ = now;
}

std::size_t LinePacer::Allowance(std::size_t queued) const {
  if (!limited()) return queued;
  return std::min(queued, static_cast<std::size_t>(std::max(0.0, credit_)));
}

bool LinePacer::MustWait(std::size_t queued) const {
  // A queue shorter than a chunk waits just for its own size.
  return limited() && credit_ < std::min(writeChunk_, static_cast<double>(queued));
}

void LinePacer::Spend(std::size_t n) {
  if (limited()) credit_ -= static_cast<double>(n);
}

std::size_t LinePacer::BufferBytes() const {
  return std::max<std::size_t>(512, static_cast<std::size_t>(bytesPerSecond_ * 0.05));
}

std::size_t LinePacer::FlatOutBacklog() const {
  return std::max<std::size_t>(1024, static_cast<std::size_t>(creditCap_));
}

}  // namespace kq::sim
