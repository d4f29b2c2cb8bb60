// kq-log's command line: what a run is asked to do, read and checked before anything opens.
#ifndef KQ_TOOLS_KQLOG_OPTIONS_H
#define KQ_TOOLS_KQLOG_OPTIONS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "link/mqttpublisher.h"
#include "protocol/livedata.h"
#include "protocol/modulemodel.h"

namespace kq::log {

// The exit statuses, as --help lists them.
enum ExitCode : int {
  kExitOk = 0,             // stopped by a signal, after --duration, or at the end of a replay
  kExitLinkFailed = 1,     // the device failed while logging, a command was not taken, ...
  kExitBadOption = 2,      // the command line
  kExitPortFailed = 3,     // the port or capture file given to --port cannot be opened
  kExitFileFailed = 4,     // a log or capture file cannot be created or written
  kExitBrokerRefused = 5,  // the broker refused the credentials, or TLS failed
};

struct BrokerOptions {
  QString host;
  int port = 0;  // 0: the usual one (1883, or 8883 with TLS)
  QString topicPrefix;
  MqttFormat format = MqttFormat::kFlat;
  bool haDiscovery = false;
  int qos = 0;
  int batchMs = 0;
  QString authFile;  // a user line and a password line
  QString caFile;    // TLS when given
  QString certFile;
  QString keyFile;
  bool raw = false;  // --publish-raw
  bool acceptCommands = false;
  QString spoolDir;  // empty: no spool
  uint64_t spoolMaxBytes = MqttConfig{}.spoolMaxBytes;
};

struct Options {
  QString port;  // a device, or a capture file to replay
  int baud = 115200;
  ModuleModel model = ModuleModel::kNone;  // kNone: the capture's model, else KQ620
  QString csv;
  QString txt;
  QString capture;
  std::optional<BrokerOptions> broker;
  // With --port mqtt://: the login files (--mqtt-auth, --cafile, --cert, --key) of that broker.
  BrokerOptions remoteLogin;
  double durationS = 0;  // 0: until stopped
  bool reconnect = false;
  QString sendText;     // as given; empty: nothing to send
  double speed = 0;     // replay speed against the recorded pace; 0: as fast as possible
  SensorRanges ranges;  // as given; a range frame of the module goes first
};

// What the command line comes to: the options of a run, or a text to print and a status to
// exit with (--help and --version go to standard output with status 0, errors to standard
// error with kExitBadOption).
struct CommandLine {
  std::optional<Options> options;
  QString text;
  int exitCode = kExitOk;
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
CommandLine ParseCommandLine(const QStringList& arguments);

// The model an option text names, in any case; kNone for none.
ModuleModel ModelFromOption(const QString& text);

// The topic prefix used when --topic is not given: kq/SITE/DEVICE, without SITE when it is
// empty; DEVICE empty: the port's file name (kq/ttyUSB0, as before sites were named).
QString DefaultTopicPrefix(const QString& port, const QString& site = {},
                           const QString& device = {});

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_OPTIONS_H
