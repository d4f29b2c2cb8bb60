/*
 * Opens a pseudo-terminal pair and moves bytes over its master end while Qt events keep running,
 * so that program and test can share one thread. The constructor makes the master non-blocking,
 * which the loops in Write and Read rely on.
 */
#include "ptypair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kq::test {

PtyPair::PtyPair() {
  char name[256] = {};
  int slave = -1;
  if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    master_ = -1;
    return;
  }
  // Raw mode keeps the terminal layer from echoing bytes or translating line ends.
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  slaveKeep_ = slave;
  slavePath_ = QString::fromLocal8Bit(name);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  CloseMaster();
  if (slaveKeep_ >= 0) close(slaveKeep_);
}

termios PtyPair::SlaveSettings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

void PtyPair::Write(const QByteArray& bytes) const {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
    // A write may take only part; a full buffer gives the program a turn to read.
    if (n > 0) {
      done += n;
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 10);
      QCoreApplication::processEvents();
    }
  }
}

QByteArray PtyPair::Read(int count, std::chrono::milliseconds timeout) const {
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  // May return more than `count`, as a read takes whatever is there, or fewer after the timeout.
  while (out.size() < count && clock.elapsed() < timeout.count()) {
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, n);
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 5);
  }
  return out;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace kq::test
