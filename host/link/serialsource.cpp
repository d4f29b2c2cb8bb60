#include "link/serialsource.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace kq {

SerialSource::SerialSource(QObject* parent) : ByteSource(parent) {
  connect(&reader_, &SerialReader::readyRead, this, &ByteSource::readyRead);
  connect(&reader_, &SerialReader::lost, this, &ByteSource::lost);
  connect(&port_, &QSerialPort::bytesWritten, this, &ByteSource::bytesWritten);
  connect(&port_, &QIODevice::aboutToClose, this, &ByteSource::aboutToClose);
  connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if (!port_.isOpen()) return;
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError) emit lost();
    if (e == QSerialPort::WriteError) emit writeFailed();
  });
}

SerialSource::~SerialSource() { Close(); }

bool SerialSource::Open(const QString& path) {
  port_.setPortName(path);
  if (!port_.open(QIODevice::ReadWrite)) return false;
  reader_.Opened();
  RequestLowLatency();
  return true;
}

void SerialSource::RequestLowLatency() {
#ifdef Q_OS_LINUX
  // A USB adapter then hands bytes over at once instead of after its latency timer (16 ms
  // by default); a pseudo-terminal or a driver without the setting refuses, which is fine.
  serial_struct serial{};
  const int fd = int(port_.handle());
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
#endif
}

bool SerialSource::Configure(const LineSettings& s) {
  return port_.setBaudRate(s.baudRate) &&
         port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) &&
         port_.setParity(s.parity) && port_.setStopBits(s.stopBits);
}

void SerialSource::Close() {
  reader_.Closing();
  if (port_.isOpen()) port_.close();
}

void SerialSource::Purge() {
  port_.clear();
  reader_.Cleared();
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
