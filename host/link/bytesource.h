// Where the received bytes come from, and where commands go when the source
// takes them. The serial port is one such source; a recorded stream is another.
// The pump, the transmitter and the session work on this interface only.
#ifndef KQ_LINK_BYTESOURCE_H
#define KQ_LINK_BYTESOURCE_H

#include <QByteArray>
#include <QObject>

namespace kq {

class ByteSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opening is each source's own (a port takes line settings, a file a path).
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  virtual qint64 BytesAvailable() const = 0;
  // Up to `maxSize` of what is there; -1 when reading failed.
  virtual qint64 Read(char* data, qint64 maxSize) = 0;
  // The reader found nothing: the next byte that comes raises readyRead. A source may stay
  // silent about bytes that come while its reader is busy taking them by time.
  virtual void WatchForData() {}

  // Commands. A source that takes none refuses every write.
  virtual bool TakesCommands() const { return false; }
  // Queues all of `bytes` or nothing.
  virtual bool Write(const QByteArray& bytes) {
    Q_UNUSED(bytes);
    return false;
  }
  // Hands the device what it takes now; whether it took anything.
  virtual bool Flush() { return true; }
  virtual qint64 BytesToWrite() const { return 0; }
  // Whether the device can take a byte at once (a full driver queue cannot).
  virtual bool HasRoom() const { return true; }
  // Bits per second on the line, for how long a write may take; 0: no line.
  virtual int LineRate() const { return 0; }

 signals:
  void readyRead();
  void bytesWritten();
  // The device vanished or a read failed.
  void lost();
  void writeFailed();
  void aboutToClose();
};

}  // namespace kq

#endif  // KQ_LINK_BYTESOURCE_H
