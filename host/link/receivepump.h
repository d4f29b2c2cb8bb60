// Carries received bytes from the port to the decoder on the UI thread: every
// queued byte in chunks, one decoder call per chunk, then the chart. When it drains
// is DrainRule's; this class reads the source and keeps the timer.
#ifndef KQ_LINK_RECEIVEPUMP_H
#define KQ_LINK_RECEIVEPUMP_H

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/drainrule.h"
#include "link/timer.h"

namespace kq {

class ByteSource;
class Clock;
class SerialSession;

class ReceivePump : public QObject {
  Q_OBJECT

 public:
  // The read size of one chunk.
  static constexpr qint64 kChunkSize = 10241;

  // What the pump drains: a source, whether its session still runs (it may end inside the
  // decoder) and whom a failed read is told.
  struct Link {
    ByteSource& source;
    std::function<bool()> open;
    std::function<void()> lost;
  };

  using DecodeFn = std::function<void(const uint8_t* bytes, std::size_t count)>;
  // `decode` runs once per chunk. The session's source, on the program's clock and timers.
  ReceivePump(SerialSession& session, DecodeFn decode, QObject* parent = nullptr);
  // `timer` must fire on `clock`'s time line.
  ReceivePump(Link link, DecodeFn decode, const Clock& clock, std::unique_ptr<Timer> timer,
              QObject* parent = nullptr);

  // Reads everything queued. Re-entry (from a message box's event loop inside
  // the decoder, say) only asks the running drain to look again.
  void DrainPort();

 private:
  void Arrived();

  Link link_;
  DecodeFn decode_;
  const Clock& clock_;
  std::unique_ptr<Timer> next_;  // the next drain while the stream flows
  DrainRule rule_;
  bool draining_ = false;
  bool again_ = false;
};

}  // namespace kq

#endif  // KQ_LINK_RECEIVEPUMP_H
