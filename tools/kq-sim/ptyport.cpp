#include "ptyport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace kq::sim {

namespace {

bool MakeSlaveRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  bool ok = ::tcgetattr(fd, &t) == 0;
  if (ok) {
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    ok = ::tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

PtyPort::~PtyPort() {
  if (master_ >= 0) ::close(master_);
}

bool PtyPort::Open(std::string* error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    *error = std::string("cannot create a pseudo-terminal: ") + ::strerror(errno);
    return false;
  }
  char name[256];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    *error = std::string("ptsname: ") + ::strerror(errno);
    return false;
  }
  slavePath_ = name;
  if (!MakeSlaveRaw(slavePath_)) {
    *error = "cannot set " + slavePath_ + " to raw mode: " + ::strerror(errno);
    return false;
  }
  return true;
}

bool PtyPort::PeerConnected() const {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

void PtyPort::DiscardStale() const {
  const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ::tcflush(fd, TCIFLUSH);
  ::close(fd);
}

long PtyPort::Read(uint8_t* buf, std::size_t n) const {
  const ssize_t r = ::read(master_, buf, n);
  if (r > 0) return static_cast<long>(r);
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

long PtyPort::Write(const uint8_t* buf, std::size_t n) const {
  const ssize_t r = ::write(master_, buf, n);
  if (r >= 0) return static_cast<long>(r);
  if (errno == EAGAIN || errno == EINTR) return 0;
  return -1;
}

}  // namespace kq::sim
