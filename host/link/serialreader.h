// How received bytes are read from a QSerialPort, and how the reader is woken for them.
//
// On Unix the port object is kept to one byte of buffer and the rest is read straight from the
// driver's queue through the port's handle. The port takes one byte when data comes, raises
// readyRead and then, its buffer full, stops watching the device; that byte is taken with
// peek() and left in the buffer, so the port never watches again while a stream flows and
// never wakes the program for bytes the next drain takes anyway. When the reader has taken
// everything it asks for a wake-up (Watch): then a notifier of its own watches the device.
// A stream thus wakes the program once per drain, not once per burst, and what waits stays in
// the driver, bounded there. Elsewhere the port object reads and buffers as it does by itself.
//
// What this leans on, as QSerialPort 6.4 does it on Unix (check each on an upgrade, and run
// the reader's pty tests, tests/link/serialreader_test.cpp):
// - with a read buffer of 1 byte, the port reads one byte per notification, raises readyRead
//   and disables its own read notifier while its buffer is full;
// - peek() hands out the buffered byte without taking it and without watching again;
// - a read from an empty buffer makes the port watch the device again (readData starts its
//   asynchronous read);
// - handle() is the open descriptor, non-blocking and raw: a read of an empty queue returns 0
//   or EAGAIN, and so does one of a hung-up line (the watch tells a hang-up from POLLHUP);
// - clear() empties the port's buffer.
#ifndef KQ_LINK_SERIALREADER_H
#define KQ_LINK_SERIALREADER_H

#include <QObject>

class QSerialPort;
class QSocketNotifier;

namespace kq {

class SerialReader : public QObject {
  Q_OBJECT

 public:
  // The port object buffers at most this much while nobody reads it (where the driver's
  // queue is not read directly).
  static constexpr qint64 kReadBufferBytes = 1 << 20;

  // Sets the port's read buffer; the port must outlive the reader.
  explicit SerialReader(QSerialPort& port, QObject* parent = nullptr);
  ~SerialReader() override;

  // The port was opened, or is about to close, or its buffers were cleared.
  void Opened();
  void Closing();
  void Cleared() { heldTaken_ = 0; }  // the port's buffer went; the port watches again

  qint64 BytesAvailable() const;
  // Up to `maxSize` queued bytes; -1 when the device is gone.
  qint64 Read(char* data, qint64 maxSize);
  // Everything was taken: the next byte that comes raises readyRead.
  void Watch();

 signals:
  void readyRead();
  // The device hung up with nothing left to read.
  void lost();

 private:
  // Whether the driver's queue is read here rather than through the port object's buffer.
  bool DirectReads() const;

  QSerialPort& port_;
  QSocketNotifier* watch_ = nullptr;  // ours, for when the port's buffer holds a byte taken
  qint64 heldTaken_ = 0;              // bytes of the port's buffer already read out (0 or 1)
};

}  // namespace kq

#endif  // KQ_LINK_SERIALREADER_H
