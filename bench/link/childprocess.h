// Processes a benchmark starts beside itself (the simulator, an X server): each is
// ended by its pid, also when the benchmark is interrupted.
#ifndef KQ_BENCH_CHILDPROCESS_H
#define KQ_BENCH_CHILDPROCESS_H

#include <sys/types.h>

#include <QString>
#include <QStringList>

namespace kq::bench {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // Runs argv[0] (looked up in PATH) with standard input from /dev/null and its
  // output in files: a pipe would sit in every poll of the event loop.
  bool Start(const QStringList& argv, const QString& outFile, const QString& errFile);
  bool Running();
  void Signal(int signal) const;
  // SIGTERM, then SIGKILL if it is not gone after graceMs; reaps it.
  void Stop(int graceMs = 3000);
  pid_t pid() const { return pid_; }
  // A copy of the child's descriptor open on one of `paths`, ours to close; -1 if none.
  int CopyFd(const QStringList& paths) const;

  // SIGINT, SIGTERM and SIGHUP end every running child before the benchmark goes.
  static void EndChildrenOnSignals();

 private:
  bool WaitGone(int ms);

  pid_t pid_ = 0;
};

// CPU time (user + system) a process has used so far, from /proc/PID/stat; -1 if unreadable.
double ProcessCpuSeconds(pid_t pid);

// An X server of our own on a free display :300-:899, ready for clients.
class OwnXServer {
 public:
  bool Start(const QString& logFile);
  QString display() const { return QStringLiteral(":%1").arg(number_); }
  pid_t pid() const { return server_.pid(); }
  void Stop() { server_.Stop(); }

 private:
  bool AcceptsClients() const;
  bool WaitReady();

  ChildProcess server_;
  int number_ = 0;
};

}  // namespace kq::bench

#endif  // KQ_BENCH_CHILDPROCESS_H
