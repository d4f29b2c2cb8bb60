#include "link/serialsource.h"

#include <QSocketNotifier>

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
  qint64 queued = port_.bytesAvailable() - heldTaken_;
#ifdef Q_OS_UNIX
  int driver = 0;
  if (DirectReads() && ::ioctl(int(port_.handle()), FIONREAD, &driver) == 0) queued += driver;
#endif
  return queued;
}

qint64 SerialSource::Read(char* data, qint64 maxSize) {
  if (!DirectReads()) return port_.read(data, maxSize);
#ifdef Q_OS_UNIX
  // The byte the port object took first. It stays in the port's buffer, so that the port
  // stops watching the device for good and never wakes the program for bytes the next drain
  // takes anyway; the watch is then ours (WatchForData).
  qint64 got = 0;
  if (heldTaken_ == 0 && maxSize > 0 && port_.bytesAvailable() > 0) {
    got = port_.peek(data, 1);
    if (got < 0) return -1;
    heldTaken_ = got;
  }
  while (got < maxSize) {
    const ssize_t n = ::read(int(port_.handle()), data + got, size_t(maxSize - got));
    if (n > 0) {
      // Less than asked: the driver's queue is empty now (a read that says so costs a call).
      if (n < maxSize - got) return got + n;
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
  if (!DirectReads()) return;
  if (heldTaken_ == 0) {
    // Nothing taken from the port's buffer: it still watches the device itself.
    if (port_.bytesAvailable() == 0) {
      char none;
      port_.read(&none, 1);  // a read past its empty buffer makes it watch again
    }
    return;
  }
  if (watch_) watch_->setEnabled(true);
}

void SerialSource::StartWatch() {
  heldTaken_ = 0;
  delete watch_;
  watch_ = nullptr;
#ifdef Q_OS_UNIX
  if (!DirectReads()) return;
  watch_ = new QSocketNotifier(port_.handle(), QSocketNotifier::Read, this);
  watch_->setEnabled(false);
  connect(watch_, &QSocketNotifier::activated, this, [this] {
    watch_->setEnabled(false);  // the reader takes it from here
    // A device that went away wakes the watch too, with nothing left to read.
    const int fd = int(port_.handle());
    int queued = 0;
    pollfd p{fd, POLLIN, 0};
    if ((::ioctl(fd, FIONREAD, &queued) != 0 || queued == 0) && ::poll(&p, 1, 0) == 1 &&
        (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      emit lost();
      return;
    }
    emit readyRead();
  });
#endif
}

SerialSource::~SerialSource() { Close(); }

bool SerialSource::Open(const QString& path) {
  port_.setPortName(path);
  if (!port_.open(QIODevice::ReadWrite)) return false;
  StartWatch();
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
  delete watch_;
  watch_ = nullptr;
  heldTaken_ = 0;
  if (port_.isOpen()) port_.close();
}

void SerialSource::Purge() {
  port_.clear();
  heldTaken_ = 0;  // the port's buffer went with it; the port watches again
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
