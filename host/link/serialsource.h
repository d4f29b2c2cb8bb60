// The serial port as a byte source: open by path, line settings, DTR, purge. Its reads go
// through SerialReader, which knows how the port object behaves inside.
#ifndef KQ_LINK_SERIALSOURCE_H
#define KQ_LINK_SERIALSOURCE_H

#include <QSerialPort>

#include "link/bytesource.h"
#include "link/serialreader.h"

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
  qint64 BytesAvailable() const override { return reader_.BytesAvailable(); }
  qint64 Read(char* data, qint64 maxSize) override { return reader_.Read(data, maxSize); }
  void WatchForData() override { reader_.Watch(); }
  bool TakesCommands() const override { return true; }
  bool Write(const QByteArray& bytes) override;
  bool Flush() override;
  qint64 BytesToWrite() const override { return port_.bytesToWrite(); }
  bool HasRoom() const override;
  int LineRate() const override { return port_.baudRate(); }

 private:
  void RequestLowLatency();

  QSerialPort port_;
  SerialReader reader_{port_};
};

}  // namespace kq

#endif  // KQ_LINK_SERIALSOURCE_H
