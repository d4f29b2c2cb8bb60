#include "link/receivepump.h"

#include <array>

#include "link/serialsession.h"

namespace kq {

ReceivePump::ReceivePump(SerialSession& session, DecodeFn decode, QObject* parent)
    : QObject(parent), session_(session), decode_(std::move(decode)) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(kCoalesceMs);
  coalesce_.setTimerType(Qt::PreciseTimer);
  connect(&coalesce_, &QTimer::timeout, this, &ReceivePump::DrainPort);
  connect(&session_.source(), &ByteSource::readyRead, this, &ReceivePump::Arrived);
}

void ReceivePump::Arrived() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void ReceivePump::DrainPort() {
  if (draining_) {
    again_ = true;
    return;
  }
  draining_ = true;
  std::array<uint8_t, kChunkSize> buffer;
  do {
    again_ = false;
    // The session may end inside decode_ (a close from a nested event loop):
    // then nothing more is read from it.
    ByteSource& source = session_.source();
    while (session_.portOpen() && source.BytesAvailable() > 0) {
      const qint64 n = source.Read(reinterpret_cast<char*>(buffer.data()), kChunkSize);
      if (n < 0) {
        draining_ = false;
        Fail();
        return;
      }
      if (n == 0) break;
      decode_(buffer.data(), std::size_t(n));
    }
  } while (again_ && session_.portOpen());
  draining_ = false;
}

void ReceivePump::Fail() { session_.DeviceLost(); }

}  // namespace kq
