// End to end: the simulator flat out into the real window, with its real
// message boxes, the hex log shown, statistics on, the Euler curves drawn and
// logging on. Prints what was lost, the longest event-loop stall, the CPU of
// the window and of the X server, resident memory and every box that came up.
//   bench_e2e [SECONDS] [BAUD] [MODEL]      defaults: 60 921600 KQ630 (or KQ620)
// The window is drawn on an X server of its own (Xvfb on a free display) when
// DISPLAY is unset or XVFB=1; QT_QPA_PLATFORM=offscreen draws without one.
// OFF="CheckBox13 log" (names split by spaces or commas: CheckBox13 hex log,
// CheckBox15 statistics, CheckBox1-3 curves, log) leaves those features off.
// NOISE=1 replaces every byte by a random one (no frame ever decodes: the hex
// log must stay bounded); BOX=1 logs to /dev/full, so the log's "No space left
// on device" box stays up for the whole run. CSV=1 logs CSV instead of TXT,
// CAPTURE=1 captures the raw bytes beside the log; both are checked against
// what the simulator sent. MAGVIEW=1 opens the magnetometer coverage view beside the window
// for the whole run.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/Unit1.h"
#include "app/recording.h"
#include "childprocess.h"
#include "protocol/capture.h"
#include "view/datalog.h"
#include "view/magcoverageview.h"

namespace {

using kq::bench::ChildProcess;

// What OFF may name: the features a run switches on.
const QStringList kFeatures{"CheckBox13", "CheckBox15", "CheckBox1",
                            "CheckBox2",  "CheckBox3",  "log"};

struct Options {
  double seconds = 60;
  QString baud = "921600";
  QString model = "KQ630";
  QStringList off;
  QString noise;
  bool box = false, csv = false, capture = false, magView = false;
};

std::optional<Options> ParseOptions(int argc, char* argv[], QString& error) {
  Options o;
  if (argc > 4) error = "too many arguments";
  if (argc > 1) o.seconds = QString(argv[1]).toDouble();
  if (argc > 2) o.baud = argv[2];
  if (argc > 3) o.model = argv[3];
  bool baudOk = false;
  const long baud = o.baud.toLong(&baudOk);
  if (!(o.seconds > 0))
    error = QStringLiteral("SECONDS '%1' is not a positive number").arg(argv[1]);
  if (!baudOk || baud < 50 || baud > 100000000) error = "BAUD must be 50..100000000";
  // The frame count below knows the cycles of these two.
  if (o.model != "KQ630" && o.model != "KQ620") error = "MODEL must be KQ630 or KQ620";
  o.off = qEnvironmentVariable("OFF").split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
  for (const QString& name : std::as_const(o.off)) {
    if (!kFeatures.contains(name))
      error = QStringLiteral("OFF names '%1'; known: %2").arg(name, kFeatures.join(' '));
  }
  o.noise = qEnvironmentVariable("NOISE");
  o.box = qEnvironmentVariableIsSet("BOX");
  o.csv = qEnvironmentVariableIsSet("CSV");
  o.capture = qEnvironmentVariableIsSet("CAPTURE");
  o.magView = qEnvironmentVariableIsSet("MAGVIEW");
  if (!error.isEmpty()) return std::nullopt;
  return o;
}

// Where the window is drawn. The X server's CPU is measured only if it is ours.
struct Screen {
  kq::bench::OwnXServer server;
  bool own = false;
  QString what;
};

bool SetUpScreen(Screen& s, const QString& serverLog) {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && platform != "xcb") {
    s.what = platform + ", no X server";
    return true;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsSet("XVFB")) {
    if (!s.server.Start(serverLog)) return false;
    s.own = true;
    qputenv("DISPLAY", s.server.display().toLocal8Bit());
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  s.what = QStringLiteral("xcb on %1 %2")
               .arg(s.own ? "our Xvfb" : "the given display", qEnvironmentVariable("DISPLAY"));
  return true;
}

// Every message box the window shows is reported: a benchmark must not hide an error.
class BoxWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr) return false;
    for (const Seen& s : std::as_const(seen_))
      if (s.box == box) return false;
    const QString text = QStringLiteral("[%1] %2").arg(box->windowTitle(), box->text());
    seen_.push_back({box, text.simplified(), double(clock_.elapsed()) / 1000.0});
    std::fprintf(stderr, "bench_e2e: box up: %s\n", qPrintable(seen_.back().text));
    return false;
  }

  void Print() const {
    if (seen_.isEmpty()) std::printf("message boxes      none\n");
    for (const Seen& s : seen_) {
      std::printf("message box        at %.1f s, %s: %s\n", s.at,
                  s.box && s.box->isVisible() ? "still up" : "closed", qPrintable(s.text));
    }
  }

 private:
  struct Seen {
    QPointer<QMessageBox> box;
    QString text;
    double at;
  };
  QList<Seen> seen_;
  QElapsedTimer clock_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
};

QString StartSimulator(ChildProcess& sim, const Options& o, const QTemporaryDir& dir) {
  QStringList argv{KQ_SIM_PATH, "--model", o.model, "--flat-out", o.baud};
  if (!o.noise.isEmpty()) argv << "--noise" << o.noise;
  if (!sim.Start(argv, dir.filePath("sim.out"), dir.filePath("sim.err"))) return {};
  for (int i = 0; i < 100 && sim.Running(); ++i) {
    QFile out(dir.filePath("sim.out"));
    if (out.open(QIODevice::ReadOnly)) {
      const QString device = QString::fromLocal8Bit(out.readLine()).trimmed();
      if (!device.isEmpty()) return device;
    }
    usleep(50000);
  }
  return {};
}

// What the simulator says it did, from its last line when it stops.
struct SimReport {
  unsigned long long generated = 0, sent = 0, received = 0, dropped = 0;
  QString last;  // its last line
  bool complete = false;
};

SimReport StopSimulator(ChildProcess& sim, const QTemporaryDir& dir) {
  sim.Stop();
  QFile err(dir.filePath("sim.err"));
  SimReport r;
  if (!err.open(QIODevice::ReadOnly)) return r;
  r.last = QString::fromLocal8Bit(err.readAll()).trimmed().section('\n', -1);
  r.complete = std::sscanf(r.last.section(';', 1).toLatin1().constData(),
                           " %llu frames generated, %llu bytes sent, %llu bytes received, %llu",
                           &r.generated, &r.sent, &r.received, &r.dropped) == 4;
  return r;
}

void SwitchFeaturesOn(kq::TForm1& form, const Options& o, const QString& device) {
  form.findChild<QComboBox*>("ComboBox6")->setEditText(o.model);
  form.findChild<QComboBox*>("ComboBox1")->setEditText(device);
  form.findChild<QComboBox*>("ComboBox2")->setEditText(o.baud);
  for (const QString& name : kFeatures) {
    if (name != "log" && !o.off.contains(name)) form.findChild<QCheckBox*>(name)->setChecked(true);
  }
  form.ui().CheckBox17->setChecked(o.csv);
  form.ui().CheckBox18->setChecked(o.capture);
  if (!o.off.contains("log") && !o.box) form.BitBtn7Click();
  if (o.magView) form.BitBtn9Click();
}

// The first frames drawn are start-up, not the stream's cost.
void WaitExposed(QWidget& window) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000 && !(window.windowHandle() && window.windowHandle()->isExposed()))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);  // all threads, the X connection's reader among them
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ResidentMb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> f = statm.readAll().split(' ');
  return f.size() > 1 ? f[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Measured {
  double elapsed = 0, cpu = 0, serverCpu = -1, rssAt10 = 0, rssEnd = 0;
  int64_t bytesIn = 0;  // what the window took in the span
  qint64 worstStallMs = 0;
};

// Runs the event loop for `seconds`; the window's and the X server's CPU over the same span.
Measured Measure(double seconds, pid_t server, const kq::StreamDecoder& decoder) {
  Measured m;
  // The longest gap between ticks of a 10 ms timer is the worst stall.
  QElapsedTimer wall, gap;
  QEventLoop run;  // not app.exec(): quitting the application would close the window
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    m.worstStallMs = std::max(m.worstStallMs, gap.restart() - 10);
    if (m.rssAt10 == 0 && wall.elapsed() >= 10000) m.rssAt10 = ResidentMb();
    if (wall.elapsed() >= qint64(seconds * 1000)) run.quit();
  });
  const double serverStart = server > 0 ? kq::bench::ProcessCpuSeconds(server) : -1;
  const double cpuStart = CpuSeconds();
  const int32_t rxStart = decoder.rxByteTotal;
  wall.start();
  gap.start();
  probe.start(10);
  run.exec();
  m.cpu = CpuSeconds() - cpuStart;
  m.bytesIn = int64_t(decoder.rxByteTotal) - rxStart;
  if (m.bytesIn < 0) m.bytesIn += kq::kRxByteTotalWrap;  // wrapped once: short by the last block
  const double serverEnd = server > 0 ? kq::bench::ProcessCpuSeconds(server) : -1;
  m.elapsed = double(wall.elapsed()) / 1000.0;
  if (serverStart >= 0 && serverEnd >= 0) m.serverCpu = serverEnd - serverStart;
  m.rssEnd = ResidentMb();
  return m;
}

// Whole frames in the first `bytes` bytes of the simulator's cycle: Euler,
// acc, gyr, mag (KQ630 only; 11 bytes each) and quaternion (13).
uint64_t FramesIn(uint64_t bytes, bool withMag) {
  std::vector<uint64_t> sizes{11, 11, 11, 11, 13};
  if (!withMag) sizes.erase(sizes.begin() + 3);
  uint64_t cycle = 0;
  for (const uint64_t s : sizes) cycle += s;
  uint64_t frames = bytes / cycle * sizes.size();
  uint64_t rest = bytes % cycle;
  for (const uint64_t s : sizes) {
    if (rest < s) break;
    rest -= s;
    ++frames;
  }
  return frames;
}

// Euler frames among them: each cycle begins with one.
uint64_t EulerFramesIn(uint64_t bytes, bool withMag) {
  const uint64_t cycle = withMag ? 11 * 4 + 13 : 11 * 3 + 13;
  return bytes / cycle + (bytes % cycle >= 11 ? 1 : 0);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

uint64_t CapturedBytes(const QString& path) {
  const QByteArray file = ReadAll(path);
  kq::CaptureReader reader;
  reader.Feed({reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())});
  reader.Finish();
  uint64_t held = 0;
  for (kq::CaptureStatus st;
       (st = reader.Next()) != kq::CaptureStatus::kEnd && st != kq::CaptureStatus::kError;) {
    if (st == kq::CaptureStatus::kRecord) held += reader.record().bytes.size();
  }
  return held;
}

using ull = unsigned long long;

void PrintRun(const Options& o, const Screen& screen, const QWidget& window, const Measured& m,
              const SimReport& sim, double wakeups) {
  std::printf("duration           %.1f s (%s, %s baud, flat out)\n", m.elapsed, qPrintable(o.model),
              qPrintable(o.baud));
  std::printf("window             %dx%d, %s\n", window.width(), window.height(),
              qPrintable(screen.what));
  std::printf("bytes sent         %llu\n", sim.sent);
  std::printf("stream rate        %.3f MB/s into the window (the line carries %.3f MB/s)\n",
              double(m.bytesIn) / m.elapsed / 1e6, o.baud.toDouble() / 10 / 1e6);
  std::printf("port wake-ups      %.0f per second\n", wakeups / m.elapsed);
  std::printf("worst stall        %lld ms\n", static_cast<long long>(m.worstStallMs));
  std::printf("CPU                %.1f %% of one core\n", 100.0 * m.cpu / m.elapsed);
  if (m.serverCpu >= 0) {
    std::printf("X server           %.1f %% of one core (Xvfb %s)\n",
                100.0 * m.serverCpu / m.elapsed, qPrintable(screen.server.display()));
  } else {
    std::printf("X server           not measured (%s)\n", qPrintable(screen.what));
  }
  std::printf("resident memory    %.1f MB at 10 s, %.1f MB at the end (growth %.2f MB)\n",
              m.rssAt10, m.rssEnd, m.rssEnd - m.rssAt10);
}

// Whether every byte and frame the simulator sent arrived, in the window and in the files.
void PrintLosses(const Options& o, kq::TForm1& form, const SimReport& sim, bool loggingAtEnd,
                 const QString& logPath, const QString& capturePath) {
  const kq::StreamDecoder& d = form.decoder();
  const bool mag = o.model == "KQ630";
  const uint64_t expected = FramesIn(sim.sent, mag);
  const uint64_t accepted = d.counters.framesAccepted;
  const uint64_t received = uint64_t(d.rxByteTotal);
  std::printf("rxByteTotal        %llu\n", ull(received));
  std::printf("frames sent        %llu (whole frames in the bytes sent)\n", ull(expected));
  std::printf("frames decoded     %llu  (sum failures %llu, short %llu)\n", ull(accepted),
              ull(d.counters.sumFailures), ull(d.counters.shortFrames));
  // The window's byte total starts again from 0 past kRxByteTotalWrap.
  const bool wrapped = sim.sent > uint64_t(kq::kRxByteTotalWrap);
  if (wrapped) {
    std::printf("bytes lost         not counted (over %d bytes)\n", kq::kRxByteTotalWrap);
  } else {
    std::printf("bytes lost         %llu\n", ull(sim.sent > received ? sim.sent - received : 0));
  }
  if (o.noise.isEmpty()) {
    std::printf("frames lost        %llu\n", ull(expected > accepted ? expected - accepted : 0));
  }
  bool lossless = (wrapped || received == sim.sent) && (!o.noise.isEmpty() || accepted == expected);
  if (o.box) {
    std::printf("log file           /dev/full, its error box up all along\n");
  } else if (!o.off.contains("log")) {
    std::printf("log file           %s\n",
                loggingAtEnd ? "open to the end" : "CLOSED during the run");
    lossless = lossless && loggingAtEnd;
  }
  if (o.csv && o.noise.isEmpty() && !logPath.isEmpty()) {
    const qint64 rows = ReadAll(logPath).count('\n') - 1;
    const uint64_t euler = EulerFramesIn(sim.sent, mag);
    const bool all = uint64_t(rows) == euler;
    std::printf("CSV rows           %lld for %llu Euler frames sent (%s)\n",
                static_cast<long long>(rows), ull(euler), all ? "all" : "ROWS LOST");
    lossless = lossless && all;
  }
  if (o.capture && !capturePath.isEmpty()) {
    const uint64_t held = CapturedBytes(capturePath);
    std::printf("capture            %llu bytes held of %llu sent (%s)\n", ull(held), sim.sent,
                held == sim.sent ? "all" : "BYTES LOST");
    lossless = lossless && held == sim.sent;
  }
  std::printf("result             %s\n", lossless ? "nothing lost" : "LOST DATA");
}

int Refuse(const QString& why) {
  std::fprintf(stderr,
               "bench_e2e: %s\nusage: [OFF=\"NAME ...\"] [NOISE=F] [BOX=1] [CSV=1] [CAPTURE=1] "
               "[XVFB=1] bench_e2e [SECONDS] [BAUD] [MODEL]\n",
               qPrintable(why));
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  QString error;
  const std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) return Refuse(error);
  const Options& o = *options;
  ChildProcess::EndChildrenOnSignals();
  // A closed output is a failed print, not a silent end of the run.
  std::signal(SIGPIPE, SIG_IGN);
  QTemporaryDir dir;
  Screen screen;  // outlives the application: its X connection closes first
  if (!SetUpScreen(screen, dir.filePath("Xvfb.err"))) {
    std::fprintf(stderr,
                 "bench_e2e: no Xvfb came up on a free display :300-:899 (is it installed? "
                 "QT_QPA_PLATFORM=offscreen runs without one)\n");
    return 1;
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Electronic V3.1"));  // as the program names itself
  QGuiApplication::setDesktopFileName(QStringLiteral("kq"));
  BoxWatch boxes;
  app.installEventFilter(&boxes);

  ChildProcess sim;
  const QString device = StartSimulator(sim, o, dir);
  if (device.isEmpty()) {
    std::fprintf(stderr, "bench_e2e: the simulator gave no device: %s\n",
                 ReadAll(dir.filePath("sim.err")).constData());
    return 1;
  }
  const int line = sim.CopyFd({"/dev/ptmx", "/dev/pts/ptmx"});
  if (line < 0) {
    std::fprintf(stderr, "bench_e2e: cannot hold the simulator's terminal: %s\n", strerror(errno));
    return 1;
  }

  // The program's own dialogs and clock; only its files go to a scratch folder.
  kq::FormOptions formOptions;
  formOptions.settingsPath = dir.filePath("Basic_Set_620.ini");
  formOptions.logFolder = dir.path();
  kq::TForm1 form(formOptions);
  form.panel().help.CreateStartupWindows();  // as main does
  form.show();
  SwitchFeaturesOn(form, o, device);
  const QString logPath = form.dataLog().fileName();
  const QString capturePath = form.recording().capture().fileName();
  form.btnOpenComClick();
  if (!form.session().portOpen()) {
    std::fprintf(stderr, "bench_e2e: the window did not open %s\n", qPrintable(device));
    boxes.Print();
    return 1;
  }
  if (o.box) form.dataLog().StartLog("/dev/full");  // its error box stays up
  WaitExposed(form);
  double wakeups = 0;
  QObject::connect(&form.session().source(), &kq::ByteSource::readyRead, [&] { ++wakeups; });

  const Measured m = Measure(o.seconds, screen.own ? screen.server.pid() : 0, form.decoder());

  // End the source with the port still open: the copy of the simulator's side of the terminal
  // keeps the line up after it goes, so the window takes every byte it was sent.
  const bool loggingAtEnd = form.dataLog().logging();
  const SimReport report = StopSimulator(sim, dir);
  if (!report.complete) {
    std::fprintf(stderr, "bench_e2e: the simulator did not say what it sent: %s\n",
                 qPrintable(report.last));
    return 1;
  }
  QElapsedTimer drain;
  drain.start();
  while (drain.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  form.btnCloseComClick();
  close(line);
  if (loggingAtEnd) form.BitBtn7Click();  // closes the log and the capture

  PrintRun(o, screen, form, m, report, wakeups);
  if (o.magView) {
    const kq::MagCoverageView& view = form.magView();
    std::printf(
        "coverage view      %s, took %llu magnetometer frames, keeps %zu, %llu fits, coverage "
        "%.0f %%\n",
        view.isVisible() ? "open" : "closed", ull(view.samples().received()),
        view.samples().readings().size(), ull(view.fits()), 100.0 * view.coverage());
  }
  PrintLosses(o, form, report, loggingAtEnd, logPath, capturePath);
  QCoreApplication::processEvents();  // a box the closing raised is shown, so it is reported
  boxes.Print();
  return 0;
}
