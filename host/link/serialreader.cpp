#include "link/serialreader.h"

#include <QSerialPort>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kq {

SerialReader::SerialReader(QSerialPort& port, QObject* parent) : QObject(parent), port_(port) {
  connect(&port_, &QSerialPort::readyRead, this, &SerialReader::readyRead);
#ifdef Q_OS_UNIX
  port_.setReadBufferSize(1);
#else
  // Nobody reading (a box's event loop, say) must not let the port buffer without end.
  port_.setReadBufferSize(kReadBufferBytes);
#endif
}

SerialReader::~SerialReader() { Closing(); }

bool SerialReader::DirectReads() const {
#ifdef Q_OS_UNIX
  return port_.isOpen() && port_.handle() >= 0;
#else
  return false;
#endif
}

qint64 SerialReader::BytesAvailable() const {
  qint64 queued = port_.bytesAvailable() - heldTaken_;
#ifdef Q_OS_UNIX
  int driver = 0;
  if (DirectReads() && ::ioctl(int(port_.handle()), FIONREAD, &driver) == 0) queued += driver;
#endif
  return queued;
}

qint64 SerialReader::Read(char* data, qint64 maxSize) {
  if (!DirectReads()) return port_.read(data, maxSize);
#ifdef Q_OS_UNIX
  // The byte the port object took first stays in its buffer (see the header).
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

void SerialReader::Watch() {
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

void SerialReader::Opened() {
  Closing();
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

void SerialReader::Closing() {
  delete watch_;
  watch_ = nullptr;
  heldTaken_ = 0;
}

}  // namespace kq
