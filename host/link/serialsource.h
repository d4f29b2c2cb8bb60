// The serial port as a byte source: open by path, line settings, DTR, purge.
#ifndef KQ_LINK_SERIALSOURCE_H
#define KQ_LINK_SERIALSOURCE_H

#include <QSerialPort>

#include "link/bytesource.h"

class QSocketNotifier;

namespace kq {

// What the port is given when it opens.
struct LineSettings {
  int baudRate = 115200;
  int dataBits = 8;
  QSerialPort::Parity parity = QSerialPort::NoParity;
  QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

class SerialSource : public ByteSource {
  Q_OBJECT

 public:
  // The port object buffers at most this much while nobody reads it (where the driver's
  // queue is not read directly).
  static constexpr qint64 kReadBufferBytes = 1 << 20;

  explicit SerialSource(QObject* parent = nullptr);
  ~SerialSource() override;

  bool Open(const QString& path);
  // False when the driver refuses one of them.
  bool Configure(const LineSettings& settings);
  void RaiseDtr() { port_.setDataTerminalReady(true); }
  // Drops what waits in either direction.
  void Purge();
  QSerialPort::SerialPortError error() const { return port_.error(); }
  QString errorString() const { return port_.errorString(); }

  void Close() override;
  bool IsOpen() const override { return port_.isOpen(); }
  qint64 BytesAvailable() const override;
  qint64 Read(char* data, qint64 maxSize) override;
  void WatchForData() override;
  bool TakesCommands() const override { return true; }
  bool Write(const QByteArray& bytes) override;
  bool Flush() override;
  qint64 BytesToWrite() const override { return port_.bytesToWrite(); }
  bool HasRoom() const override;
  int LineRate() const override { return port_.baudRate(); }

 private:
  void RequestLowLatency();
  // Whether the driver's queue is read here rather than through the port object's buffer.
  bool DirectReads() const;
  // Our own watch of the device, for when the port's buffer holds a byte already taken.
  void StartWatch();

  QSerialPort port_;
  QSocketNotifier* watch_ = nullptr;
  qint64 heldTaken_ = 0;  // bytes of the port's buffer already read out (0 or 1)
};

}  // namespace kq

#endif  // KQ_LINK_SERIALSOURCE_H
