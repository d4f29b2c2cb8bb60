// A program a test starts: its standard output on a pipe, its standard error in
// a file when one is named; ended (and reaped) if it still runs when the test ends.
#ifndef KQ_TESTS_TOOLS_CHILDPROCESS_H
#define KQ_TESTS_TOOLS_CHILDPROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kq::test {

class ChildProcess {
 public:
  ChildProcess(const char* program, std::vector<std::string> args,
               const std::filesystem::path& errorFile = {}, int endSignal = SIGKILL)
      : endSignal_(endSignal) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (!errorFile.empty()) {
      posix_spawn_file_actions_addopen(&fa, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    if (::posix_spawn(&pid_, program, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    stdout_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, endSignal_);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line on standard output, waiting up to `seconds`.
  std::string FirstLine(double seconds = 10) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }
  void Signal(int signal) const {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
  }
  bool alive() const { return pid_ > 0 && !status_ && ::kill(pid_, 0) == 0; }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended (-1: ended by a signal); none while it still runs
  // after `seconds`.
  std::optional<int> Wait(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0 && !status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (Clock::now() > deadline) {
        break;
      } else {
        ::usleep(10000);
      }
    }
    return status_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  int endSignal_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::optional<int> status_;
};

// A shell command run to its end: its exit status (-1 if it did not exit normally) and what
// it wrote to standard output.
struct Finished {
  int status = -1;
  std::string out;
};
inline Finished RunCommand(const std::string& command) {
  Finished f;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return f;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) f.out.append(buf, n);
  const int status = ::pclose(p);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

}  // namespace kq::test

#endif  // KQ_TESTS_TOOLS_CHILDPROCESS_H
