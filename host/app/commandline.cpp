/*
 * Turns the program's arguments into an action, and carries out what that action asks.
 * ParseCommandLine builds its parser from kOptions and returns either start options or a text;
 * ReportCommandLine prints the text and gives the exit code, while ApplyStartOptions puts the
 * options into the boxes of a finished window. An empty option text stands for "not given" and
 * leaves its box alone.
 */
#include "app/commandline.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <cstdio>
#include <optional>

#include "app/Unit1.h"
#include "app/dropdownbox.h"
#include "app/formui.h"
#include "link/portsettings.h"
#include "protocol/modelprofile.h"

namespace kq {
namespace {

const char kProgram[] = "kq";

// ParseCommandLine looks the options up again by name, so a name changed in the table must be
// changed there too.
struct OptionRow {
  QStringList names;
  QString valueName;  // empty: a switch
  QString description;
};

// In the order --help lists them.
const OptionRow kOptions[] = {
    {{"port"},
     "DEV",
     "Serial device, capture file to replay, or a remote module (mqtt://HOST:PORT/PREFIX) to "
     "put in the port box."},
    {{"baud"}, "N", "Baud rate to put in the baud box."},
    {{"model"}, "MODEL", "Module model: {models}."},
    {{"open"}, {}, "Open the port at start."},
    {{"log"}, {}, "Start the data log at start."},
    {{"lang"}, "LANG", "Language of the window for this run: zh_CN or en."},
    {{"h", "help"}, {}, "Show this help and exit."},
    {{"version"}, {}, "Show the version and exit."},
};

QString Try() { return QStringLiteral("\nTry '%1 --help' for more information.").arg(kProgram); }

// Error("x") yields "kq: x" with the hint to --help on the next line.
CommandLine Error(const QString& what) {
  return {CommandLine::Action::kError, {}, QStringLiteral("%1: %2").arg(kProgram, what) + Try()};
}

QStringList ModelNames() {
  QStringList names;
  for (const ModelProfile& p : ModelProfiles())
    names << QString::fromUtf8(p.modelText.data(), qsizetype(p.modelText.size()));
  return names;
}

// The model box text the name matches, whatever its letter case.
std::optional<QString> ModelText(const QString& name) {
  for (const QString& text : ModelNames()) {
    if (text.compare(name, Qt::CaseInsensitive) == 0) return text;
  }
  return std::nullopt;
}

QString ModelList() { return ModelNames().join(QStringLiteral(", ")); }

QString HelpText(const QCommandLineParser& parser) {
  // Qt names the program by the path it was started with; the usage line names it plainly.
  QString text = parser.helpText();
  // The position of the first line break is also the number of characters before it, so just the
  // first line is replaced and the break stays.
  text.replace(0, text.indexOf(u'\n'), QStringLiteral("Usage: %1 [options]").arg(kProgram));
  return text;
}

void Show(QComboBox* box, const QString& text) {
  // Select the matching entry too, so what is shown is what gets applied.
  const int entry = box->findText(text, Qt::MatchExactly);
  if (entry >= 0) box->setCurrentIndex(entry);
  box->setEditText(text);
}

}  // namespace

// The first problem found decides the result. Help comes before version, and both before the
// checks of values, so "--help --baud x" still shows the help; an unknown option fails earlier, in
// parse. The first argument must be the program's name, which the parser skips.
CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Shows, charts and logs what a KQ attitude-sensor module sends."));
  for (const OptionRow& row : kOptions) {
    // The placeholder is filled in a copy at parse time, so the help names the models the profiles
    // really hold.
    const QString description = QString(row.description).replace("{models}", ModelList());
    parser.addOption(QCommandLineOption(row.names, description, row.valueName));
  }
  // parse() returns false on bad input, where process() would print and end the program itself;
  // that leaves output and exit code to ReportCommandLine.
  if (!parser.parse(arguments)) return Error(parser.errorText());
  if (parser.isSet(QStringLiteral("help")))
    return {CommandLine::Action::kHelp, {}, HelpText(parser)};
  if (parser.isSet(QStringLiteral("version")))
    return {CommandLine::Action::kVersion, {}, QStringLiteral("%1 %2").arg(kProgram, KQ_VERSION)};
  if (!parser.positionalArguments().isEmpty())
    return Error(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]));

  StartOptions o;
  o.port = parser.value(QStringLiteral("port"));
  // An absent option and an empty value both read as empty text, so isSet tells them apart: only a
  // --port given blank is an error.
  if (parser.isSet(QStringLiteral("port")) && o.port.trimmed().isEmpty())
    return Error(QStringLiteral("--port needs a device or a capture file"));
  if (parser.isSet(QStringLiteral("baud"))) {
    const QString baud = parser.value(QStringLiteral("baud"));
    const std::optional<int> rate = ParseWholeNumber(baud);
    if (!rate || *rate <= 0)
      return Error(
          QStringLiteral("--baud '%1' is not a baud rate (a positive whole number)").arg(baud));
    // Written back from the number, so the box gets plain digits whatever form was typed.
    o.baudRate = QString::number(*rate);
  }
  if (parser.isSet(QStringLiteral("model"))) {
    const QString model = parser.value(QStringLiteral("model"));
    const std::optional<QString> text = ModelText(model);
    if (!text)
      return Error(
          QStringLiteral("--model '%1' is not a model (one of %2)").arg(model, ModelList()));
    o.model = *text;
  }
  if (parser.isSet(QStringLiteral("lang"))) {
    const QString lang = parser.value(QStringLiteral("lang"));
    o.language = LanguageFromSetting(lang);
    if (!o.language)
      return Error(QStringLiteral("--lang '%1' is not a language (zh_CN or en)").arg(lang));
  }
  o.open = parser.isSet(QStringLiteral("open"));
  o.log = parser.isSet(QStringLiteral("log"));
  return {CommandLine::Action::kRun, o, {}};
}

// Gives 2 for an error and 0 otherwise. A run has no text and prints nothing.
int ReportCommandLine(const CommandLine& parsed) {
  const bool error = parsed.action == CommandLine::Action::kError;
  if (parsed.text.isEmpty()) return error ? 2 : 0;
  // Encoded for the system's locale, since the text goes to the streams as bare bytes.
  QByteArray text = parsed.text.toLocal8Bit();
  if (!text.endsWith('\n')) text += '\n';
  std::fputs(text.constData(), error ? stderr : stdout);
  return error ? 2 : 0;
}

// Needs a fully built window. The boxes are filled before the port is opened because OpenPort
// reads its settings from them. The language is not applied here, as the window needs it in its
// constructor, before the texts are made.
void ApplyStartOptions(const StartOptions& options, TForm1& form) {
  const FormUi& ui = form.ui();
  const struct {
    QComboBox* box;
    const QString& text;
  } boxes[] = {{ui.panel.modelBox, options.model},
               {ui.ComboBox1, options.port},
               {ui.lineBoxes[0], options.baudRate}};
  // Setting the model box also raises the window's model handler, so --model brings its profile
  // with it.
  for (const auto& b : boxes) {
    if (!b.text.isEmpty()) Show(b.box, b.text);
  }
  // The user's saved settings stay theirs: a start option is for this run.
  if (options.open) form.OpenPort(false);
  // Comes after the open and uses the log button's own handler, so the log starts just as it would
  // by a click.
  if (options.log) form.BitBtn7Click();
}

}  // namespace kq
