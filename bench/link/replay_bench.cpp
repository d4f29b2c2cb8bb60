// Replays a long capture as fast as possible into the real window, with the
// hex log, statistics, Euler curves and the CSV log on, and prints how long it
// took against the recorded time and the log's rows.
//   bench_replay [MINUTES] [BAUD]      defaults: 10 921600 (a KQ630 stream flat out)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/Unit1.h"
#include "app/dropdownbox.h"
#include "printingdialogs.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "view/datalog.h"

namespace {

// A KQ630 cycle of Euler, acc, gyr, mag and quaternion frames, moving a little each time.
std::vector<uint8_t> Cycle(int i) {
  std::vector<uint8_t> c;
  auto add = [&c](const std::vector<uint8_t>& f) { c.insert(c.end(), f.begin(), f.end()); };
  const auto v = int16_t(i % 30000);
  add(kq::BuildEulerFrame(v, int16_t(-v), int16_t(v / 2)));
  add(kq::BuildAccFrame(v, 1, 2));
  add(kq::BuildGyrFrame(3, v, 4));
  add(kq::BuildMagFrame(5, 6, v));
  add(kq::BuildQuatFrame(10000, v, 0, 0));
  return c;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const uint32_t baud = argc > 2 ? uint32_t(std::atoi(argv[2])) : 921600;
  // TXT=1: the TXT log instead of the CSV one; SPEED=0/1/2: "1×", "4×", "最快" (the default).
  const bool txt = qEnvironmentVariableIsSet("TXT");
  const int speedEntry =
      qEnvironmentVariableIsSet("SPEED") ? qEnvironmentVariableIntValue("SPEED") : 2;

  // The capture a flat-out line gives: a block per millisecond, as a port delivers them.
  QTemporaryDir dir;
  const QString path = dir.filePath("run.kqcap");
  uint64_t cycles = 0, bytes = 0;
  {
    kq::CaptureHeader h;
    h.model = "KQ630";
    h.baudRate = baud;
    kq::CaptureWriter writer;
    std::vector<uint8_t> out, pending;
    writer.AppendHeader(h, out);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    const uint64_t perMs = baud / 10 / 1000;
    const uint64_t totalMs = uint64_t(minutes * 60 * 1000);
    for (uint64_t ms = 0; ms < totalMs; ++ms) {
      while (pending.size() < perMs) {
        const auto c = Cycle(int(cycles++));
        pending.insert(pending.end(), c.begin(), c.end());
      }
      writer.AppendRecord(ms * 1000, {pending.data(), perMs}, out);
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(perMs));
      bytes += perMs;
      if (out.size() > (1 << 20)) {
        file.write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
        out.clear();
      }
    }
    file.write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
  }

  kq::bench::PrintingDialogs dialogs;
  kq::FormOptions options;
  options.dialogs = &dialogs;
  options.settingsPath = dir.filePath("Basic_Set_620.ini");
  options.logFolder = dir.path();
  kq::TForm1 form(options);
  form.show();
  const kq::FormUi& ui = form.ui();
  for (QCheckBox* box : {ui.readout.showHex, ui.readout.showStats, ui.seriesBoxes[0],
                         ui.seriesBoxes[1], ui.seriesBoxes[2], ui.CheckBox17})
    box->setChecked(true);
  if (txt) ui.CheckBox17->setChecked(false);
  ui.panel.modelBox->setEditText("KQ630");
  ui.ComboBox8->setCurrentIndex(speedEntry);
  form.BitBtn7Click();
  const QString logPath = form.dataLog().fileName();
  ui.ComboBox1->setEditText(path);
  QElapsedTimer clock;
  clock.start();
  form.btnOpenComClick();
  if (!form.session().replaying()) return 1;
  while (form.session().portOpen()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double seconds = double(clock.elapsed()) / 1000.0;
  form.BitBtn7Click();

  std::printf("capture            %.1f min of a %u-baud KQ630 stream, %llu bytes\n", minutes, baud,
              static_cast<unsigned long long>(bytes));
  std::printf("replayed in        %.2f s (%.0f× the recorded pace, %.1f MB/s)\n", seconds,
              minutes * 60 / seconds, double(bytes) / seconds / 1e6);
  std::printf("rxByteTotal        %d\n", form.decoder().rxByteTotal);
  std::printf("frames decoded     %llu (sum failures %llu)\n",
              static_cast<unsigned long long>(form.decoder().counters.framesAccepted),
              static_cast<unsigned long long>(form.decoder().counters.sumFailures));
  std::printf("status             %s\n", qPrintable(form.statusText()));
  QFile log(logPath);
  const qint64 rows = log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') - 1 : -1;
  std::printf("%s rows           %lld (%llu recorded blocks)\n", txt ? "TXT" : "CSV",
              static_cast<long long>(rows), static_cast<unsigned long long>(minutes * 60 * 1000));
  return 0;
}
