// A private X server for one benchmark run: Xvfb on a free display between :300 and :899,
// 1600x1000 at 24 bits, ended by its pid when the run ends.
#ifndef KQ_BENCH_SCREEN_XVFBSERVER_H
#define KQ_BENCH_SCREEN_XVFBSERVER_H

#include <string>

#include "childprocess.h"

namespace kq::bench {

class XvfbServer {
 public:
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 1000;

  // Starts the server and waits until it takes connections; the log goes to logPath.
  bool Start(const std::string& logPath, std::string* error);

  // ":N"
  const std::string& display() const { return display_; }
  pid_t pid() const { return process_.pid(); }

 private:
  bool TryDisplay(int n, const std::string& logPath, std::string* error);

  ChildProcess process_;
  std::string display_;
};

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_XVFBSERVER_H
