#include "link/serialsource.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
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
#ifdef Q_OS_UNIX
  // The port object takes one byte when data comes, raises readyRead and then stops
  // watching; the reader takes the rest from the driver's queue. A stream then wakes the
  // program once per drain, not once per byte burst, and what waits stays in the driver,
  // bounded there.
  port_.setReadBufferSize(1);
#else
  // Nobody reading (a box's event loop, say) must not let the port buffer without end.
  port_.setReadBufferSize(kReadBufferBytes);
#endif
}

bool SerialSource::DirectReads() const {
#ifdef Q_OS_UNIX
  return port_.isOpen() && port_.handle() >= 0;
#else
  return false;
#endif
}

qint64 SerialSource::BytesAvailable() const {
  qint64 queued = port_.bytesAvailable();
#ifdef Q_OS_UNIX
  int driver = 0;
  if (DirectReads() && ::ioctl(int(port_.handle()), FIONREAD, &driver) == 0) queued += driver;
#endif
  return queued;
}

qint64 SerialSource::Read(char* data, qint64 maxSize) {
  if (!DirectReads()) return port_.read(data, maxSize);
#ifdef Q_OS_UNIX
  // Exactly what the port object holds first: asking it for more would make it watch again.
  qint64 got = 0;
  if (const qint64 held = std::min(port_.bytesAvailable(), maxSize); held > 0) {
    got = port_.read(data, held);
    if (got < 0) return -1;
  }
  while (got < maxSize) {
    const ssize_t n = ::read(int(port_.handle()), data + got, size_t(maxSize - got));
    if (n > 0) {
      got += n;
      continue;
    }
    // A raw line with nothing queued reads 0 (or "try again"): all taken for now.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno == EINTR) continue;
    return got > 0 ? got : -1;  // the device is gone (a hang-up reads as EIO)
  }
  return got;
#else
  return -1;
#endif
}

void SerialSource::WatchForData() {
  // A read past its (empty) buffer makes the port object watch the device again.
  if (!DirectReads() || port_.bytesAvailable() > 0) return;
  char none;
  port_.read(&none, 1);
}

SerialSource::~SerialSource() { Close(); }

bool SerialSource::Open(const QString& path) {
  port_.setPortName(path);
  if (!port_.open(QIODevice::ReadWrite)) return false;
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
