// Ceiling: a KQ630 stream as fast as a pseudo-terminal takes it into the real window on a
// private Xvfb, with the hex log shown, statistics on and the Roll, Pitch and Yaw curves
// drawn (--txt-log: the TXT log too). Meanwhile a check box of the window is clicked through
// the X server every --click-ms. Prints the rate received, whether any byte or frame was
// lost, and how long each click took to show on the box's pixels, grabbed from the server.
//   bench_ceiling [--seconds N] [--txt-log] [--box NAME] [--click-ms N] [--baud N]
#include <poll.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "../link/printingdialogs.h"
#include "app/Unit1.h"
#include "app/layout.h"
#include "app/recording.h"
#include "benchoptions.h"
#include "benchstats.h"
#include "childprocess.h"
#include "kq630stream.h"
#include "ptyport.h"
#include "view/datalog.h"
#include "xscreen.h"
#include "xvfbserver.h"

namespace kq::bench {
namespace {

using namespace std::chrono_literals;

constexpr size_t kCycleSamples = 4096;  // the motion the writer repeats
constexpr size_t kWriteChunk = 64 * 1024;

struct Options {
  double seconds = 30;
  bool txtLog = false;
  QString box = "CheckBox18";  // its handler only saves the choice: the stream goes on as it was
  int clickMs = 500;
  QString baud = "921600";
};

void AddOptions(QCommandLineParser& p) {
  p.addOption({"seconds", "Length of the run (default 30).", "N"});
  p.addOption({"txt-log", "Log to a TXT file too."});
  p.addOption({"box", "Check box to click (default CheckBox18).", "NAME"});
  p.addOption({"click-ms", "Time between two clicks (default 500).", "N"});
  p.addOption({"baud", "Baud rate put in the baud box (default 921600).", "N"});
}

Options ReadOptions(const QCommandLineParser& p) {
  Options o;
  if (p.isSet("seconds")) o.seconds = std::max(1.0, p.value("seconds").toDouble());
  if (p.isSet("click-ms")) o.clickMs = std::max(1, p.value("click-ms").toInt());
  if (p.isSet("box")) o.box = p.value("box");
  if (p.isSet("baud")) o.baud = p.value("baud");
  o.txtLog = p.isSet("txt-log");
  return o;
}

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Writes the samples over and over, as fast as the terminal takes them, on its own thread.
class StreamWriter {
 public:
  StreamWriter(const sim::PtyPort& pty, SampleRun run) : pty_(pty), run_(std::move(run)) {}
  ~StreamWriter() {
    if (thread_.joinable()) Stop();
  }

  void Start() {
    thread_ = std::thread([this] { Loop(); });
  }
  // Ends with the sample being written, so what went out is whole frames. The window goes
  // on reading meanwhile: a writer waiting for room would never finish otherwise.
  void Stop() {
    stop_ = true;
    while (!done_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread_.join();
  }

  uint64_t bytes() const { return bytes_; }
  uint64_t frames() const { return bytes_ / run_.sampleBytes * run_.framesPerSample; }
  bool failed() const { return failed_; }
  double cpuSeconds() const { return cpuSeconds_; }

 private:
  void Loop() {
    size_t at = 0;
    for (;;) {
      const size_t intoSample = bytes_ % run_.sampleBytes;
      if (failed_ || (stop_ && intoSample == 0)) break;
      size_t n = std::min(kWriteChunk, run_.bytes.size() - at);
      if (stop_) n = std::min(n, run_.sampleBytes - intoSample);
      pollfd p{pty_.masterFd(), POLLOUT, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const long w = pty_.Write(run_.bytes.data() + at, n);
      failed_ = w < 0;
      if (w <= 0) continue;
      at = (at + size_t(w)) % run_.bytes.size();
      bytes_ += uint64_t(w);
    }
    cpuSeconds_ = ThreadCpuSeconds();
    done_ = true;
  }

  const sim::PtyPort& pty_;
  const SampleRun run_;
  std::thread thread_;
  std::atomic<bool> stop_ = false, failed_ = false, done_ = false;
  std::atomic<uint64_t> bytes_ = 0;
  double cpuSeconds_ = 0;
};

// Clicks a check box through the X server every `period`, one click at a time: after each it
// grabs the box until its pixels change, which is the answer a user sees.
class Clicker {
 public:
  static constexpr auto kGiveUp = std::chrono::seconds(5);

  Clicker(const std::string& display, const ScreenRect& box, QPoint at, Clock::duration period)
      : screen_(display), box_(box), at_(at), period_(period) {}
  ~Clicker() {
    if (thread_.joinable()) Stop();
  }

  void Start() {
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() {
    stop_ = true;
    thread_.join();
  }

  // After Stop.
  const std::vector<double>& latencyMs() const { return latencyMs_; }
  // Clicks whose box did not change within kGiveUp.
  int unanswered() const { return unanswered_; }

 private:
  void Loop() {
    screen_.MoveTo(at_.x(), at_.y());  // the box lit up under the pointer before the first click
    for (auto next = Clock::now() + period_; !stop_; next += period_) {
      while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(5ms);
      if (stop_) return;
      const std::vector<uint8_t> before = screen_.Grab(box_);
      const auto sent = Clock::now();
      screen_.Click(at_.x(), at_.y());
      while (screen_.Grab(box_) == before) {
        if (stop_) return;
        if (Clock::now() - sent > kGiveUp) {
          ++unanswered_;
          break;
        }
      }
      if (Clock::now() - sent <= kGiveUp) latencyMs_.push_back(Milliseconds(Clock::now() - sent));
      next = std::max(next, Clock::now());
    }
  }

  XScreen screen_;
  const ScreenRect box_;
  const QPoint at_;
  const Clock::duration period_;
  std::thread thread_;
  std::atomic<bool> stop_ = false;
  std::vector<double> latencyMs_;
  int unanswered_ = 0;
};

void ProcessEventsFor(Clock::duration d) {
  const auto end = Clock::now() + d;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The box's indicator, in window coordinates.
QPoint IndicatorCentre(QCheckBox& box, QWidget& window) {
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect r = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  return box.mapTo(&window, r.center());
}

void SetUp(TForm1& form, const Options& o, const QString& device) {
  form.findChild<QComboBox*>("ComboBox6")->setEditText("KQ630");
  form.findChild<QComboBox*>("ComboBox1")->setEditText(device);
  form.findChild<QComboBox*>("ComboBox2")->setEditText(o.baud);
  for (const char* box : {"CheckBox13", "CheckBox15", "CheckBox1", "CheckBox2", "CheckBox3"})
    form.findChild<QCheckBox*>(box)->setChecked(true);
  if (o.txtLog) form.BitBtn7Click();
  form.btnOpenComClick();
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "bench_ceiling: %s\n", why.c_str());
  return 1;
}

struct Received {
  uint64_t bytes = 0;
  // The window's byte count goes back to 0 past 1 GiB; it is taken and zeroed often enough
  // that none is lost to that.
  void Take(StreamDecoder& d) {
    bytes += uint64_t(d.rxByteTotal);
    d.rxByteTotal = 0;
  }
};

// What a run found, as printed.
struct Outcome {
  double seconds = 0, windowCpu = 0, writerCpu = 0, xvfbCpu = 0;
  uint64_t receivedInRun = 0, writtenInRun = 0;           // at the end of the timed run
  uint64_t received = 0, written = 0, framesWritten = 0;  // once the line is drained
  bool writeFailed = false;
  DecoderCounters counters;
  std::vector<double> clickMs;
  int unanswered = 0;
};

// The stream and the clicks for o.seconds; then what is still on the line is taken in.
Outcome Stream(TForm1& form, QCheckBox& box, const ScreenRect& window, const Options& o,
               const XvfbServer& xvfb, const sim::PtyPort& pty) {
  const QPoint at = IndicatorCentre(box, form) + QPoint(window.x, window.y);
  const QPoint corner = box.mapTo(&form, QPoint(0, 0));
  Clicker clicker(xvfb.display(),
                  {window.x + corner.x(), window.y + corner.y(), box.width(), box.height()}, at,
                  o.clickMs * 1ms);
  StreamWriter writer(pty, SimulatedSamples(kCycleSamples));
  Received received;
  QTimer take;
  QObject::connect(&take, &QTimer::timeout, [&] { received.Take(form.decoder()); });
  take.start(50);

  Outcome out;
  const double windowCpu0 = ThreadCpuSeconds(), xvfbCpu0 = ProcessCpuSeconds(xvfb.pid());
  const auto start = Clock::now();
  writer.Start();
  clicker.Start();
  QEventLoop run;
  QTimer::singleShot(int(o.seconds * 1000), &run, &QEventLoop::quit);
  run.exec();
  received.Take(form.decoder());
  out.receivedInRun = received.bytes;
  out.writtenInRun = writer.bytes();
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.windowCpu = ThreadCpuSeconds() - windowCpu0;
  out.xvfbCpu = ProcessCpuSeconds(xvfb.pid()) - xvfbCpu0;

  clicker.Stop();
  writer.Stop();
  for (auto last = Clock::now(); received.bytes < writer.bytes() && Clock::now() - last < 3s;) {
    const uint64_t before = received.bytes;
    ProcessEventsFor(50ms);
    received.Take(form.decoder());
    if (received.bytes != before) last = Clock::now();
  }
  out.received = received.bytes;
  out.written = writer.bytes();
  out.framesWritten = writer.frames();
  out.writeFailed = writer.failed();
  out.writerCpu = writer.cpuSeconds();
  out.counters = form.decoder().counters;
  out.clickMs = clicker.latencyMs();
  out.unanswered = clicker.unanswered();
  return out;
}

using ull = unsigned long long;

void Print(const Outcome& r, const Options& o, const std::string& display, qint64 logBytes) {
  const DecoderCounters& c = r.counters;
  const bool lossless = !r.writeFailed && r.received == r.written &&
                        c.framesAccepted == r.framesWritten && c.sumFailures == 0 &&
                        c.shortFrames == 0 && c.unknownTypes == 0;
  std::printf("run                %.1f s, KQ630 unpaced into the window (%s baud in its box, %s)\n",
              r.seconds, qPrintable(o.baud), display.c_str());
  std::printf("features           hex log shown, statistics, Roll/Pitch/Yaw curves%s\n",
              o.txtLog ? ", TXT log" : "");
  std::printf("received           %.1f MB/s (%llu bytes; written %.1f MB/s)\n",
              double(r.receivedInRun) / r.seconds / 1e6, ull(r.receivedInRun),
              double(r.writtenInRun) / r.seconds / 1e6);
  std::printf("bytes              %llu written, %llu received\n", ull(r.written), ull(r.received));
  std::printf(
      "frames             %llu written, %llu decoded (sum failures %llu, short %llu, "
      "unknown %llu)\n",
      ull(r.framesWritten), ull(c.framesAccepted), ull(c.sumFailures), ull(c.shortFrames),
      ull(c.unknownTypes));
  std::printf("result             %s\n", lossless ? "nothing lost" : "BYTES OR FRAMES LOST");
  std::printf("click to pixels    %s (%s, every %d ms)\n", Summary(r.clickMs).c_str(),
              qPrintable(o.box), o.clickMs);
  std::printf("unanswered clicks  %d (the box unchanged %lld s after the click)\n", r.unanswered,
              static_cast<long long>(Clicker::kGiveUp.count()));
  std::printf("window thread CPU  %.1f %% of one core\n", 100.0 * r.windowCpu / r.seconds);
  std::printf("writer thread CPU  %.1f %% of one core\n", 100.0 * r.writerCpu / r.seconds);
  std::printf("Xvfb CPU           %.1f %% of one core\n", 100.0 * r.xvfbCpu / r.seconds);
  if (logBytes >= 0)
    std::printf("TXT log            %lld bytes\n", static_cast<long long>(logBytes));
}

int Run(const Options& o, XvfbServer& xvfb, const QString& home) {
  sim::PtyPort pty;
  std::string error;
  if (!pty.Open(&error)) return Fail(error);
  PrintingDialogs dialogs;
  FormOptions options;
  options.dialogs = &dialogs;
  options.settingsPath = home + "/Basic_Set_620.ini";
  options.logFolder = home;
  TForm1 form(options);
  form.show();
  SetUp(form, o, QString::fromStdString(pty.slavePath()));
  if (!form.session().portOpen()) return Fail("the window did not open " + pty.slavePath());
  auto* box = form.findChild<QCheckBox*>(o.box);
  if (box == nullptr || !box->isVisible())
    return Fail("no visible check box " + o.box.toStdString());

  XScreen screen(xvfb.display());
  std::optional<ScreenRect> window;
  for (int i = 0; i < 500 && !(window = screen.FindWindow(layout::kTitle)); ++i)
    ProcessEventsFor(20ms);
  if (!window) return Fail("the window did not appear on " + xvfb.display());
  ProcessEventsFor(500ms);

  const Outcome outcome = Stream(form, *box, *window, o, xvfb, pty);
  const QString logPath = form.dataLog().fileName();
  if (form.dataLog().logging()) form.BitBtn7Click();
  form.btnCloseComClick();
  Print(outcome, o, xvfb.display(), logPath.isEmpty() ? -1 : QFileInfo(logPath).size());
  return 0;
}

}  // namespace
}  // namespace kq::bench

int main(int argc, char* argv[]) {
  QCommandLineParser parser;
  kq::bench::AddOptions(parser);
  if (const std::optional<int> rc = kq::bench::ParseOrExplain(parser, argc, argv)) return *rc;
  const kq::bench::Options options = kq::bench::ReadOptions(parser);
  QTemporaryDir dir;
  std::string error;
  kq::bench::XvfbServer xvfb;
  if (!xvfb.Start(dir.filePath("xvfb.log").toStdString(), &error)) return kq::bench::Fail(error);
  qputenv("DISPLAY", xvfb.display().c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  QApplication app(argc, argv);
  return kq::bench::Run(options, xvfb, dir.path());
}
