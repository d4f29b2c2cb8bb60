// kq's command line: what to put in the settings boxes and what to do at start, so a
// script or a launcher can bring the window up on a given port without a click.
#ifndef KQ_APP_COMMANDLINE_H
#define KQ_APP_COMMANDLINE_H

#include <QString>
#include <QStringList>
#include <optional>

#include "link/language.h"

namespace kq {

class TForm1;

// Empty texts leave the box as the settings file and the defaults made it.
struct StartOptions {
  QString port;      // a device or a capture file
  QString baudRate;  // a positive whole number, as digits
  QString model;     // a model box text (KQ10, KQ620, KQ630)
  bool open = false;
  bool log = false;
  std::optional<Language> language = std::nullopt;  // for this run; none: the settings file's

  bool operator==(const StartOptions&) const = default;
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  StartOptions options;  // for kRun
  QString text;          // the help, the version line or what is wrong
};

// `arguments` as the program got them, the program's own name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// Prints the help or the version to standard output, an error to standard error.
// Returns the exit code: 0, or 2 for an error.
int ReportCommandLine(const CommandLine& parsed);

// The options onto a window that has just been made, the way a user would set the
// boxes and click: model, port and baud rate first, then open, then the log.
void ApplyStartOptions(const StartOptions& options, TForm1& form);

}  // namespace kq

#endif  // KQ_APP_COMMANDLINE_H
