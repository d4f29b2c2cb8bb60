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

std::size_t PtyPort::DiscardStale() const {
  const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  // Read out rather than flushed, to be counted. Raw and without a minimum for the while, so
  // a read takes whatever is queued (a line discipline left in canonical mode would hold
  // back a partial line) and returns 0 once nothing is; the reader's modes are put back.
  termios saved{};
  const bool haveSaved = ::tcgetattr(fd, &saved) == 0;
  if (haveSaved) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  std::size_t discarded = 0;
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      discarded += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::tcflush(fd, TCIFLUSH);  // whatever a read could not take
  if (haveSaved) ::tcsetattr(fd, TCSANOW, &saved);
  ::close(fd);
  return discarded;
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
