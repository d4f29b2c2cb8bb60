#include "link/serialsource.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace kq {

SerialSource::SerialSource(QObject* parent) : ByteSource(parent) {
  connect(&port_, &QSerialPort::readyRead, this, &ByteSource::readyRead);
  connect(&port_, &QSerialPort::bytesWritten, this, &ByteSource::bytesWritten);
  connect(&port_, &QIODevice::aboutToClose, this, &ByteSource::aboutToClose);
  connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if (!port_.isOpen()) return;
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError) emit lost();
    if (e == QSerialPort::WriteError) emit writeFailed();
  });
  // Nobody reading (a box's event loop, say) must not let the port buffer without end.
  port_.setReadBufferSize(kReadBufferBytes);
}

SerialSource::~SerialSource() { Close(); }

bool SerialSource::Open(const QString& path) {
  port_.setPortName(path);
  return port_.open(QIODevice::ReadWrite);
}

bool SerialSource::Configure(const LineSettings& s) {
  return port_.setBaudRate(s.baudRate) &&
         port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) &&
         port_.setParity(s.parity) && port_.setStopBits(s.stopBits);
}

void SerialSource::Close() {
  if (port_.isOpen()) port_.close();
}

bool SerialSource::Write(const QByteArray& bytes) {
  return port_.isOpen() && port_.write(bytes) == bytes.size();
}

bool SerialSource::Flush() { return port_.flush(); }

bool SerialSource::HasRoom() const {
  // A write into a full queue fails with "try again", which the port reports
  // like a vanished device; so a full queue is left to the port's own wait.
#ifdef Q_OS_UNIX
  pollfd p{int(port_.handle()), POLLOUT, 0};
  return ::poll(&p, 1, 0) != 0;  // a hang-up or error shows too, and is the session's
#else
  return true;
#endif
}

}  // namespace kq
