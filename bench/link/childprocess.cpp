/*
 * Starts helper processes, follows them by pid and ends them, and builds a private X server on top
 * of that. A start spawns the program with its output in files and puts its pid in a small table
 * of atomics; the poll that finds it gone reaps it and clears both the pid and its slot. The
 * signal handler reads the same table, so an interrupted benchmark can still end its children. The
 * X server tries random display numbers until its socket accepts a connection.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

extern char** environ;

namespace kq::bench {
namespace {

// The pids a signal handler must end: plain atomics, safe to read there.
std::array<std::atomic<pid_t>, 8> running{};

void Remember(pid_t pid) {
  for (auto& slot : running) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

// The exchange succeeds only where the slot still holds this pid, so other children's slots stay
// as they are.
void Forget(pid_t pid) {
  for (auto& slot : running) {
    pid_t mine = pid;
    slot.compare_exchange_strong(mine, 0);
  }
}

void EndChildrenAndDie(int signal) {
  for (const auto& slot : running) {
    if (const pid_t pid = slot.load(); pid > 0) {
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);  // a stopped child must run to see it
    }
  }
  ::signal(signal, SIG_DFL);
  // With the default action restored, this ends the benchmark by the same signal, so its parent
  // sees the true cause.
  raise(signal);
}

}  // namespace

bool ChildProcess::Start(const QStringList& argv, const QString& outFile, const QString& errFile) {
  QByteArrayList words;
  for (const QString& a : argv) words << a.toLocal8Bit();
  // These pointers reach into the arrays in words, which must stay alive and unchanged until the
  // spawn returns.
  std::vector<char*> args;
  for (QByteArray& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  const QByteArray out = outFile.toLocal8Bit(), err = errFile.toLocal8Bit();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);  // nothing of ours may keep it
  const int rc = posix_spawnp(&pid_, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    // The spawn may leave any value here on failure; 0 means no child to the other methods.
    pid_ = 0;
    return false;
  }
  Remember(pid_);
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  // Zero means still alive. Any other result means it was reaped or is no longer ours, so the pid
  // is dropped before the system can reuse it and a signal hits a stranger.
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  Forget(pid_);
  pid_ = 0;
  return false;
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool ChildProcess::WaitGone(int ms) {
  QElapsedTimer t;
  t.start();
  while (Running()) {
    if (t.elapsed() >= ms) return false;
    usleep(10000);
  }
  return true;
}

void ChildProcess::Stop(int graceMs) {
  if (!Running()) return;
  Signal(SIGTERM);
  Signal(SIGCONT);
  if (WaitGone(graceMs)) return;
  Signal(SIGKILL);
  WaitGone(1000);
}

int ChildProcess::CopyFd(const QStringList& paths) const {
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid_);
  // System is needed because descriptors on devices, such as a terminal, are not regular files.
  for (const QString& name : QDir(fds).entryList(QDir::Files | QDir::System)) {
    if (!paths.contains(QFileInfo(fds + '/' + name).symLinkTarget())) continue;
    const int process = int(syscall(SYS_pidfd_open, pid_, 0));
    if (process < 0) return -1;
    // The copy shares the child's open file, which therefore stays open after the child ends.
    const int copy = int(syscall(SYS_pidfd_getfd, process, name.toInt(), 0));
    close(process);
    return copy;
  }
  return -1;
}

void ChildProcess::EndChildrenOnSignals() {
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, EndChildrenAndDie);
}

double ProcessCpuSeconds(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  // The name in parentheses may hold spaces: count the fields after it.
  const QByteArray line = stat.readAll();
  // The list starts at field 3, the state, so f[11] and f[12] are fields 14 and 15. With 1500 and
  // 500 ticks at 100 per second the result is 20.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (f.size() < 13) return -1;
  return (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));  // utime, stime
}

bool OwnXServer::Start(const QString& logFile) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    number_ = QRandomGenerator::global()->bounded(300, 900);
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number_);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number_);
    if (QFile::exists(lock) || QFile::exists(socket)) continue;
    const QStringList argv{"Xvfb", display(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    if (!server_.Start(argv, "/dev/null", logFile)) return false;  // not installed
    if (WaitReady()) return true;
    server_.Stop();  // another server took the number meanwhile, or it failed
  }
  return false;
}

bool OwnXServer::AcceptsClients() const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QStringLiteral("/tmp/.X11-unix/X%1").arg(number_).toLocal8Bit();
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

bool OwnXServer::WaitReady() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    // Checked before connecting: if ours quit because the number was taken, the connection would
    // reach the other server.
    if (!server_.Running()) return false;
    if (AcceptsClients()) return true;
    usleep(20000);
  }
  return false;
}

}  // namespace kq::bench
