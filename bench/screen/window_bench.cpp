// The kq program itself, end to end, as a user runs it: kq-sim flat out on a pseudo-terminal,
// kq started on it with its log and capture on (its settings file and --open --log), on a
// private Xvfb; the hex log, the statistics and the Roll, Pitch and Yaw curves switched on
// by clicks through XTest where the layout table places their boxes. Each feature is seen
// to be on before anything is measured: the hex box and the chart change on the screen,
// the log and the capture grow. Then over --seconds: kq's CPU and the X server's, kq's
// context switches (every thread), the frames the X server drew, resident memory at the
// start and the end; after it, the capture is decoded and held against the log's rows.
//   bench_window [--seconds N] [--baud N] [--csv] [--kq PATH] [--sim PATH]
// Works against any kq build with the same command line, settings keys and layout.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/layout.h"
#include "benchoptions.h"
#include "benchstats.h"
#include "childprocess.h"
#include "controlrect.h"
#include "protocol/capture.h"
#include "protocol/decodersink.h"
#include "protocol/streamdecoder.h"
#include "xscreen.h"
#include "xvfbserver.h"

namespace kq::bench {
namespace {

using namespace std::chrono_literals;

// The boxes a click switches on, all unticked when the window opens.
constexpr const char* kBoxes[] = {"CheckBox13", "CheckBox15", "CheckBox1", "CheckBox2",
                                  "CheckBox3"};

struct Options {
  double seconds = 20;
  std::string baud = "921600";
  bool csv = false;
  QString kq = KQ_PATH;
  QString sim = KQ_SIM_PATH;
};

void AddOptions(QCommandLineParser& p) {
  p.addOption({"seconds", "Length of the measured span (default 20).", "N"});
  p.addOption({"baud", "The simulator's line rate and kq's --baud (default 921600).", "N"});
  p.addOption({"csv", "Log CSV instead of TXT."});
  p.addOption({"kq", "The kq program to run.", "PATH"});
  p.addOption({"sim", "The kq-sim program to run.", "PATH"});
}

Options ReadOptions(const QCommandLineParser& p) {
  Options o;
  if (p.isSet("seconds")) o.seconds = std::max(1.0, p.value("seconds").toDouble());
  if (p.isSet("baud")) o.baud = p.value("baud").toStdString();
  if (p.isSet("kq")) o.kq = p.value("kq");
  if (p.isSet("sim")) o.sim = p.value("sim");
  o.csv = p.isSet("csv");
  return o;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "bench_window: %s\n", why.c_str());
  return 1;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A field of /proc/PID/status ("VmRSS:", "voluntary_ctxt_switches:"), as a number.
long long StatusField(const std::string& statusPath, std::string_view field) {
  std::ifstream in(statusPath);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, field.size(), field) == 0) return std::atoll(line.c_str() + field.size());
  }
  return -1;
}

// Context switches of every thread the process has now, voluntary and not.
struct Switches {
  long long count = 0;
  int threads = 0;
};
Switches ContextSwitches(pid_t pid) {
  Switches s;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const std::string status = (tasks + '/' + t + "/status").toStdString();
    const long long v = StatusField(status, "voluntary_ctxt_switches:");
    const long long n = StatusField(status, "nonvoluntary_ctxt_switches:");
    if (v < 0 || n < 0) continue;  // ended meanwhile
    s.count += v + n;
    ++s.threads;
  }
  return s;
}

double ResidentMb(pid_t pid) {
  return double(StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS:")) / 1024.0;
}

// Bytes a process has written so far (/proc/PID/io).
long long Written(pid_t pid) {
  return StatusField("/proc/" + std::to_string(pid) + "/io", "wchar:");
}

qint64 FileSize(const QString& path) { return path.isEmpty() ? -1 : QFileInfo(path).size(); }

// The log and the capture kq writes in `folder`, by their suffixes.
struct Files {
  QString log, capture;
};
Files FindFiles(const QString& folder, bool csv) {
  Files f;
  for (const QFileInfo& i : QDir(folder).entryInfoList(QDir::Files)) {
    const QString suffix = i.suffix().toLower();
    if (suffix == (csv ? "csv" : "txt")) f.log = i.filePath();
    if (suffix == "kqcap") f.capture = i.filePath();
  }
  return f;
}

// What the capture holds, decoded as the window decodes it.
struct Decoded {
  uint64_t bytes = 0, frames = 0, euler = 0;
  DecoderCounters counters;
  bool readable = false;
};
class EulerCount : public FrameByFrameSink {
 public:
  uint64_t euler = 0;
  void OnFrame(const FrameReport& frame, const LiveData&) override {
    if (frame.Is(FrameReport::kEulerKinds)) ++euler;
  }
};
Decoded DecodeCapture(const QString& path) {
  Decoded d;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return d;
  const QByteArray bytes = file.readAll();
  CaptureReader reader;
  reader.Feed({reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())});
  reader.Finish();
  EulerCount sink;
  StreamDecoder decoder(sink);
  CaptureStatus st;
  while ((st = reader.Next()) != CaptureStatus::kEnd && st != CaptureStatus::kError) {
    if (st != CaptureStatus::kRecord) continue;
    const std::span<const uint8_t> block = reader.record().bytes;
    d.bytes += block.size();
    decoder.DecodeIncoming(block.data(), block.size(), ModuleModel::kKq630);
  }
  d.readable = st == CaptureStatus::kEnd;
  d.counters = decoder.counters;
  d.frames = decoder.counters.framesAccepted;
  d.euler = sink.euler;
  return d;
}

// Rows of the log after its header line.
long long LogRows(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().count('\n') - 1;
}

using Pixels = std::vector<uint8_t>;  // B G R x, row by row

// Pixels of the area in the colour (r, g, b), within `tolerance` on each channel.
int CountColour(const Pixels& px, int r, int g, int b, int tolerance = 40) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    n += std::abs(px[i + 2] - r) <= tolerance && std::abs(px[i + 1] - g) <= tolerance &&
         std::abs(px[i] - b) <= tolerance;
  }
  return n;
}

// Whether the area's pixels change within `d` (it is being redrawn with new content).
bool Moves(XScreen& x, const ScreenRect& r, Clock::duration d) {
  const std::vector<uint8_t> first = x.Grab(r);
  return WaitFor([&] { return x.Grab(r) != first; }, d);
}

bool StartSim(ChildProcess& sim, const Options& o, const std::string& home, std::string* device,
              std::string* error) {
  const std::string out = home + "/sim.out";
  if (!sim.Start({o.sim.toStdString(), "--model", "KQ630", "--flat-out", o.baud}, {}, out, error))
    return false;
  // Its first line on standard output is the device; messages go to the same file.
  const bool named = WaitFor(
      [&] {
        std::istringstream text(ReadText(out));
        for (std::string line; std::getline(text, line);) {
          if (line.rfind("/dev/", 0) == 0) *device = line;
        }
        return !device->empty() || !sim.Running();
      },
      10s);
  if (!named || device->empty() ||
      QFileInfo(QString::fromStdString(*device)).canonicalFilePath().startsWith("/dev/pts/") ==
          false) {
    *error = "the simulator gave no pseudo-terminal: " + ReadText(out);
    return false;
  }
  return true;
}

// The settings file kq reads at start: the log's format and folder, the capture on.
bool WriteSettings(const std::string& home, const Options& o, const QString& logFolder) {
  const QString dir = QString::fromStdString(home) + "/config/KQ Electronic";
  QDir().mkpath(dir);
  QDir().mkpath(logFolder);
  QFile ini(dir + "/Basic_Set_620.ini");
  if (!ini.open(QIODevice::WriteOnly)) return false;
  ini.write(QStringLiteral("[Options]\nLogFormat=%1\nCapture=1\nLogFolder=%2\n")
                .arg(o.csv ? "CSV" : "TXT", logFolder)
                .toUtf8());
  return ini.error() == QFileDevice::NoError;
}

// The terminals the process holds open (a serial port among them would be one).
QStringList Terminals(pid_t pid) {
  QStringList held;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
    const QString target = QFileInfo(fds + '/' + fd).symLinkTarget();
    if ((target.startsWith("/dev/pts/") || target.startsWith("/dev/tty") ||
         target.startsWith("/dev/serial/")) &&
        !held.contains(target))
      held << target;
  }
  return held;
}

struct Span {
  double seconds = 0, kqCpu = 0, xCpu = 0, rssStart = 0, rssEnd = 0;
  long long switches = 0, simBytes = 0;
  int threads = 0;
  std::vector<uint64_t> frames;  // drawn: anywhere, the chart, the 3D view, the Roll box
  double frameSeconds = 0;
};

// CPU, switches and memory over `seconds` untouched; then the frames drawn over a shorter
// span of their own, as counting them costs the X server a little.
Span Measure(pid_t kq, pid_t xvfb, pid_t sim, double seconds, const std::string& display,
             const ScreenRect& window) {
  Span s;
  s.rssStart = ResidentMb(kq);
  const Switches sw0 = ContextSwitches(kq);
  const double kq0 = ProcessCpuSeconds(kq), x0 = ProcessCpuSeconds(xvfb);
  const long long sim0 = Written(sim);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  s.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  s.kqCpu = ProcessCpuSeconds(kq) - kq0;
  s.xCpu = ProcessCpuSeconds(xvfb) - x0;
  const Switches sw1 = ContextSwitches(kq);
  s.switches = sw1.count - sw0.count;
  s.threads = sw1.threads;
  s.simBytes = Written(sim) - sim0;
  s.rssEnd = ResidentMb(kq);

  ScreenRect view = OnScreen(window, "GLSceneViewer1");
  // The statistics panel lies over its foot.
  view.h = ControlRect("Panel1")->y - ControlRect("GLSceneViewer1")->y;
  DrawCounter draws(display, {OnScreen(window, "RPY"), view, OnScreen(window, "Edit1")});
  if (!draws.ok()) return s;
  const std::vector<uint64_t> f0 = draws.Frames();
  const auto f0At = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 5.0)));
  const std::vector<uint64_t> f1 = draws.Frames();
  s.frameSeconds = std::chrono::duration<double>(Clock::now() - f0At).count();
  for (size_t i = 0; i < f1.size(); ++i) s.frames.push_back(f1[i] - f0[i]);
  return s;
}

void PrintSpan(const Span& s, const Options& o) {
  const auto pct = [&](double cpu) { return 100.0 * cpu / s.seconds; };
  std::printf("run                %.1f s, KQ630 flat out at %s baud, %s log and capture\n",
              s.seconds, o.baud.c_str(), o.csv ? "CSV" : "TXT");
  std::printf("kq                 %s\n", qPrintable(o.kq));
  std::printf("stream rate        %.3f MB/s written by the simulator (the line carries %.3f)\n",
              double(s.simBytes) / s.seconds / 1e6, std::stod(o.baud) / 10 / 1e6);
  std::printf("CPU                %.2f %% of one core\n", pct(s.kqCpu));
  std::printf("X server           %.2f %% of one core\n", pct(s.xCpu));
  const double switches = double(s.switches) / s.seconds;
  std::printf("context switches   %.0f per second (%d threads)\n", switches, s.threads);
  if (s.frames.size() == 4 && s.frameSeconds > 0) {
    const auto rate = [&](uint64_t n) { return double(n) / s.frameSeconds; };
    std::printf(
        "drawn frames       %.1f per second (the chart in %.1f, the 3D view in %.1f, the Roll "
        "box in %.1f)\n",
        rate(s.frames[0]), rate(s.frames[1]), rate(s.frames[2]), rate(s.frames[3]));
    std::printf("wake-ups           %.2f per drawn frame\n",
                s.frames[0] > 0 ? switches / rate(s.frames[0]) : 0.0);
  } else {
    std::printf("drawn frames       not counted (no DAMAGE extension)\n");
  }
  std::printf("resident memory    %.1f MB at the start, %.1f MB at the end (growth %.2f MB)\n",
              s.rssStart, s.rssEnd, s.rssEnd - s.rssStart);
}

// Every feature on: the boxes clicked, their effects and the files seen.
bool SwitchOn(XScreen& x, const ScreenRect& window, const Files& files, std::string* error) {
  for (const char* name : kBoxes) {
    if (!x.ClickBox(OnScreen(window, name))) {
      *error = std::string("a click on ") + name + " changed nothing on the screen";
      return false;
    }
  }
  const ScreenRect chart = OnScreen(window, "RPY");
  // Its labels are aqua and its figures fuchsia, colours the 3D view behind it has not.
  const ScreenRect stats = OnScreen(window, "Panel1");
  struct Seen {
    const char* what;
    bool on;
  };
  const auto chartPx = [&] { return x.Grab(chart); };
  std::vector<uint8_t> plot;
  const bool curves = WaitFor(
      [&] {
        plot = chartPx();
        return CountColour(plot, 0xFF, 0, 0, 60) > 50 && CountColour(plot, 0, 0x80, 0, 30) > 50 &&
               CountColour(plot, 0xFF, 0xFF, 0, 60) > 50;
      },
      5s);
  const auto statsUp = [&] {
    const Pixels px = x.Grab(stats);
    return CountColour(px, 0, 0xFF, 0xFF, 30) > 20 && CountColour(px, 0xFF, 0, 0xFF, 30) > 20;
  };
  const qint64 log0 = FileSize(files.log), cap0 = FileSize(files.capture);
  const Seen seen[] = {
      {"the hex box (Memo2) shows the stream", Moves(x, OnScreen(window, "Memo2"), 2s)},
      {"the statistics panel (Panel1) is up", WaitFor(statsUp, 3s)},
      {"the Roll, Pitch and Yaw curves are drawn", curves},
      {"the chart moves", Moves(x, chart, 2s)},
      {"the log grows", WaitFor([&] { return FileSize(files.log) > log0; }, 3s)},
      {"the capture grows", WaitFor([&] { return FileSize(files.capture) > cap0; }, 3s)},
  };
  for (const Seen& s : seen) {
    std::printf("seen on            %s: %s\n", s.what, s.on ? "yes" : "NO");
    if (!s.on) *error = std::string("not on: ") + s.what;
  }
  return error->empty();
}

int Main(const Options& o) {
  QTemporaryDir dir;
  const std::string home = dir.path().toStdString();
  const QString logFolder = dir.filePath("logs");
  std::string error;
  if (!WriteSettings(home, o, logFolder)) return Fail("cannot write the settings file");
  XvfbServer xvfb;
  if (!xvfb.Start(home + "/xvfb.log", &error)) return Fail(error);
  XScreen screen(xvfb.display());
  if (!screen.ok()) return Fail("cannot connect to " + xvfb.display());
  ChildProcess sim, kq;
  std::string device;
  if (!StartSim(sim, o, home, &device, &error)) return Fail(error);
  if (!kq.Start({o.kq.toStdString(), "--port", device, "--baud", o.baud, "--model", "KQ630",
                 "--open", "--log"},
                OwnSession(xvfb.display(), home), home + "/kq.log", &error))
    return Fail(error);
  const QString pts = QFileInfo(QString::fromStdString(device)).canonicalFilePath();
  std::optional<ScreenRect> window;
  if (!WaitFor([&] { return (window = screen.FindWindow(layout::kTitle)) || !kq.Running(); },
               20s) ||
      !kq.Running() || !WaitFor([&] { return Terminals(kq.pid()).contains(pts); }, 10s))
    return Fail("kq did not show its window with " + device +
                " open: " + ReadText(home + "/kq.log"));
  std::this_thread::sleep_for(1s);  // the first frames drawn are start-up, not the stream's
  const Files files = FindFiles(logFolder, o.csv);
  if (files.log.isEmpty() || files.capture.isEmpty())
    return Fail("kq started no log and capture in " + logFolder.toStdString());
  if (!SwitchOn(screen, *window, files, &error)) return Fail(error);
  const QStringList terminals = Terminals(kq.pid());
  std::printf("terminals held     %s\n", qPrintable(terminals.join(", ")));
  if (terminals != QStringList{pts})
    return Fail("kq holds more terminals than the simulator's " + pts.toStdString());
  std::this_thread::sleep_for(1s);

  const Span span = Measure(kq.pid(), xvfb.pid(), sim.pid(), o.seconds, xvfb.display(), *window);
  PrintSpan(span, o);

  // The stream stops where it is, with the line still up: kq takes what is on it, then a
  // click ends the log and its capture.
  kill(sim.pid(), SIGSTOP);
  qint64 held = -1;
  WaitFor(
      [&] {
        const qint64 now = FileSize(files.capture);
        std::this_thread::sleep_for(300ms);
        return (held = now) == FileSize(files.capture);
      },
      10s);
  const std::vector<std::string> titles = screen.WindowTitles();
  if (!screen.ClickBox(OnScreen(*window, "BitBtn7")))
    std::printf("log button         the click changed nothing on the screen\n");
  WaitFor([&] { return FileSize(files.capture) == held && held > 0; }, 2s);
  std::this_thread::sleep_for(500ms);
  kill(sim.pid(), SIGCONT);
  sim.Stop();

  const Decoded d = DecodeCapture(files.capture);
  const long long rows = LogRows(files.log);
  const uint64_t broken = d.counters.sumFailures + d.counters.shortFrames + d.counters.unknownTypes;
  // A CSV row is an Euler frame; a TXT row is a block read, so only CSV rows are counted.
  const uint64_t lost =
      o.csv && d.euler > uint64_t(std::max(rows, 0LL)) ? d.euler - uint64_t(rows) : 0;
  std::printf("capture            %llu bytes, %llu frames, %llu of them Euler (%s)\n",
              static_cast<unsigned long long>(d.bytes), static_cast<unsigned long long>(d.frames),
              static_cast<unsigned long long>(d.euler), d.readable ? "read whole" : "DAMAGED");
  std::printf("log rows           %lld\n", rows);
  // A byte lost between the port and the capture breaks a frame; a frame the log missed
  // is a row fewer than the capture's Euler frames.
  std::printf("frames lost        %llu (broken in the capture %llu, Euler rows missing %s)\n",
              static_cast<unsigned long long>(broken + lost),
              static_cast<unsigned long long>(broken),
              o.csv ? std::to_string(lost).c_str() : "not counted: TXT rows are blocks");
  std::string others;
  for (const std::string& t : titles) {
    if (t != layout::kTitle) others += (others.empty() ? "" : ", ") + ("\"" + t + "\"");
  }
  std::printf("other windows      %s\n", others.empty() ? "none" : others.c_str());
  const bool ok = d.readable && broken + lost == 0 && others.empty() && kq.Running();
  std::printf("result             %s\n", ok ? "nothing lost" : "LOST DATA OR A BOX");
  kq.Stop();
  return 0;
}

}  // namespace
}  // namespace kq::bench

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is known, also into a pipe
  QCommandLineParser parser;
  kq::bench::AddOptions(parser);
  if (const std::optional<int> rc = kq::bench::ParseOrExplain(parser, argc, argv)) return *rc;
  return kq::bench::Main(kq::bench::ReadOptions(parser));
}
