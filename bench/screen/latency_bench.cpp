// Latency as a user sees it: from a changed Roll leaving the module to the new value on
// the screen, on the Roll box, the chart's newest point and the 3D view. Runs the real kq
// on a private Xvfb with the Roll, Pitch and Yaw curves clicked on, plays a KQ630 module on
// a pseudo-terminal (100 samples/s) and reads the pixels from the X server as fast as it
// can after each change. Roll steps between two bands, small and positive (1.00..9.99)
// and large and negative (-139.99..-130.00), at random moments 150-400 ms apart, with
// Pitch and Yaw held at +170 and -170 so the chart's axis stays put. Two ways:
//   quiet   Roll held within a band: a change after a quiet spell;
//   moving  Roll a new value within its band in every frame: a module in motion.
// Which band a target shows is read from its pixels: the width of the Roll box's text
// (4 against 7 characters), the height of the red curve's newest point against the green
// and yellow ones, the 3D view's likeness to a picture of each band taken before.
//   bench_latency [--changes N] [--mode quiet|moving|both] [--png FILE] [--poll-us N]
//                 [--seed N] [--kq PATH]
// --png saves the Roll box as grabbed before and after the first quiet change.
#include <poll.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "app/layout.h"
#include "benchoptions.h"
#include "benchstats.h"
#include "childprocess.h"
#include "controlrect.h"
#include "kq630stream.h"
#include "ptyport.h"
#include "xscreen.h"
#include "xvfbserver.h"

namespace kq::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kSamplePeriod = 10ms;  // 100 samples/s
constexpr auto kGiveUp = 1s;          // a change not shown by then is reported unseen

// Roll's two bands (degrees x 100): the box shows "5.23" in one and "-134.56" in the other.
struct Band {
  int16_t lo, hi;
};
constexpr Band kBands[2] = {{100, 999}, {-13999, -13000}};
constexpr int16_t kPitch = 17000, kYaw = -17000;
constexpr int kChartStrip = 120;  // the right end of the chart, where the newest point is
constexpr int kViewRows = 210;    // the 3D view above the statistics panel

enum class Mode { kQuiet, kMoving };

struct Options {
  int changes = 300;
  std::vector<Mode> modes{Mode::kQuiet, Mode::kMoving};
  QString png;
  int pollUs = 0;
  unsigned seed = std::random_device{}();
  QString kq = KQ_PATH;
};

void AddOptions(QCommandLineParser& p) {
  p.addOption({"changes", "Roll changes to time in each way (default 300).", "N"});
  p.addOption({"mode", "quiet, moving or both (default both).", "MODE"});
  p.addOption({"png", "Save the Roll box before and after the first quiet change.", "FILE"});
  p.addOption({"poll-us", "Pause between two rounds of grabs (default 0: none).", "N"});
  p.addOption({"seed", "Seed of the change moments and values.", "N"});
  p.addOption({"kq", "The kq program to run.", "PATH"});
}

std::optional<Options> ReadOptions(const QCommandLineParser& p) {
  Options o;
  if (p.isSet("changes")) o.changes = std::max(1, p.value("changes").toInt());
  if (p.isSet("poll-us")) o.pollUs = std::max(0, p.value("poll-us").toInt());
  if (p.isSet("seed")) o.seed = p.value("seed").toUInt();
  if (p.isSet("kq")) o.kq = p.value("kq");
  const QString mode = p.value("mode");
  if (mode == "quiet") o.modes = {Mode::kQuiet};
  if (mode == "moving") o.modes = {Mode::kMoving};
  if (!mode.isEmpty() && mode != "quiet" && mode != "moving" && mode != "both") {
    std::fprintf(stderr, "bench_latency: --mode is quiet, moving or both, not %s\n",
                 qPrintable(mode));
    return std::nullopt;
  }
  o.png = p.value("png");
  return o;
}

// The module's side of the line: a sample every 10 ms, Roll within the band set, held or a
// new value in every frame. What kq sends is read and dropped, so its writes never wait.
class Module {
 public:
  Module(const sim::PtyPort& pty, unsigned seed) : pty_(pty), random_(seed), next_(Clock::now()) {
    Set(0, Mode::kQuiet);
  }

  // The band from the next sample on; a held Roll is a new value of it.
  void Set(int band, Mode mode) {
    band_ = band;
    mode_ = mode;
    roll_ = Roll();
  }
  Clock::time_point nextDue() const { return next_; }
  bool lost() const { return lost_; }

  // Writes the sample that is due, if one is.
  void Tick() {
    Drain();
    const auto now = Clock::now();
    if (now < next_) return;
    if (mode_ == Mode::kMoving) roll_ = Roll();
    Write(HeldSample(roll_, kPitch, kYaw));
    // Behind by more than a few samples: go on from now rather than in a burst.
    next_ = now - next_ > 5 * kSamplePeriod ? now + kSamplePeriod : next_ + kSamplePeriod;
  }

 private:
  int16_t Roll() {
    std::uniform_int_distribution<int> value(kBands[band_].lo, kBands[band_].hi);
    int16_t next = roll_;
    while (next == roll_) next = int16_t(value(random_));
    return next;
  }
  void Drain() {
    uint8_t buf[4096];
    while (pty_.Read(buf, sizeof buf) > 0) {
    }
  }
  void Write(const std::vector<uint8_t>& sample) {
    for (size_t done = 0; done < sample.size() && !lost_;) {
      const long n = pty_.Write(sample.data() + done, sample.size() - done);
      if (n < 0) lost_ = true;
      if (n > 0) done += size_t(n);
      if (n == 0) {
        pollfd p{pty_.masterFd(), POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }

  const sim::PtyPort& pty_;
  std::mt19937 random_;
  int band_ = 0;
  Mode mode_ = Mode::kQuiet;
  int16_t roll_ = 0;
  Clock::time_point next_;
  bool lost_ = false;
};

using Pixels = std::vector<uint8_t>;  // B G R x, row by row

struct Rgb {
  int r, g, b;
};
bool Near(const uint8_t* px, Rgb c, int tolerance) {
  return std::abs(px[2] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance &&
         std::abs(px[0] - c.b) <= tolerance;
}

// Width of the Roll box's text: the span of columns with pixels unlike the background.
std::optional<double> TextWidth(const Pixels& px, const ScreenRect& r) {
  if (px.empty()) return std::nullopt;
  const uint8_t* bg = &px[size_t((3 * r.w + 3) * 4)];
  int first = r.w, last = -1;
  for (int y = 3; y < r.h - 3; ++y) {
    for (int x = 3; x < r.w - 3; ++x) {
      const uint8_t* p = &px[size_t((y * r.w + x) * 4)];
      if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) < 120) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  if (last < 0) return std::nullopt;
  return double(last - first + 1);
}

// Where Roll's newest point stands between Pitch's (0, at +170) and Yaw's (1, at -170): the
// newest column is the rightmost one the green curve reaches. `towards` picks the red pixel
// of that column nearest the band awaited, so a step's rising edge counts once it arrives.
std::optional<double> NewestPoint(const Pixels& px, const ScreenRect& r, int towards) {
  if (px.empty()) return std::nullopt;
  const auto at = [&](int x, int y) { return &px[size_t((y * r.w + x) * 4)]; };
  constexpr Rgb kRed{0xFF, 0, 0}, kGreen{0, 0x80, 0}, kYellow{0xFF, 0xFF, 0};
  for (int x = r.w - 1; x >= 0; --x) {
    double green = 0, yellow = 0, greens = 0, yellows = 0;
    std::optional<int> red;
    for (int y = 0; y < r.h; ++y) {
      const uint8_t* p = at(x, y);
      if (Near(p, kGreen, 30)) green += y, ++greens;
      if (Near(p, kYellow, 60)) yellow += y, ++yellows;
      if (Near(p, kRed, 60) && (!red || (towards == 1 ? y > *red : y < *red))) red = y;
    }
    if (greens == 0) continue;
    if (yellows == 0 || !red) return std::nullopt;
    const double top = green / greens, bottom = yellow / yellows;
    return (*red - top) / (bottom - top);
  }
  return std::nullopt;
}

// Pixels that differ between two grabs of one area.
double Differing(const Pixels& a, const Pixels& b) {
  double n = 0;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
  return n;
}

// Something on the screen that shows Roll, and how to tell the band it shows.
struct Target {
  const char* name;
  ScreenRect rect;
  // A figure of the pixels that tells the bands apart; `towards` is the band awaited.
  std::function<std::optional<double>(const Pixels&, int towards)> feature;
  double typical[2] = {0, 0};  // the figure in each band, learned

  std::optional<int> Band(const Pixels& px, int towards) const {
    const std::optional<double> f = feature(px, towards);
    if (!f) return std::nullopt;
    return std::abs(*f - typical[0]) <= std::abs(*f - typical[1]) ? 0 : 1;
  }
};

struct Timing {
  std::vector<double> latencyMs;
  int unseen = 0;   // changes not shown within kGiveUp
  int misread = 0;  // grabs during a spell that showed the other band
};

struct Run {
  std::vector<Timing> targets;
  std::vector<double> roundUs;  // between two rounds of grabs while a change is awaited
  double seconds = 0, kqCpu = 0, xCpu = 0;
};

// Roll within `band` for `d` while the samples go on; counts the grabs that read otherwise.
void Hold(Module& module, XScreen& x, const std::vector<Target>& targets, int band,
          Clock::duration d, Run* run) {
  const auto end = Clock::now() + d;
  while (Clock::now() < end) {
    std::this_thread::sleep_until(std::min(module.nextDue(), end));
    module.Tick();
    if (run == nullptr) continue;
    for (size_t i = 0; i < targets.size(); ++i) {
      const std::optional<int> shown = targets[i].Band(x.Grab(targets[i].rect), band);
      if (shown && *shown != band) ++run->targets[i].misread;
    }
  }
}

// Sends the next sample in `band` and grabs every target until each shows it.
void Change(Module& module, XScreen& x, const std::vector<Target>& targets, int band, Mode mode,
            const Options& o, Run& run) {
  module.Set(band, mode);
  std::this_thread::sleep_until(module.nextDue());
  module.Tick();
  const auto t0 = Clock::now();
  std::vector<bool> seen(targets.size(), false);
  for (auto last = t0; Clock::now() - t0 < kGiveUp;) {
    module.Tick();
    bool all = true;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (seen[i]) continue;
      const std::optional<int> shown = targets[i].Band(x.Grab(targets[i].rect), band);
      if (shown == band) {
        seen[i] = true;
        run.targets[i].latencyMs.push_back(Milliseconds(Clock::now() - t0));
      }
      all = all && seen[i];
    }
    if (all) return;
    const auto t1 = Clock::now();
    run.roundUs.push_back(Milliseconds(t1 - last) * 1000.0);
    last = t1;
    if (o.pollUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(o.pollUs));
  }
  for (size_t i = 0; i < targets.size(); ++i) run.targets[i].unseen += seen[i] ? 0 : 1;
}

void SavePng(const QString& path, const ScreenRect& box, const Pixels& before,
             const Pixels& after) {
  QImage both(box.w, box.h * 2 + 1, QImage::Format_RGB32);
  both.fill(Qt::white);
  for (const auto& [px, top] : {std::pair{&before, 0}, std::pair{&after, box.h + 1}}) {
    if (px->size() < size_t(box.w * box.h * 4)) continue;
    const QImage image(px->data(), box.w, box.h, box.w * 4, QImage::Format_RGB32);
    for (int y = 0; y < box.h; ++y)
      for (int xx = 0; xx < box.w; ++xx) both.setPixel(xx, y + top, image.pixel(xx, y));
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

bool StartKq(ChildProcess& kq, const Options& o, const std::string& display,
             const std::string& device, const std::string& home, std::string* error) {
  return kq.Start(
      {o.kq.toStdString(), "--port", device, "--baud", "921600", "--model", "KQ630", "--open"},
      OwnSession(display, home), home + "/kq.log", error);
}

// The window on the screen once kq has the device open and shows it.
std::optional<ScreenRect> WaitForWindow(ChildProcess& kq, const sim::PtyPort& pty, XScreen& x) {
  std::optional<ScreenRect> window;
  const bool up =
      WaitFor([&] { return pty.PeerConnected() || !kq.Running(); }, 20s) &&
      WaitFor([&] { return (window = x.FindWindow(layout::kTitle)) || !kq.Running(); }, 20s);
  return up && kq.Running() ? window : std::nullopt;
}

std::vector<Target> Targets(const ScreenRect& window) {
  const ScreenRect box = OnScreen(window, "Edit1");
  ScreenRect chart = OnScreen(window, "RPY");
  chart.x += chart.w - kChartStrip;
  chart.w = kChartStrip;
  ScreenRect view = OnScreen(window, "GLSceneViewer1");
  view.h = kViewRows;
  return {{"Roll box (Edit1)", box, [box](const Pixels& px, int) { return TextWidth(px, box); }},
          {"chart's newest point", chart,
           [chart](const Pixels& px, int towards) { return NewestPoint(px, chart, towards); }},
          {"3D view", view, nullptr}};
}

// Learns each target's figure in either band from spells of the module in motion; the 3D
// view's figure is its likeness to its picture in either band, taken first.
bool Learn(Module& module, XScreen& x, std::vector<Target>& targets) {
  Pixels views[2];
  for (int band : {1, 0}) {
    module.Set(band, Mode::kQuiet);
    Hold(module, x, targets, band, 1500ms, nullptr);
    views[band] = x.Grab(targets[2].rect);
  }
  targets[2].feature = [views](const Pixels& px, int) -> std::optional<double> {
    return Differing(px, views[0]) - Differing(px, views[1]);
  };
  for (int band : {1, 0}) {
    module.Set(band, Mode::kMoving);
    Hold(module, x, targets, band, 1000ms, nullptr);
    for (Target& t : targets) {
      std::vector<double> seen;
      for (int i = 0; i < 10; ++i) {
        Hold(module, x, targets, band, 30ms, nullptr);
        if (const std::optional<double> f = t.feature(x.Grab(t.rect), band)) seen.push_back(*f);
      }
      if (seen.size() < 5) {
        std::fprintf(stderr, "bench_latency: the %s shows nothing to read\n", t.name);
        return false;
      }
      std::sort(seen.begin(), seen.end());
      t.typical[band] = seen[seen.size() / 2];
    }
  }
  for (const Target& t : targets) {
    std::printf("learned            %s: %.1f in band 0, %.1f in band 1\n", t.name, t.typical[0],
                t.typical[1]);
    if (t.typical[0] == t.typical[1]) {
      std::fprintf(stderr, "bench_latency: the %s looks the same in both bands\n", t.name);
      return false;
    }
  }
  return true;
}

void Print(const char* mode, const Run& run, const std::vector<Target>& targets) {
  std::printf("%s (%.1f s, kq CPU %.1f %%, Xvfb CPU %.1f %%)\n", mode, run.seconds,
              100.0 * run.kqCpu / run.seconds, 100.0 * run.xCpu / run.seconds);
  for (size_t i = 0; i < targets.size(); ++i) {
    const Timing& t = run.targets[i];
    std::printf("  %-20s %s; unseen %d, misread %d\n", targets[i].name,
                Summary(t.latencyMs).c_str(), t.unseen, t.misread);
  }
  std::printf("  %-20s %s\n", "round of grabs", Summary(run.roundUs, "us").c_str());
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
  Module module(pty, o.seed);
  Hold(module, screen, {}, 0, 1000ms, nullptr);  // the boxes go from their text before data
  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3"}) {
    if (!screen.ClickBox(OnScreen(*window, box)))
      return Fail(std::string("a click on ") + box + " changed nothing on the screen");
  }
  std::vector<Target> targets = Targets(*window);
  if (!Learn(module, screen, targets)) return 1;
  std::printf("run                %d Roll changes each way (KQ630, 100 samples/s, seed %u, %s)\n",
              o.changes, o.seed, xvfb.display().c_str());

  std::mt19937 random(o.seed);
  std::uniform_int_distribution<int> holdMs(150, 400);
  int band = 0;
  for (const Mode mode : o.modes) {
    Run run;
    run.targets.resize(targets.size());
    module.Set(band, mode);
    Hold(module, screen, targets, band, 1000ms, nullptr);
    const double kq0 = ProcessCpuSeconds(kq.pid()), x0 = ProcessCpuSeconds(xvfb.pid());
    const auto start = Clock::now();
    for (int i = 0; i < o.changes && !module.lost() && kq.Running(); ++i) {
      Hold(module, screen, targets, band, holdMs(random) * 1ms, &run);
      const Pixels before = screen.Grab(targets[0].rect);
      band = 1 - band;
      Change(module, screen, targets, band, mode, o, run);
      if (i == 0 && mode == Mode::kQuiet && !o.png.isEmpty())
        SavePng(o.png, targets[0].rect, before, screen.Grab(targets[0].rect));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.kqCpu = ProcessCpuSeconds(kq.pid()) - kq0;
    run.xCpu = ProcessCpuSeconds(xvfb.pid()) - x0;
    if (module.lost() || !kq.Running()) {
      PrintTail(home + "/kq.log");
      return Fail("kq went away during the run");
    }
    Print(mode == Mode::kQuiet ? "quiet: Roll held, then changed"
                               : "moving: Roll a new value every frame, then a step",
          run, targets);
  }
  return 0;
}

}  // namespace
}  // namespace kq::bench

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCommandLineParser parser;
  kq::bench::AddOptions(parser);
  if (const std::optional<int> rc = kq::bench::ParseOrExplain(parser, argc, argv)) return *rc;
  const std::optional<kq::bench::Options> options = kq::bench::ReadOptions(parser);
  if (!options) return 2;
  return kq::bench::Main(*options);
}
