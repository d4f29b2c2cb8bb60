// A child program the benchmark starts and ends by its pid; it is also ended when the
// benchmark dies. Its output goes to a file (a pipe would have to be read); its environment
// is ours with a few names changed.
#ifndef KQ_BENCH_SCREEN_CHILDPROCESS_H
#define KQ_BENCH_SCREEN_CHILDPROCESS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kq::bench {

class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // argv[0] is looked up in PATH; standard output and error go to outputPath.
  bool Start(const std::vector<std::string>& argv, const Environment& changes,
             const std::string& outputPath, std::string* error);
  // False once the child has ended (it is then reaped).
  bool Running();
  // SIGTERM, and SIGKILL if it is still there after two seconds.
  void Stop();

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// What a program on its own X display, with a home of its own, is given: it reads and
// writes nothing of the user's.
ChildProcess::Environment OwnSession(const std::string& display, const std::string& home);

// CPU seconds (user + system, all threads) the process has used so far; -1 when unknown.
double ProcessCpuSeconds(pid_t pid);

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_CHILDPROCESS_H
