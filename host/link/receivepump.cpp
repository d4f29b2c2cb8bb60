#include "link/receivepump.h"

#include <array>
#include <utility>

#include "link/serialsession.h"
#include "link/systemclock.h"

namespace kq {
namespace {

const Clock& ProgramClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace

ReceivePump::ReceivePump(SerialSession& session, DecodeFn decode, QObject* parent)
    : ReceivePump(Link{session.source(), [&session] { return session.portOpen(); },
                       [&session] { session.DeviceLost(); }},
                  std::move(decode), ProgramClock(), std::make_unique<QtTimer>(Qt::PreciseTimer),
                  parent) {}

ReceivePump::ReceivePump(Link link, DecodeFn decode, const Clock& clock,
                         std::unique_ptr<Timer> timer, QObject* parent)
    : QObject(parent),
      link_(std::move(link)),
      decode_(std::move(decode)),
      clock_(clock),
      next_(std::move(timer)) {
  next_->OnTimeout([this] { DrainPort(); });
  connect(&link_.source, &ByteSource::readyRead, this, &ReceivePump::Arrived);
}

void ReceivePump::Arrived() {
  if (draining_) {
    again_ = true;
    return;
  }
  if (next_->active()) return;
  if (const std::optional<int64_t> wait = rule_.OnArrival(clock_.MonotonicNs())) {
    next_->Start(*wait);
  } else {
    DrainPort();
  }
}

void ReceivePump::DrainPort() {
  if (draining_) {
    again_ = true;
    return;
  }
  draining_ = true;
  next_->Stop();
  rule_.Begin(clock_.MonotonicNs());
  std::array<uint8_t, kChunkSize> buffer;
  qint64 taken = 0;
  auto more = [&] { return rule_.MayRead(clock_.MonotonicNs()); };
  ByteSource& source = link_.source;
  do {
    again_ = false;
    // The session may end inside decode_ (a close from a nested event loop): then nothing
    // more is read from it. The source is asked what it has only after a short read: a read
    // that finds nothing says as much, and a port's driver is then asked once per drain
    // instead of twice per chunk.
    while (link_.open() && more()) {
      const qint64 n = source.Read(reinterpret_cast<char*>(buffer.data()), kChunkSize);
      if (n < 0) {
        draining_ = false;
        link_.lost();  // the session decides between reconnecting and ending
        return;
      }
      if (n == 0) break;
      taken += n;
      decode_(buffer.data(), std::size_t(n));
      if (n < kChunkSize && source.BytesAvailable() <= 0) break;
    }
  } while (again_ && more() && link_.open());
  draining_ = false;
  if (!link_.open()) return;
  rule_.SetLineRate(source.LineRate());
  if (const std::optional<int64_t> wait = rule_.End(clock_.MonotonicNs(), taken)) {
    next_->Start(*wait);
  } else {
    source.WatchForData();
  }
}

}  // namespace kq
