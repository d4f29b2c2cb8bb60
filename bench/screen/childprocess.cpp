/*
 * Launches a program with fork and exec, waits until the exec has worked or failed, and later ends
 * and reaps the child. Start stores the pid only after a successful exec. Running and Stop act on
 * that pid and set it back to -1 once the child is reaped, so no signal goes to a number the
 * system may have reused.
 */
#include "childprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kq::bench {
namespace {

std::vector<std::string> MergedEnvironment(const ChildProcess::Environment& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool changed = false;
    // The "=" keeps longer names apart: a change to HOME drops "HOME=/root" but keeps
    // "HOME_DIR=/x".
    for (const auto& [name, value] : changes) changed |= entry.rfind(name + "=", 0) == 0;
    if (!changed) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
  return env;
}

// The pointers borrow the strings' storage, so the vector must outlive them unchanged; exec needs
// the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, const Environment& changes,
                         const std::string& outputPath, std::string* error) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(changes);
  // Built before the fork, so the child allocates no memory between fork and exec.
  const std::vector<char*> argp = Pointers(args), envp = Pointers(env);
  const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    *error = "cannot write " + outputPath + ": " + strerror(errno);
    return false;
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(out);
    *error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The child goes with the benchmark, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    // The copies dup2 makes lack close-on-exec, so they outlive the exec while out itself closes.
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execvpe(argp[0], argp.data(), envp.data());
    const int why = errno;
    (void)!write(ready[1], &why, sizeof why);
    _exit(127);
  }
  close(out);
  // With this write end left open, the read below would never see end of file after a successful
  // exec.
  close(ready[1]);
  // The pipe closes on a successful exec; a failed one sends its errno.
  int why = pid < 0 ? errno : 0;
  if (pid > 0 && read(ready[0], &why, sizeof why) != sizeof why) why = 0;
  close(ready[0]);
  if (why != 0) {
    // The child has already exited with 127; this wait keeps it from staying a zombie.
    if (pid > 0) waitpid(pid, nullptr, 0);
    *error = "cannot start " + args[0] + ": " + strerror(why);
    return false;
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

void ChildProcess::Stop() {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  // 200 waits of 10 ms make the two seconds; Running reaps the child as soon as it has ended.
  for (int i = 0; i < 200 && Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

ChildProcess::Environment OwnSession(const std::string& display, const std::string& home) {
  return {{"DISPLAY", display},
          {"QT_QPA_PLATFORM", "xcb"},
          {"HOME", home},
          {"XDG_CONFIG_HOME", home + "/config"},
          {"XDG_RUNTIME_DIR", home}};
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may itself hold spaces or parentheses, as in "7 (a) b) S", so the last one ends it.
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1;
  // After the name: state (field 3) ... utime (14), stime (15), in clock ticks.
  std::istringstream fields(stat.substr(name + 2));
  std::string skip;
  // Skips the eleven fields 3 to 13.
  for (int field = 3; field < 14; ++field) fields >> skip;
  double utime = 0, stime = 0;
  if (!(fields >> utime >> stime)) return -1;
  // At 100 ticks a second, 250 + 50 ticks give 3.0 seconds.
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace kq::bench
