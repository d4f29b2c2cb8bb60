// End to end: the simulator flat out into the real window, with the hex log
// shown, statistics on, the Euler curves drawn and logging on. Prints what
// was lost, the longest event-loop stall, CPU and resident memory.
//   bench_e2e [SECONDS] [BAUD] [MODEL]      defaults: 60 921600 KQ630
// OFF="CheckBox13 log" leaves those features off, to see what each costs.
// NOISE=1 replaces every byte by a random one (no frame ever decodes: the hex
// log must stay bounded); BOX=1 shows real message boxes and leaves the log's
// "No space left on device" box up for the whole run. CSV=1 logs CSV instead
// of TXT, CAPTURE=1 captures the raw bytes beside the log; both are checked
// against what the simulator sent.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/Unit1.h"
#include "app/recording.h"
#include "printingdialogs.h"
#include "protocol/capture.h"
#include "view/datalog.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ResidentMb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> f = statm.readAll().split(' ');
  return f.size() > 1 ? f[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Whole frames in the first `bytes` bytes of the simulator's KQ630 cycle:
// Euler, acc, gyr, mag (11 bytes each) and quaternion (13).
uint64_t FramesIn(uint64_t bytes, bool withMag) {
  const uint64_t sizes[] = {11, 11, 11, 11, 13};
  const int n = withMag ? 5 : 4;
  uint64_t cycle = 0;
  for (int i = 0; i < n; ++i) cycle += sizes[i == 3 && !withMag ? 4 : i];
  uint64_t frames = bytes / cycle * uint64_t(n);
  uint64_t rest = bytes % cycle;
  for (int i = 0; i < n; ++i) {
    const uint64_t s = sizes[i == 3 && !withMag ? 4 : i];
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

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const QString baud = argc > 2 ? argv[2] : "921600";
  const QString model = argc > 3 ? argv[3] : "KQ630";

  // Detached, with its output in files: a child's pipes would sit in every
  // poll of the event loop and bill the window for them.
  QTemporaryDir dir;
  QProcess sim;
  sim.setProgram(KQ_SIM_PATH);
  QStringList simArgs{"--model", model, "--flat-out", baud};
  const QString noise = qEnvironmentVariable("NOISE");
  if (!noise.isEmpty()) simArgs << "--noise" << noise;
  sim.setArguments(simArgs);
  const bool realBoxes = qEnvironmentVariableIsSet("BOX");
  sim.setStandardOutputFile(dir.filePath("sim.out"));
  sim.setStandardErrorFile(dir.filePath("sim.err"));
  qint64 simPid = 0;
  if (!sim.startDetached(&simPid)) {
    std::fprintf(stderr, "bench_e2e: the simulator did not start\n");
    return 1;
  }
  QString device;
  for (int i = 0; i < 100 && device.isEmpty(); ++i) {
    QFile out(dir.filePath("sim.out"));
    if (out.open(QIODevice::ReadOnly)) device = QString::fromLocal8Bit(out.readLine()).trimmed();
    if (device.isEmpty()) usleep(50000);
  }

  kq::bench::PrintingDialogs dialogs;
  kq::FormOptions options;
  options.dialogs = realBoxes ? nullptr : &dialogs;
  options.settingsPath = dir.filePath("Basic_Set_620.ini");
  options.logFolder = dir.path();
  kq::TForm1 form(options);
  form.show();
  form.findChild<QComboBox*>("ComboBox6")->setEditText(model);
  form.findChild<QComboBox*>("ComboBox1")->setEditText(device);
  form.findChild<QComboBox*>("ComboBox2")->setEditText(baud);
  const QString off = qEnvironmentVariable("OFF");
  for (const char* box : {"CheckBox13", "CheckBox15", "CheckBox1", "CheckBox2", "CheckBox3"})
    if (!off.contains(box)) form.findChild<QCheckBox*>(box)->setChecked(true);
  const bool csv = qEnvironmentVariableIsSet("CSV"), capture = qEnvironmentVariableIsSet("CAPTURE");
  form.ui().CheckBox17->setChecked(csv);
  form.ui().CheckBox18->setChecked(capture);
  if (!off.contains("log") && !realBoxes) form.BitBtn7Click();
  const QString logPath = form.dataLog().fileName();
  const QString capturePath = form.recording().capture().fileName();
  form.btnOpenComClick();
  if (!form.session().portOpen()) return 1;
  if (realBoxes) form.dataLog().StartLog("/dev/full");  // its error box stays up
  uint64_t wakeups = 0;
  QObject::connect(&form.session().source(), &kq::ByteSource::readyRead, [&] { ++wakeups; });

  // The longest gap between ticks of a 10 ms timer is the worst stall.
  QElapsedTimer wall, gap;
  wall.start();
  gap.start();
  qint64 worstStallMs = 0;
  double rssAt10 = 0;
  const double cpuStart = CpuSeconds();
  QEventLoop run;  // not app.exec(): quitting the application would close the window
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    worstStallMs = std::max(worstStallMs, gap.restart() - 10);
    if (rssAt10 == 0 && wall.elapsed() >= 10000) rssAt10 = ResidentMb();
    if (wall.elapsed() >= qint64(seconds * 1000)) run.quit();
  });
  probe.start(10);
  run.exec();
  const double cpu = CpuSeconds() - cpuStart;
  const double elapsed = double(wall.elapsed()) / 1000.0;
  const double rssEnd = ResidentMb();

  // Freeze the source, let the window take what is still on the line, then
  // close the port before the simulator goes (its end would hang up the line).
  const bool loggingAtEnd = form.dataLog().logging();
  kill(pid_t(simPid), SIGSTOP);
  QElapsedTimer drain;
  drain.start();
  while (drain.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  form.btnCloseComClick();
  if (loggingAtEnd) form.BitBtn7Click();  // closes the log and the capture
  kill(pid_t(simPid), SIGTERM);
  kill(pid_t(simPid), SIGCONT);
  QString report;
  for (int i = 0; i < 100 && !report.contains("stopped;"); ++i) {
    usleep(50000);
    QFile err(dir.filePath("sim.err"));
    if (err.open(QIODevice::ReadOnly)) report = QString::fromLocal8Bit(err.readAll());
  }

  unsigned long long generated = 0, sent = 0, received = 0, dropped = 0;
  const QString last = report.trimmed().section('\n', -1);
  std::sscanf(last.section(';', 1).toLatin1().constData(),
              " %llu frames generated, %llu bytes sent, %llu bytes received, %llu", &generated,
              &sent, &received, &dropped);
  const kq::StreamDecoder& d = form.decoder();
  const uint64_t expected = FramesIn(sent, model == "KQ630");
  std::printf("duration           %.1f s (%s, %s baud, flat out)\n", elapsed, qPrintable(model),
              qPrintable(baud));
  std::printf("bytes sent         %llu\n", sent);
  std::printf("rxByteTotal        %d\n", d.rxByteTotal);
  std::printf("frames sent        %llu (whole frames in the bytes sent)\n",
              static_cast<unsigned long long>(expected));
  std::printf("frames decoded     %llu  (sum failures %llu, short %llu)\n",
              static_cast<unsigned long long>(d.counters.framesAccepted),
              static_cast<unsigned long long>(d.counters.sumFailures),
              static_cast<unsigned long long>(d.counters.shortFrames));
  std::printf("frames per second  %.0f\n", double(d.counters.framesAccepted) / elapsed);
  std::printf("port wake-ups       %.0f per second\n", double(wakeups) / elapsed);
  std::printf("worst stall        %lld ms\n", static_cast<long long>(worstStallMs));
  std::printf("CPU                %.1f %% of one core\n", 100.0 * cpu / elapsed);
  std::printf("resident memory    %.1f MB at 10 s, %.1f MB at the end (growth %.2f MB)\n", rssAt10,
              rssEnd, rssEnd - rssAt10);
  if (realBoxes) {
    std::printf("log file           /dev/full, its error box up all along\n");
  } else {
    std::printf("log file           %s\n", loggingAtEnd ? "open" : "closed (!)");
  }
  if (csv && !logPath.isEmpty()) {
    QFile f(logPath);
    const qint64 rows = f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') - 1 : -1;
    const uint64_t euler = EulerFramesIn(sent, model == "KQ630");
    std::printf("CSV rows           %lld for %llu Euler frames sent (%s)\n",
                static_cast<long long>(rows), static_cast<unsigned long long>(euler),
                uint64_t(rows) == euler ? "all" : "ROWS LOST");
  }
  if (capture && !capturePath.isEmpty()) {
    QFile f(capturePath);
    const QByteArray file = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    kq::CaptureReader reader;
    reader.Feed({reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())});
    reader.Finish();
    uint64_t held = 0;
    for (kq::CaptureStatus st;
         (st = reader.Next()) != kq::CaptureStatus::kEnd && st != kq::CaptureStatus::kError;) {
      if (st == kq::CaptureStatus::kRecord) held += reader.record().bytes.size();
    }
    std::printf("capture            %llu bytes held of %llu sent (%s)\n",
                static_cast<unsigned long long>(held), sent, held == sent ? "all" : "BYTES LOST");
  }
  if (!noise.isEmpty()) {
    std::printf("result             %s\n",
                uint64_t(d.rxByteTotal) == sent ? "no byte lost" : "BYTES LOST");
    return 0;
  }
  const bool lossless = uint64_t(d.rxByteTotal) == sent && d.counters.framesAccepted == expected;
  std::printf("result             %s\n", lossless ? "no frame lost" : "FRAMES LOST");
  return 0;
}
