#include <QApplication>
#include <algorithm>
#include <csignal>

#include "app/Unit1.h"
#include "app/commandline.h"

namespace {

// Qt's own options are single-dash words (-platform, -style): only they make a
// failed first look worth a second one after Qt has taken its options out.
bool MayHoldQtOptions(const QStringList& arguments) {
  return std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& a) {
    return a.size() > 1 && a.startsWith(u'-') && !a.startsWith(QStringLiteral("--"));
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  // A closed pipe (an output piped to a program that ended) is then a failed write the
  // program can report, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  // Help, version and mistakes are answered before a display is needed.
  QStringList raw;
  for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  using Action = kq::CommandLine::Action;
  const kq::CommandLine early = kq::ParseCommandLine(raw);
  if (early.action == Action::kHelp || early.action == Action::kVersion ||
      (early.action == Action::kError && !MayHoldQtOptions(raw)))
    return kq::ReportCommandLine(early);

  QApplication app(argc, argv);
  const kq::CommandLine parsed = kq::ParseCommandLine(QApplication::arguments());
  if (parsed.action != Action::kRun) return kq::ReportCommandLine(parsed);
  app.setApplicationName(QStringLiteral("Electronic V3.1"));
  // Lets the desktop match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("kq"));
  kq::FormOptions options;
  options.language = parsed.options.language;
  kq::TForm1 form1(options);
  form1.panel().help.CreateStartupWindows();  // Form3, Form4, hidden
  form1.show();
  kq::ApplyStartOptions(parsed.options, form1);
  const int rc = app.exec();
  form1.session().Abandon();
  return rc;
}
