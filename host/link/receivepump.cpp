#include "link/receivepump.h"

#include <algorithm>
#include <array>
#include <utility>

#include "link/serialsession.h"

namespace kq {

ReceivePump::ReceivePump(SerialSession& session, DecodeFn decode, QObject* parent)
    : QObject(parent), session_(session), decode_(std::move(decode)) {
  next_.setSingleShot(true);
  next_.setTimerType(Qt::PreciseTimer);
  connect(&next_, &QTimer::timeout, this, &ReceivePump::DrainPort);
  connect(&session_.source(), &ByteSource::readyRead, this, &ReceivePump::Arrived);
}

void ReceivePump::Arrived() {
  if (draining_) {
    again_ = true;
    return;
  }
  if (next_.isActive()) return;
  const qint64 since = sinceDrain_.isValid() ? sinceDrain_.elapsed() : wait_;
  if (since >= wait_) {
    DrainPort();
  } else {
    bursty_ = false;  // bursts closer than the gap: taken by time again
    byGap_ = false;
    next_.start(int(wait_ - since));
  }
}

void ReceivePump::DrainPort() {
  if (draining_) {
    again_ = true;
    return;
  }
  // Set only while next_ runs for a drain by time, and next_ stops here: this is that drain.
  const bool byGap = std::exchange(byGap_, false);
  draining_ = true;
  next_.stop();
  std::array<uint8_t, kChunkSize> buffer;
  qint64 taken = 0;
  // A sender that keeps the queue full must not hold the event loop in one drain.
  QElapsedTimer spent;
  spent.start();
  auto more = [&] { return spent.elapsed() < kMaxDrainMs; };
  do {
    again_ = false;
    // The session may end inside decode_ (a close from a nested event loop):
    // then nothing more is read from it.
    ByteSource& source = session_.source();
    // Asked what it has only after a short read: a read that finds nothing says as much,
    // and a port's driver is then asked once per drain instead of twice per chunk.
    while (session_.portOpen() && more()) {
      const qint64 n = source.Read(reinterpret_cast<char*>(buffer.data()), kChunkSize);
      if (n < 0) {
        draining_ = false;
        Fail();
        return;
      }
      if (n == 0) break;
      taken += n;
      decode_(buffer.data(), std::size_t(n));
      if (n < kChunkSize && source.BytesAvailable() <= 0) break;
    }
  } while (again_ && more() && session_.portOpen());
  draining_ = false;
  if (!session_.portOpen()) return;
  if (byGap) bursty_ = taken == 0;
  if (taken > 0) {
    // The gap runs from the last drain that took bytes: a look that found none does not
    // delay the next bytes. A stream that would fill half the driver's queue within the gap
    // is taken sooner, so the sender never waits on a full queue (or a port drops bytes).
    const qint64 sinceNs = sinceDrain_.isValid() ? sinceDrain_.nsecsElapsed() : 0;
    sinceDrain_.start();
    wait_ = kDrainGapMs;
    if (!more()) {
      wait_ = 0;
    } else if (sinceNs > 0) {
      const double bytesPerMs = double(taken) * 1e6 / double(sinceNs);
      wait_ = int(std::min<double>(kDrainGapMs, double(kHalfQueueBytes) / bytesPerMs));
    }
    if (bursty_ && wait_ > 0) {
      session_.source().WatchForData();  // the next burst wakes us
    } else {
      byGap_ = true;
      next_.start(wait_);
    }
  } else {
    session_.source().WatchForData();  // quiet: the next byte wakes us
  }
}

void ReceivePump::Fail() { session_.DeviceLost(); }

}  // namespace kq
