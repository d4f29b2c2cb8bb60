// Carries received bytes from the port to the decoder on the UI thread: every
// queued byte in chunks, one decoder call per chunk, then the chart.
#ifndef KQ_LINK_RECEIVEPUMP_H
#define KQ_LINK_RECEIVEPUMP_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kq {

class SerialSession;

class ReceivePump : public QObject {
  Q_OBJECT

 public:
  // The read size of one chunk.
  static constexpr qint64 kChunkSize = 10241;
  // Drains are at least this far apart. Bytes after a quiet spell are taken at once; while
  // a stream flows it is taken by time, one drain per gap, without a wake-up for each burst.
  // Shorter than a sample at the fastest module rate (200 a second): each sample is still a
  // block of its own, and a TXT log row (one per block) is still written for each. A stream
  // of bursts further apart than the gap (a module's samples) is taken as each burst comes:
  // a drain by time would find nothing between two of them.
  static constexpr int kDrainGapMs = 4;
  // Half of what the terminal layer queues for a reader (4 KiB).
  static constexpr qint64 kHalfQueueBytes = 2048;
  // The longest one drain runs before the event loop gets its turn.
  static constexpr qint64 kMaxDrainMs = 4;

  using DecodeFn = std::function<void(const uint8_t* bytes, std::size_t count)>;
  // `decode` runs once per chunk.
  ReceivePump(SerialSession& session, DecodeFn decode, QObject* parent = nullptr);

  // Reads everything queued. Re-entry (from a message box's event loop inside
  // the decoder, say) only asks the running drain to look again.
  void DrainPort();

 private:
  // A failed read: the session decides between reconnecting and ending.
  void Fail();
  void Arrived();

  SerialSession& session_;
  DecodeFn decode_;
  QTimer next_;  // the next drain while the stream flows
  QElapsedTimer sinceDrain_;
  int wait_ = kDrainGapMs;  // between drains, for the rate the last one saw
  bool draining_ = false;
  bool again_ = false;
  bool byGap_ = false;   // next_ runs for a drain by time, not for bytes that came early
  bool bursty_ = false;  // the last drain by time found nothing: bytes come in bursts
};

}  // namespace kq

#endif  // KQ_LINK_RECEIVEPUMP_H
