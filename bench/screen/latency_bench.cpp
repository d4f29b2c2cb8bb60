// Latency as a user sees it: from a changed Roll leaving the module to the new value on
// the screen. Runs the real kq on a private Xvfb, plays a KQ630 module on a pseudo-terminal
// (100 samples/s, every value held, Roll changed at random moments 150-400 ms apart) and
// reads the Roll box's pixels from the X server as fast as it can after each change.
//   bench_latency [--changes N] [--png FILE] [--poll-us N] [--seed N] [--kq PATH]
// --png saves the box as grabbed before and after the first change (one above the other).
#include <poll.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "app/layout.h"
#include "benchoptions.h"
#include "controlrect.h"
#include "benchstats.h"
#include "childprocess.h"
#include "kq630stream.h"
#include "ptyport.h"
#include "xscreen.h"
#include "xvfbserver.h"

namespace kq::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kSamplePeriod = 10ms;  // 100 samples/s
constexpr auto kGiveUp = 1s;          // a change not shown by then is reported unseen
constexpr const char* kRollBox = "Edit1";

struct Options {
  int changes = 300;
  QString png;
  int pollUs = 0;
  unsigned seed = std::random_device{}();
  QString kq = KQ_PATH;
};

void AddOptions(QCommandLineParser& p) {
  p.addOption({"changes", "Roll changes to time (default 300).", "N"});
  p.addOption({"png", "Save the Roll box before and after the first change.", "FILE"});
  p.addOption({"poll-us", "Pause between two grabs (default 0: none).", "N"});
  p.addOption({"seed", "Seed of the change moments and values.", "N"});
  p.addOption({"kq", "The kq program to run.", "PATH"});
}

Options ReadOptions(const QCommandLineParser& p) {
  Options o;
  if (p.isSet("changes")) o.changes = std::max(1, p.value("changes").toInt());
  if (p.isSet("poll-us")) o.pollUs = std::max(0, p.value("poll-us").toInt());
  if (p.isSet("seed")) o.seed = p.value("seed").toUInt();
  if (p.isSet("kq")) o.kq = p.value("kq");
  o.png = p.value("png");
  return o;
}

template <typename Condition>
bool WaitFor(Condition done, Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The module's side of the line: the held sample every 10 ms, Roll as last set. What kq
// sends is read and dropped, so its writes never wait.
class HeldModule {
 public:
  HeldModule(const sim::PtyPort& pty, int16_t roll)
      : pty_(pty), sample_(HeldSample(roll)), next_(Clock::now()) {}

  void SetRoll(int16_t raw) { sample_ = HeldSample(raw); }
  Clock::time_point nextDue() const { return next_; }
  bool lost() const { return lost_; }

  // Writes the sample that is due, if one is.
  void Tick() {
    Drain();
    const auto now = Clock::now();
    if (now < next_) return;
    Write();
    // Behind by more than a few samples: go on from now rather than in a burst.
    next_ = now - next_ > 5 * kSamplePeriod ? now + kSamplePeriod : next_ + kSamplePeriod;
  }

 private:
  void Drain() {
    uint8_t buf[4096];
    while (pty_.Read(buf, sizeof buf) > 0) {
    }
  }
  void Write() {
    for (size_t done = 0; done < sample_.size() && !lost_;) {
      const long n = pty_.Write(sample_.data() + done, sample_.size() - done);
      if (n < 0) lost_ = true;
      if (n > 0) done += size_t(n);
      if (n == 0) {
        pollfd p{pty_.masterFd(), POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }

  const sim::PtyPort& pty_;
  std::vector<uint8_t> sample_;
  Clock::time_point next_;
  bool lost_ = false;
};

struct Run {
  std::vector<double> latencyMs;
  std::vector<double> grabGapUs;  // between two grabs while a change is awaited
  int unseen = 0;                 // changes not shown within kGiveUp
  int unprompted = 0;             // the box changed while Roll was held
};

// Roll held for `d` while the samples go on; returns the box as it stands at the end.
std::vector<uint8_t> Hold(HeldModule& module, XScreen& x, const ScreenRect& box, Clock::duration d,
                          int* unprompted) {
  const auto end = Clock::now() + d;
  std::vector<uint8_t> shown = x.Grab(box);
  while (Clock::now() < end) {
    std::this_thread::sleep_until(std::min(module.nextDue(), end));
    module.Tick();
    std::vector<uint8_t> now = x.Grab(box);
    if (now == shown) continue;
    ++*unprompted;
    shown = std::move(now);
  }
  return shown;
}

// Sends the new Roll with the next sample and grabs the box until it differs from `shown`.
// Returns the picture that differed (empty when none did within kGiveUp).
std::vector<uint8_t> Change(HeldModule& module, XScreen& x, const ScreenRect& box, int16_t roll,
                            const std::vector<uint8_t>& shown, const Options& o, Run& run) {
  module.SetRoll(roll);
  std::this_thread::sleep_until(module.nextDue());
  module.Tick();
  const auto t0 = Clock::now();
  for (auto last = t0; Clock::now() - t0 < kGiveUp;) {
    module.Tick();
    std::vector<uint8_t> now = x.Grab(box);
    const auto t1 = Clock::now();
    if (now != shown) {
      run.latencyMs.push_back(Milliseconds(t1 - t0));
      return now;
    }
    run.grabGapUs.push_back(Milliseconds(t1 - last) * 1000.0);
    last = t1;
    if (o.pollUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(o.pollUs));
  }
  ++run.unseen;
  return {};
}

void SavePng(const QString& path, const ScreenRect& box, const std::vector<uint8_t>& before,
             const std::vector<uint8_t>& after) {
  const auto image = [&](const std::vector<uint8_t>& px) {
    return QImage(px.data(), box.w, box.h, box.w * 4, QImage::Format_RGB32);
  };
  QImage both(box.w, box.h * 2 + 1, QImage::Format_RGB32);
  both.fill(Qt::white);
  for (int y = 0; y < box.h; ++y) {
    for (int xx = 0; xx < box.w; ++xx) {
      both.setPixel(xx, y, image(before).pixel(xx, y));
      if (!after.empty()) both.setPixel(xx, y + box.h + 1, image(after).pixel(xx, y));
    }
  }
  std::printf("picture            %s (%s)\n", qPrintable(path),
              both.save(path) ? "before above, after below" : "NOT SAVED");
}

void PrintTail(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) std::fprintf(stderr, "  %s\n", line.c_str());
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "bench_latency: %s\n", why.c_str());
  return 1;
}

// A Roll other than `now`; its text differs too, every raw step being 0.01 degree.
int16_t OtherRoll(std::mt19937& random, int16_t now) {
  std::uniform_int_distribution<int> value(-9000, 9000);
  int16_t next = now;
  while (next == now) next = int16_t(value(random));
  return next;
}

bool StartKq(ChildProcess& kq, const Options& o, const std::string& display,
             const std::string& device, const std::string& home, std::string* error) {
  return kq.Start(
      {o.kq.toStdString(), "--port", device, "--baud", "921600", "--model", "KQ630", "--open"},
      {{"DISPLAY", display},
       {"QT_QPA_PLATFORM", "xcb"},
       {"HOME", home},
       {"XDG_CONFIG_HOME", home + "/config"},
       {"XDG_RUNTIME_DIR", home}},
      home + "/kq.log", error);
}

// The window on the screen once kq has the device open and shows it.
std::optional<ScreenRect> WaitForWindow(ChildProcess& kq, const sim::PtyPort& pty, XScreen& x) {
  std::optional<ScreenRect> window;
  const bool up =
      WaitFor([&] { return pty.PeerConnected() || !kq.Running(); }, 20s) &&
      WaitFor([&] { return (window = x.FindWindow(layout::kTitle)) || !kq.Running(); }, 20s);
  return up && kq.Running() ? window : std::nullopt;
}

struct Usage {
  double seconds = 0, kqCpu = 0, xCpu = 0;
};

void Print(const Run& run, const Usage& u, const Options& o, const std::string& display,
           const ScreenRect& window, const ScreenRect& roll) {
  std::printf("run                %zu Roll changes in %.1f s (KQ630, 100 samples/s, seed %u, %s)\n",
              run.latencyMs.size() + size_t(run.unseen), u.seconds, o.seed, display.c_str());
  std::printf("watched            %s (Roll) %dx%d at (%d,%d) of the window at (%d,%d) %dx%d\n",
              kRollBox, roll.w, roll.h, roll.x, roll.y, window.x, window.y, window.w, window.h);
  std::printf("latency            %s\n", Summary(run.latencyMs).c_str());
  std::printf("grab interval      %s\n", Summary(run.grabGapUs, "us").c_str());
  std::printf("unseen changes     %d (no new picture within %lld ms)\n", run.unseen,
              static_cast<long long>(std::chrono::milliseconds(kGiveUp).count()));
  std::printf("unprompted changes %d (the box changed while Roll was held)\n", run.unprompted);
  std::printf("kq CPU             %.1f %% of one core\n", 100.0 * u.kqCpu / u.seconds);
  std::printf("Xvfb CPU           %.1f %% of one core\n", 100.0 * u.xCpu / u.seconds);
}

int Main(const Options& o) {
  QTemporaryDir dir;
  const std::string home = dir.path().toStdString();
  std::string error;
  XvfbServer xvfb;
  if (!xvfb.Start(home + "/xvfb.log", &error)) return Fail(error);
  XScreen screen(xvfb.display());
  if (!screen.ok()) return Fail("cannot connect to " + xvfb.display());
  sim::PtyPort pty;
  ChildProcess kq;
  if (!pty.Open(&error) || !StartKq(kq, o, xvfb.display(), pty.slavePath(), home, &error))
    return Fail(error);
  const std::optional<ScreenRect> window = WaitForWindow(kq, pty, screen);
  if (!window) {
    PrintTail(home + "/kq.log");
    return Fail("kq did not open the port and show its window");
  }
  const ScreenRect roll = *ControlRect(kRollBox);
  const ScreenRect box{window->x + roll.x, window->y + roll.y, roll.w, roll.h};

  std::mt19937 random(o.seed);
  std::uniform_int_distribution<int> holdMs(150, 400);
  int16_t rollRaw = 1000;
  HeldModule module(pty, rollRaw);
  int warmUp = 0;  // the box goes from its text before data to the first Roll
  Hold(module, screen, box, 1500ms, &warmUp);

  Run run;
  Usage u{0, ProcessCpuSeconds(kq.pid()), ProcessCpuSeconds(xvfb.pid())};
  const auto start = Clock::now();
  for (int i = 0; i < o.changes && !module.lost() && kq.Running(); ++i) {
    const std::vector<uint8_t> before =
        Hold(module, screen, box, holdMs(random) * 1ms, &run.unprompted);
    rollRaw = OtherRoll(random, rollRaw);
    const std::vector<uint8_t> after = Change(module, screen, box, rollRaw, before, o, run);
    if (i == 0 && !o.png.isEmpty()) SavePng(o.png, box, before, after);
  }
  u.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  u.kqCpu = ProcessCpuSeconds(kq.pid()) - u.kqCpu;
  u.xCpu = ProcessCpuSeconds(xvfb.pid()) - u.xCpu;
  if (module.lost() || !kq.Running()) {
    PrintTail(home + "/kq.log");
    return Fail("kq went away during the run");
  }
  Print(run, u, o, xvfb.display(), *window, roll);
  return 0;
}

}  // namespace
}  // namespace kq::bench

int main(int argc, char* argv[]) {
  QCommandLineParser parser;
  kq::bench::AddOptions(parser);
  if (const std::optional<int> rc = kq::bench::ParseOrExplain(parser, argc, argv)) return *rc;
  const kq::bench::Options options = kq::bench::ReadOptions(parser);
  return kq::bench::Main(options);
}
