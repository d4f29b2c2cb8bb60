// A send to a device that does not read: the window must keep answering while
// the bytes wait. Prints the longest event-loop stall during the wait and what
// arrived once the device reads again.
//   bench_send [BYTES] [BAUD] [SECONDS]      defaults: 10923 9600 5
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/Unit1.h"
#include "printingdialogs.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int bytes = argc > 1 ? std::atoi(argv[1]) : 10923;
  const QString baud = argc > 2 ? argv[2] : "9600";
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;

  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  QTemporaryDir dir;
  kq::bench::PrintingDialogs dialogs;
  kq::FormOptions options;
  options.dialogs = &dialogs;
  options.settingsPath = dir.filePath("Basic_Set_620.ini");
  kq::TForm1 form(options);
  form.show();
  form.findChild<QComboBox*>("ComboBox1")->setEditText(QString::fromLocal8Bit(name));
  form.findChild<QComboBox*>("ComboBox2")->setEditText(baud);
  form.btnOpenComClick();
  if (!form.session().portOpen()) return 1;
  // The pty's own buffer takes a few KB; fill it first so the send really waits.
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  QByteArray filler(64 * 1024, '\x00');
  qint64 filled = 0;
  for (ssize_t n; (n = ::write(slave, filler.constData(), size_t(filler.size()))) > 0;) filled += n;
  QString text;
  for (int i = 0; i < bytes; ++i) text += QStringLiteral("A5 ");
  form.findChild<QComboBox*>("ComboBox7")->setEditText(text);

  QElapsedTimer wall, gap, call;
  call.start();
  form.btnSendDataClick();
  const qint64 callMs = call.elapsed();
  wall.start();
  gap.start();
  qint64 worstStallMs = 0;
  QEventLoop run;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    worstStallMs = std::max(worstStallMs, gap.restart() - 10);
    if (wall.elapsed() >= qint64(seconds * 1000)) run.quit();
  });
  probe.start(10);
  run.exec();
  const QString waiting = form.statusText();

  // The device reads again: everything must arrive.
  qint64 got = 0;
  QElapsedTimer drain;
  drain.start();
  while (drain.elapsed() < 5000 && got < filled + bytes) {
    char buf[65536];  // the filler first, then the command
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) got += n;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  std::printf("send of %d bytes at %s baud to a device that does not read\n", bytes,
              qPrintable(baud));
  std::printf("send call returned  %lld ms\n", static_cast<long long>(callMs));
  std::printf("worst stall         %lld ms over %.1f s of waiting\n",
              static_cast<long long>(worstStallMs), seconds);
  std::printf("status while queued %s\n", qPrintable(waiting));
  std::printf("status at the end   %s (%lld bytes read at the device)\n",
              qPrintable(form.statusText()), static_cast<long long>(got - filled));
  form.btnCloseComClick();
  close(slave);
  close(master);
  return 0;
}
