// The command line of a screen benchmark: --help and mistakes are answered the same way.
#ifndef KQ_BENCH_SCREEN_BENCHOPTIONS_H
#define KQ_BENCH_SCREEN_BENCHOPTIONS_H

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace kq::bench {

// Parses the program's arguments with p (its options added). Returns the exit code when the
// program is to stop here: 0 after the help, 2 after a mistake.
inline std::optional<int> ParseOrExplain(QCommandLineParser& p, int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString program = arguments.value(0).section('/', -1);
  const QCommandLineOption help = p.addHelpOption();
  if (!p.parse(arguments) || !p.positionalArguments().isEmpty()) {
    const QString why = p.errorText().isEmpty() ? "no arguments are taken" : p.errorText();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(why));
    return 2;
  }
  if (!p.isSet(help)) return std::nullopt;
  std::fputs(qPrintable(p.helpText().replace("<executable_name>", program)), stdout);
  return 0;
}

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_BENCHOPTIONS_H
