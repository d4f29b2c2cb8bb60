/*
 * Brings up Xvfb by picking random display numbers, skipping those that look taken, and starting a
 * server on each candidate until one accepts a connection. A number that fails costs one try and
 * the next is drawn; display_ is set only on success.
 */
#include "xvfbserver.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <random>
#include <thread>

namespace kq::bench {
namespace {

constexpr int kFirstDisplay = 300;
constexpr int kLastDisplay = 899;
constexpr int kTries = 20;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Either trace counts as taken: the socket, or the lock file. Another server may still claim the
// number before ours starts, which TryDisplay handles as a failed try.
bool DisplayFree(int n) {
  const std::string id = std::to_string(n);
  return !Exists("/tmp/.X11-unix/X" + id) && !Exists("/tmp/.X" + id + "-lock");
}

bool TakesConnections(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

}  // namespace

bool XvfbServer::Start(const std::string& logPath, std::string* error) {
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> number(kFirstDisplay, kLastDisplay);
  for (int i = 0; i < kTries; ++i) {
    const int n = number(pick);
    if (DisplayFree(n) && TryDisplay(n, logPath, error)) return true;
  }
  // An error left by a failed start is kept; this text serves when the tries found only taken
  // numbers.
  if (error->empty()) *error = "no free display between :300 and :899";
  return false;
}

bool XvfbServer::TryDisplay(int n, const std::string& logPath, std::string* error) {
  const std::string display = ":" + std::to_string(n);
  const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  // TakesConnections connects and leaves again as the only client; -noreset keeps the server from
  // resetting when that happens.
  if (!process_.Start({"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                      logPath, error))
    return false;
  // A server that lost the display to another one ends at once; give another number a go.
  for (int i = 0; i < 500 && process_.Running(); ++i) {
    // The socket must exist before a connection is tried. With 500 rounds of 20 ms, the sleeps add
    // up to about 10 s at most.
    if (Exists("/tmp/.X11-unix/X" + std::to_string(n)) && TakesConnections(display)) {
      display_ = display;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Ends a server that is still running but never answered, before process_ is used for another
  // number.
  process_.Stop();
  *error = "Xvfb did not come up on " + display + " (see " + logPath + ")";
  return false;
}

}  // namespace kq::bench
