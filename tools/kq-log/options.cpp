/*
 * Turns the program's arguments into an Options value, or into a text and an exit code when there
 * is nothing to run. One table, kOptionRows, describes the options: ParseCommandLine registers its
 * rows with Qt's parser, then calls the rows' actions, which check a value and store it through
 * the shared Parse. It goes through the table twice, first for the rows that do not concern the
 * broker and then for the broker's, because the default topic is built from the port stored in the
 * first pass. An action answers with the reason for a refusal, and the first one that is not empty
 * ends the parsing. Checks that span several options follow their pass: the output files after the
 * first, the TLS files after the second.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "link/mqttpublisher.h"
#include "link/mqttsource.h"
#include "protocol/hextext.h"
#include "protocol/modelprofile.h"
#include "protocol/sensorunits.h"

namespace kq::log {
namespace {

const QString kDescription = QStringLiteral(
    "Logs an attitude-sensor module without a window: reads the serial port (or replays a\n"
    "capture file), decodes the stream as the kq program does and writes the same TXT and\n"
    "CSV logs and raw captures; publishes the Euler frames to an MQTT broker.\n"
    "Runs until SIGINT, SIGTERM or SIGHUP (or --duration, or the end of a replay), then\n"
    "closes every file whole and prints a summary on standard error. On a terminal a status\n"
    "line shows frames/s, bytes, sum failures, what was written and the broker's state.");

// The %1 is filled in by ParseCommandLine with the queue limit of a default MqttConfig, so the
// help follows that setting. A further % and digit in this text would be taken for a placeholder
// too.
const QString kEpilogue = QStringLiteral(
    "\nFiles are created as named and never replaced: a name that exists is refused. A log\n"
    "deleted while open goes on in a new file under the same name numbered (run-1.csv).\n"
    "\n"
    "Broker credentials come from the file of --mqtt-auth (a user line, then a password line;\n"
    "refused when other users may read it) or from the environment variables KQ_MQTT_USERNAME\n"
    "and KQ_MQTT_PASSWORD, never from the command line. With --cafile the connection uses TLS\n"
    "and the broker's certificate is verified. An unreachable broker is retried every 0.5 s\n"
    "while the files go on; one that holds the connection but confirms nothing for 3 s is\n"
    "reported as silent and reconnected. Meanwhile up to %1 messages wait in memory: at\n"
    "one message per frame about 6 s of a KQ630 flat out at 921600 baud (50 s at 200\n"
    "frames/s), with --batch 50 more than 8 minutes. A frame that finds the queue full is\n"
    "dropped and counted in the summary, and its seq skipped; with --spool it waits on disk\n"
    "instead (64M hold about 2 minutes of a KQ630 flat out, one message per frame).\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGINT, SIGTERM or SIGHUP, after --duration, or at the end of a replayed\n"
    "     capture\n"
    "  1  the link failed while logging: the device went away (without --reconnect), a read\n"
    "     failed, the command of --send was not taken, or a replayed capture is damaged\n"
    "  2  bad command line, or a broker setting that cannot work (an --mqtt-auth file others\n"
    "     may read, a CA file that cannot be read)\n"
    "  3  the port or the capture file given to --port cannot be opened\n"
    "  4  a log or capture file cannot be created or written\n"
    "  5  the broker refused the credentials, or the TLS handshake failed\n");

// Joins the sorted profile names as prose for the help and for a refused --model: A alone, "A or
// B", or "A, B or C".
QString ModelNames() {
  std::vector<QString> names;
  for (const ModelProfile& p : ModelProfiles()) {
    // The length is passed along, so the conversion does not depend on a terminating zero.
    names.push_back(QString::fromUtf8(p.modelText.data(), qsizetype(p.modelText.size())));
  }
  std::sort(names.begin(), names.end());
  QString text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before a name, so the first has none. With three names, i = 2 is the last
    // and gets " or ", while i = 1 gets the comma.
    if (i > 0) text += i + 1 == names.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
    text += names[i];
  }
  return text;
}

// The result holds no options, which is how the caller knows not to start a run. The reason goes
// in with a single arg call, so a percent sign in what the user typed stays as it is.
CommandLine Refuse(const QString& why) {
  return {std::nullopt, QStringLiteral("kq-log: %1\nTry 'kq-log --help'.\n").arg(why),
          kExitBadOption};
}

// Both bounds are allowed values. Empty text, trailing letters and numbers too large for long long
// clear ok and give nullopt, just as a value out of range does.
std::optional<long long> WholeNumber(const QString& text, long long lo, long long hi) {
  bool ok = false;
  const long long v = text.toLongLong(&ok);
  if (!ok || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<double> Number(const QString& text, double lo, double hi) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

// "64M": a count of bytes, with K, M or G for 1024, 1024^2 or 1024^3 of them.
std::optional<uint64_t> ByteSize(const QString& text) {
  // The shift is the power of two of the unit: 10 for 1024, 20 for 1024^2, 30 for 1024^3.
  static constexpr struct {
    QChar unit;
    int shift;
  } kUnits[] = {{u'K', 10}, {u'M', 20}, {u'G', 30}};
  // Upper case first, so "64m" and "64M" mean the same. Without a unit the shift stays 0 and the
  // number counts plain bytes.
  QString digits = text.trimmed().toUpper();
  int shift = 0;
  for (const auto& u : kUnits) {
    if (digits.endsWith(u.unit)) {
      digits.chop(1);
      shift = u.shift;
    }
  }
  // The limit is shifted down by the unit before the comparison, so the shift back up cannot pass
  // 2^40 or overflow. With M the number may be at most 2^20; "64M" gives 64 << 20 = 67108864.
  const auto n = WholeNumber(digits, 1, (1LL << 40) >> shift);
  if (!n) return std::nullopt;
  return uint64_t(*n) << shift;
}

// The three texts are put in by one arg call, so a value that itself holds "%3" is shown as typed
// and not replaced again.
QString Invalid(const char* option, const QString& value, const QString& wanted) {
  return QStringLiteral("invalid value for --%1: '%2' (%3)")
      .arg(QString::fromLatin1(option), value, wanted);
}

// HOST, HOST:PORT or [ADDRESS]:PORT; false when the text is none of them.
bool SplitHostPort(const QString& text, QString* host, int* port) {
  // Whatever follows the host, colon included; it stays empty when no port is given.
  QString rest;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    // For "[::1]:1883" the bracket closes at index 4, so the host becomes "::1" and the rest
    // ":1883". The brackets are what separates the colons of the address from the one before the
    // port.
    if (close < 0) return false;
    *host = text.mid(1, close - 1);
    rest = text.mid(close + 1);
    // Only a port may follow the bracket: "[::1]1883" is refused.
    if (!rest.isEmpty() && !rest.startsWith(u':')) return false;
  } else if (text.count(u':') == 1) {
    const qsizetype colon = text.indexOf(u':');
    *host = text.left(colon);
    rest = text.mid(colon);
  } else {
    *host = text;  // a bare IPv6 address has several colons and no port
  }
  // Catches ":1883", "[]" and an empty value. The host has been written by then, so a caller must
  // not use the outputs after false.
  if (host->isEmpty()) return false;
  // The port is left untouched here, so the caller's preset value stands as the default.
  if (rest.isEmpty()) return true;
  // Skips the colon. "host:" leaves an empty number and is refused, as are port 0 and 70000.
  const auto n = WholeNumber(rest.mid(1), 1, 65535);
  if (!n) return false;
  *port = int(*n);
  return true;
}

// Hex digits and blanks only: ParseHexText would skip anything else without a word.
bool PlainHex(const QString& text) {
  for (const QChar c : text) {
    if (!c.isSpace() && HexDigitValue(c.unicode()) < 0) return false;
  }
  // Blanks alone pass the loop above, so a text that yields no bytes is refused here.
  return HexTextByteCount(text.toStdString()) > 0;
}

// Makes relative names absolute so that "run.csv" and its full path compare equal. QFileInfo's
// canonicalFilePath would not do: it returns an empty string for a file that does not exist, as a
// new output does not yet.
QString Canonical(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// What an option's action is given: its value, what the command line has come to so far, and
// the parser for what other options say.
struct Parse {
  // The references point to locals of ParseCommandLine, so a Parse must not outlive that call.
  const QCommandLineParser& parser;
  Options& options;
  BrokerOptions& broker;
  // Set before the first action runs, so --send, --speed and --accept-commands can rely on it
  // wherever they stand in the table.
  bool replay;  // --port names a capture file
  bool IsSet(const char* name) const { return parser.isSet(QString::fromLatin1(name)); }
};

// Takes the option's value into the options; returns why it is refused (empty: taken).
using Action = QString (*)(const QString& value, Parse& p);

// kAlways serves options that need work even when left out: --port to report that it is missing,
// --topic to build the default prefix.
enum class When : uint8_t {
  kSet,     // the action runs when the option is given
  kAlways,  // also when it is not (its value is then empty)
};

// The trailing members have defaults, so a plain option's row can end at its action. The actions
// are functions or lambdas without captures, which convert to the function pointer; what they need
// must come through Parse.
struct OptionRow {
  const char* name;
  const char* valueName;  // nullptr: a switch
  const char* help;
  Action apply;
  bool broker = false;  // means something only with --mqtt (which is one of them)
  When when = When::kSet;
  bool login = false;  // also the login of a remote module given to --port (mqtt://)
};

// A file the broker connection reads, taken as given (it is read when the run starts).
template <QString BrokerOptions::*Field>
QString BrokerFile(const QString& value, Parse& p) {
  // The member is a template argument, so each file option gets its own plain function that fits
  // Action.
  p.broker.*Field = value;
  return {};
}

// A file name of an output, given and not empty.
QString FileName(const char* option, const QString& value, QString& into) {
  // An empty name must be refused here, because CheckOutputs takes an empty path to mean that the
  // output was not asked for.
  if (value.isEmpty())
    return QStringLiteral("--%1 needs a file name").arg(QString::fromLatin1(option));
  into = value;
  return {};
}

// One level of a topic: no '/', and nothing CheckTopicPrefix refuses.
QString TopicLevel(const char* option, const QString& value) {
  // The slash needs its own test because CheckTopicPrefix judges whole prefixes, and those contain
  // slashes, as in kq/SITE/DEVICE.
  if (value.contains(u'/'))
    return QStringLiteral("--%1 is one topic level: '%2' holds a '/'")
        .arg(QString::fromLatin1(option), value);
  if (const QString why = MqttPublisher::CheckTopicPrefix(value); !why.isEmpty())
    return QStringLiteral("--%1: ").arg(QString::fromLatin1(option)) + why;
  return {};
}

// In the order --help lists them; the actions run in this order, the broker's after the
// others, so the first refusal of a command line is the one told.
const OptionRow kOptionRows[] = {
    {"port", "DEV",
     "Serial device to read (e.g. /dev/ttyUSB0), a capture file to replay, or a remote module: "
     "mqtt://HOST:PORT/PREFIX (mqtts:// with TLS) where another kq-log runs --publish-raw.",
     [](const QString& v, Parse& p) -> QString {
       // As the first row and one that runs even without the option, this makes a missing or blank
       // port the first refusal among the actions.
       if (v.trimmed().isEmpty()) {
         return QStringLiteral(
             "--port is required: a serial device such as /dev/ttyUSB0, or a capture file");
       }
       p.options.port = v;
       return {};
     },
     false, When::kAlways},
    {"baud", "N", "Line rate in baud (default 115200); 8 data bits, no parity, 1 stop bit.",
     [](const QString& v, Parse& p) -> QString {
       const auto baud = WholeNumber(v, 1, 100'000'000);
       if (!baud) return Invalid("baud", v, QStringLiteral("a rate in baud"));
       p.options.baud = int(*baud);
       return {};
     }},
    {"model", "MODEL",
     "Module model: {models} (default: the model a replayed capture names, else KQ620).",
     [](const QString& v, Parse& p) -> QString {
       // kNone stands for a name that no profile has; the refusal then lists the names that are
       // accepted.
       p.options.model = ModelFromOption(v);
       if (p.options.model == ModuleModel::kNone) return Invalid("model", v, ModelNames());
       return {};
     }},
    {"csv", "FILE", "Write the CSV log (one row per Euler frame) to FILE.",
     [](const QString& v, Parse& p) { return FileName("csv", v, p.options.csv); }},
    {"txt", "FILE", "Write the TXT log (one row per block read, as the window's) to FILE.",
     [](const QString& v, Parse& p) { return FileName("txt", v, p.options.txt); }},
    {"capture", "FILE", "Write every byte received, with its arrival time, to the capture FILE.",
     [](const QString& v, Parse& p) { return FileName("capture", v, p.options.capture); }},
    {"mqtt", "HOST[:PORT]", "Publish the Euler frames to the MQTT broker at HOST.",
     [](const QString& v, Parse& p) -> QString {
       // Host and port go straight into the broker options; without a port in the text, the
       // default of BrokerOptions remains.
       if (!SplitHostPort(v, &p.broker.host, &p.broker.port))
         return Invalid("mqtt", v, QStringLiteral("HOST or HOST:PORT"));
       return {};
     },
     true},
    {"site", "SITE", "Topic level of the site: the prefix becomes kq/SITE/DEVICE (default none).",
     [](const QString& v, Parse&) { return TopicLevel("site", v); }, true},
    {"device", "DEVICE", "Topic level of the device (default the port's file name, e.g. ttyUSB0).",
     [](const QString& v, Parse&) { return TopicLevel("device", v); }, true},
    // Where a device's messages go; kq/SITE/DEVICE unless --topic names it whole.
    {"topic", "PREFIX",
     "Topic prefix of the messages, whole (default kq/SITE/DEVICE: see --site and --device).",
     [](const QString& v, Parse& p) -> QString {
       // This action also runs when --topic is absent, so it has to ask whether the option was
       // really given before it calls the two forms a conflict.
       if (p.IsSet("topic") && (p.IsSet("site") || p.IsSet("device")))
         return QStringLiteral("--topic names the whole prefix: give it or --site/--device");
       // The port was stored in the first pass, and the rows above have already checked site and
       // device. With port /dev/ttyUSB0 and site "lab" the default becomes kq/lab/ttyUSB0.
       p.broker.topicPrefix =
           p.IsSet("topic") ? v
                            : DefaultTopicPrefix(p.options.port, p.parser.value(QStringLiteral("site")),
                                                 p.parser.value(QStringLiteral("device")));
       // Checks the composed default as well as a given prefix, since part of the default can come
       // from the port's name.
       if (const QString why = MqttPublisher::CheckTopicPrefix(p.broker.topicPrefix);
           !why.isEmpty())
         return QStringLiteral("--topic: ") + why;
       return {};
     },
     true, When::kAlways},
    {"format", "flat|v1",
     "Layout of the frame messages: flat (default; named numbers, ts in Unix ms, seq) or v1 "
     "(arrays, as earlier releases sent).",
     [](const QString& v, Parse& p) -> QString {
       if (v == QStringLiteral("flat")) {
         p.broker.format = MqttFormat::kFlat;
       } else if (v == QStringLiteral("v1")) {
         p.broker.format = MqttFormat::kV1;
       } else {
         return Invalid("format", v, QStringLiteral("flat or v1"));
       }
       return {};
     },
     true},
    {"ha-discovery", nullptr,
     "Publish retained Home Assistant discovery configs (roll, pitch, yaw, status) and the "
     "latest frame once a second on PREFIX/state.",
     [](const QString&, Parse& p) -> QString {
       p.broker.haDiscovery = true;
       return {};
     },
     true},
    {"qos", "0|1", "MQTT quality of service of the frame messages (default 0).",
     [](const QString& v, Parse& p) -> QString {
       // Only 0 and 1 are taken; MQTT's level 2 is refused.
       const auto qos = WholeNumber(v, 0, 1);
       if (!qos) return Invalid("qos", v, QStringLiteral("0 or 1"));
       p.broker.qos = int(*qos);
       return {};
     },
     true},
    {"batch", "MS",
     "Send the frames of each MS milliseconds as one message (default 0: one "
     "message per frame).",
     [](const QString& v, Parse& p) -> QString {
       const auto ms = WholeNumber(v, 0, 60'000);
       if (!ms) return Invalid("batch", v, QStringLiteral("0 to 60000 ms"));
       p.broker.batchMs = int(*ms);
       return {};
     },
     true},
    {"publish-raw", nullptr,
     "Publish the bytes read from the port too, with their arrival times, on PREFIX/raw (for "
     "kq --port mqtt://HOST:PORT/PREFIX on another machine; docs/raw-format.md).",
     [](const QString&, Parse& p) -> QString {
       p.broker.raw = true;
       return {};
     },
     true},
    {"accept-commands", nullptr,
     "Write the commands published on PREFIX/command to the port, and answer each on "
     "PREFIX/command/ack (off by default; the broker's ACL says who may publish them).",
     [](const QString&, Parse& p) -> QString {
       // A capture file has no device behind it that could receive a command.
       if (p.replay)
         return QStringLiteral("--accept-commands: a replayed capture takes no commands");
       p.broker.acceptCommands = true;
       return {};
     },
     true},
    {"spool", "DIR",
     "When the memory queue is full, let the frames wait on disk in a folder of the spool's "
     "own made in DIR (removed at the end), and send them in order when the broker is back.",
     [](const QString& v, Parse& p) -> QString {
       if (v.isEmpty()) return QStringLiteral("--spool needs a folder");
       p.broker.spoolDir = v;
       return {};
     },
     true},
    {"spool-max", "SIZE",
     "Bound of the spool (default 64M; bytes, or with K, M or G). A full spool drops its oldest "
     "frames, counted in the summary.",
     [](const QString& v, Parse& p) -> QString {
       const auto size = ByteSize(v);
       // 65536 is 64K, so "32K", which is 32768, is refused. The empty result is tested first
       // because reading its value would be undefined.
       if (!size || *size < 65536)
         return Invalid("spool-max", v, QStringLiteral("a size such as 64M, at least 64K"));
       // Asks the parser and not the stored folder, so the answer does not depend on the order of
       // the rows.
       if (!p.IsSet("spool")) return QStringLiteral("--spool-max needs --spool");
       p.broker.spoolMaxBytes = *size;
       return {};
     },
     true},
    {"mqtt-auth", "FILE", "Broker user name and password from FILE.",
     BrokerFile<&BrokerOptions::authFile>, true, When::kSet, true},
    {"cafile", "FILE", "Connect with TLS and verify the broker against the CA certificate FILE.",
     BrokerFile<&BrokerOptions::caFile>, true, When::kSet, true},
    {"cert", "FILE", "Client certificate for TLS, where the broker asks for one.",
     BrokerFile<&BrokerOptions::certFile>, true, When::kSet, true},
    {"key", "FILE", "Private key of the client certificate.", BrokerFile<&BrokerOptions::keyFile>,
     true, When::kSet, true},
    {"duration", "SECONDS", "Stop after SECONDS.",
     [](const QString& v, Parse& p) -> QString {
       const auto s = Number(v, 0, 1e9);
       // Number includes its lower bound, so zero needs this second test; 0.5 is accepted.
       if (!s || *s <= 0) return Invalid("duration", v, QStringLiteral("seconds, above 0"));
       p.options.durationS = *s;
       return {};
     }},
    {"reconnect", nullptr,
     "When the device goes away, wait for it to come back under the same path and go on.",
     [](const QString&, Parse& p) -> QString {
       p.options.reconnect = true;
       return {};
     }},
    {"send", "HEX",
     "Send the command HEX (e.g. \"A5 45 EA\") once the port is open, and again "
     "after each reconnect.",
     [](const QString& v, Parse& p) -> QString {
       // The text is checked here and kept as typed. Malformed hex is reported before the conflict
       // with a replay.
       if (!PlainHex(v))
         return Invalid("send", v, QStringLiteral("hex bytes such as \"A5 45 EA\""));
       if (p.replay) return QStringLiteral("--send: a replayed capture takes no commands");
       p.options.sendText = v;
       return {};
     }},
    {"speed", "FACTOR",
     "Replay a capture at FACTOR times its recorded pace (default: as fast as "
     "possible).",
     [](const QString& v, Parse& p) -> QString {
       const auto f = Number(v, 0, 1e6);
       if (!f || *f <= 0) return Invalid("speed", v, QStringLiteral("a factor above 0"));
       // A value that is no valid factor is reported first, even when the port is not a capture
       // file.
       if (!p.replay) return QStringLiteral("--speed applies to a capture file given to --port");
       p.options.speed = *f;
       return {};
     }},
    {"ranges", "ACC,GYR,MAG",
     "Full-scale ranges of the module's sensors for the CSV columns and MQTT values in units: "
     "accelerometer in g, gyroscope in deg/s, magnetometer in uT, e.g. 16,2000,4900 (a field "
     "left empty, as in 16,2000, is not known). A range frame the module sends goes first; "
     "a range known from neither leaves its values in units out.",
     [](const QString& v, Parse& p) -> QString {
       const std::optional<SensorRanges> ranges = ParseRanges(v.trimmed().toStdString());
       if (!ranges) {
         return Invalid("ranges", v,
                        QStringLiteral("up to three ranges 1 to 65535: ACC g, GYR deg/s, MAG uT"));
       }
       p.options.ranges = *ranges;
       return {};
     }},
};

// Two outputs into one file, or an output over the input, would destroy data.
QString CheckOutputs(const Options& o) {
  const std::pair<const char*, const QString*> outputs[] = {
      {"csv", &o.csv}, {"txt", &o.txt}, {"capture", &o.capture}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    const QString& path = *outputs[i].second;
    // An output that was not asked for has an empty path and takes no part; otherwise two unset
    // outputs would count as the same file.
    if (path.isEmpty()) continue;
    if (Canonical(path) == Canonical(o.port)) {
      return QStringLiteral("--%1 names the file of --port")
          .arg(QString::fromLatin1(outputs[i].first));
    }
    // Starts after i, so each pair is compared once: csv with txt, csv with capture, txt with
    // capture.
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (!outputs[j].second->isEmpty() && Canonical(path) == Canonical(*outputs[j].second)) {
        return QStringLiteral("--%1 and --%2 name the same file")
            .arg(QString::fromLatin1(outputs[i].first), QString::fromLatin1(outputs[j].first));
      }
    }
  }
  return {};
}

QString CheckTls(const BrokerOptions& b) {
  // True when exactly one of the two is given; both or neither pass.
  if (b.certFile.isEmpty() != b.keyFile.isEmpty())
    return QStringLiteral("--cert and --key go together");
  // The check above has paired certificate and key, so testing the certificate alone covers both.
  if (!b.certFile.isEmpty() && b.caFile.isEmpty())
    return QStringLiteral("--cert needs --cafile (a client certificate goes with TLS)");
  return {};
}

}  // namespace

// Ignores case, so "kq620" and "KQ620" give the same result. A text that matches no profile gives
// kNone, which the --model action turns into a refusal.
ModuleModel ModelFromOption(const QString& text) {
  for (const ModelProfile& p : ModelProfiles()) {
    const QString name = QString::fromUtf8(p.modelText.data(), qsizetype(p.modelText.size()));
    // Looks the model up by the profile's own spelling, not by the user's, which may differ in
    // case.
    if (text.compare(name, Qt::CaseInsensitive) == 0) return ModuleModelFromText(p.modelText);
  }
  return ModuleModel::kNone;
}

QString DefaultTopicPrefix(const QString& port, const QString& site, const QString& device) {
  QString name = device;
  // Only a name derived from the port is stripped: + and # are MQTT wildcards and, like the zero
  // character, not allowed in a topic that is published to. A given device is used unchanged,
  // since the --device action has already checked it.
  if (name.isEmpty()) {
    name = QFileInfo(port).fileName();
    name.remove(u'+').remove(u'#').remove(QChar(0));
  }
  QString prefix = QStringLiteral("kq");
  // Each level brings its own slash, so an empty one leaves neither a double nor a trailing slash.
  // Site "lab" and device "imu1" give kq/lab/imu1; without a site it is kq/imu1.
  if (!site.isEmpty()) prefix += u'/' + site;
  if (!name.isEmpty()) prefix += u'/' + name;
  return prefix;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(kDescription);
  // Declared by hand and answered below, so that the help comes back as text with an exit code and
  // the caller does the printing.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this text and exit."));
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Show the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  const QString models = ModelNames();
  for (const OptionRow& s : kOptionRows) {
    QString text = QString::fromUtf8(s.help);
    // The table is fixed text, so the model names are put in here, from the same profiles that
    // --model accepts.
    text.replace(QStringLiteral("{models}"), models);
    QCommandLineOption option(QString::fromLatin1(s.name), text);
    // A value name is what makes Qt's parser expect a value; without one the option is a switch.
    if (s.valueName != nullptr) option.setValueName(QString::fromLatin1(s.valueName));
    parser.addOption(option);
  }
  // parse() only reports errors, where process() would print them and end the program itself.
  // Unknown options and missing values fail here, even if --help is also given.
  if (!parser.parse(arguments)) return Refuse(parser.errorText());
  if (parser.isSet(help)) {
    // The usage line names the program, not the path it was started by.
    QString text = parser.helpText();
    // Replaces the first line of Qt's help and keeps everything from its line break on.
    text = QStringLiteral("Usage: kq-log --port DEV [options]") + text.mid(text.indexOf(u'\n'));
    // The arg call applies to the epilogue alone, so percent signs in the option texts are not
    // touched.
    return {std::nullopt, text + kEpilogue.arg(MqttConfig{}.queueLimit), kExitOk};
  }
  if (parser.isSet(version)) {
    return {std::nullopt, QStringLiteral("kq-log %1\n").arg(QCoreApplication::applicationVersion()),
            kExitOk};
  }
  // No option takes a bare argument, so a leftover word, such as a port given without --port, is
  // refused and not ignored.
  if (!parser.positionalArguments().isEmpty()) {
    return Refuse(
        QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }

  Options o;
  BrokerOptions b;
  const QString port = parser.value(QStringLiteral("port"));
  // isFile is true for a regular file but not for a device node, which is how a capture to replay
  // is told from a serial port. A missing or empty path counts as no replay.
  Parse p{parser, o, b, QFileInfo(port).isFile()};
  const bool mqtt = p.IsSet("mqtt");
  const bool remote = IsRemoteAddress(port);
  // The pass with false must come first: the --topic action reads the port that this pass stores.
  for (const bool brokerRows : {false, true}) {
    for (const OptionRow& row : kOptionRows) {
      if (row.broker != brokerRows) continue;
      const bool given = p.IsSet(row.name);
      if (row.broker && !mqtt && !(remote && row.login)) {
        if (given)
          return Refuse(QStringLiteral("--%1 needs --mqtt").arg(QString::fromLatin1(row.name)));
        continue;
      }
      if (!given && row.when == When::kSet) continue;
      // If an option was given several times, Qt hands over the last value. For an absent option
      // with kAlways the value is empty.
      const QString why = row.apply(parser.value(QString::fromLatin1(row.name)), p);
      if (!why.isEmpty()) return Refuse(why);
    }
    // Runs between the passes, when the port and all output names are stored, so a clash of files
    // is told before any refusal of a broker value.
    if (!brokerRows) {
      if (const QString why = CheckOutputs(o); !why.isEmpty()) return Refuse(why);
    }
  }
  // With no broker option taken, b holds no file names and passes.
  if (const QString why = CheckTls(b); !why.isEmpty()) return Refuse(why);
  // Has to copy b before the move below, because a run can both read a remote module and publish;
  // the two connections then start from the same settings.
  if (remote) o.remoteLogin = b;
  // Without --mqtt the broker member keeps its initial state, even if login files for a remote
  // port were collected in b.
  if (!mqtt) return {std::move(o), QString(), kExitOk};
  o.broker = std::move(b);
  return {std::move(o), QString(), kExitOk};
}

}  // namespace kq::log
