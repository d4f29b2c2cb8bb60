// kq-log: the window's logging without the window. See --help.
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>

#include "console.h"
#include "logrun.h"
#include "options.h"
#include "stopsignals.h"

int main(int argc, char** argv) {
  // A closed pipe on standard error must not end the run before the files are closed.
  ::signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kq-log"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));

  const kq::log::CommandLine line = kq::log::ParseCommandLine(QCoreApplication::arguments());
  if (!line.options) {
    std::FILE* out = line.exitCode == kq::log::kExitOk ? stdout : stderr;
    std::fputs(line.text.toLocal8Bit().constData(), out);
    return line.exitCode;
  }

  // Before anything opens: a signal that comes early is taken up once the loop runs.
  kq::log::StopSignals stops;
  kq::log::Console console;
  kq::log::LogRun run(*line.options, console);
  QObject::connect(&stops, &kq::log::StopSignals::received, &run, [&run](int signal) {
    run.Stop(kq::log::kExitOk,
             QStringLiteral("stopped by %1").arg(kq::log::StopSignals::NameOf(signal)));
  });
  QObject::connect(&run, &kq::log::LogRun::finished, &app, &QCoreApplication::exit);
  if (const int code = run.Start(); code != kq::log::kExitOk) return code;
  return QCoreApplication::exec();
}
