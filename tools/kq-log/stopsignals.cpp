/*
 * Carries a signal into the event loop through a pipe: OnSignal writes one byte per signal, and
 * Drain, which the notifier calls when the pipe is readable, emits received for each byte. The
 * descriptors are file-scope state shared with the handler, because a plain signal handler is
 * given no object. The constructor creates the notifier last, so ok() is true just when the pipe
 * and the handlers are in place.
 */
#include "stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kq::log {
namespace {

int pipeFds[2] = {-1, -1};
// SIGHUP too: a closed terminal or ssh session must close the files as a stop does.
constexpr struct {
  int number;
  const char* name;
} kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

void OnSignal(int signal) {
  // write() is async-signal-safe; a full pipe already holds a stop.
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
  errno = saved;
}

}  // namespace

QString StopSignals::NameOf(int signal) {
  for (const auto& s : kSignals) {
    if (s.number == signal) return QString::fromLatin1(s.name);
  }
  return QStringLiteral("signal %1").arg(signal);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (::pipe(pipeFds) != 0) return;
  for (const int fd : pipeFds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const auto& s : kSignals) {
    if (::sigaction(s.number, &action, nullptr) != 0) return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::Drain);
}

StopSignals::~StopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The default actions return before the pipe closes, so a late signal cannot make the handler
  // write to a closed or reused descriptor.
  for (const auto& s : kSignals) ::sigaction(s.number, &action, nullptr);
  notifier_.reset();
  for (int& fd : pipeFds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignals::Drain() {
  unsigned char b = 0;
  while (::read(pipeFds[0], &b, 1) == 1) emit received(int(b));
}

}  // namespace kq::log
