/*
 * Runs one logging session from a port, a replayed capture or a remote address to its log files, a
 * raw capture and an MQTT broker. Start checks names and broker options, opens the port, then the
 * files, and connects the decoder's sinks. From then on ReceivePump hands each block to Decode,
 * while timers and session signals watch the broker, the link and the duration. Each way a started
 * run ends leads to Stop, which drains the port, closes everything, prints the summary and emits
 * finished. The stopping_ flag keeps late events from ending the run twice.
 */
#include "logrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <array>
#include <vector>

#include "brokerlogin.h"
#include "link/capturesource.h"
#include "protocol/capture.h"

namespace kq::log {
namespace {

// The log's sentences on kq-log's console.
const LogMessages& ConsoleLogMessages() {
  // Static, so the returned reference stays valid for as long as the program runs.
  static const LogMessages messages{
      QStringLiteral("cannot create a log file in %1: %2"),
      QStringLiteral("%1 was deleted; the rows go on in %2"),
      QStringLiteral("%1 was deleted and no new file can take the rows: %2"),
  };
  return messages;
}

// The link layer's texts kq-log words in its own; %1 is the port.
const struct {
  // SessionEnded compares this with the whole message, so it must match the link layer's text
  // character for character; a message that matches no row is shown unchanged.
  const char* linkText;
  const char* text;
} kLinkFailures[] = {
    {"ReadFile Error!",
     "reading %1 failed: the device went away or stopped answering (--reconnect waits for it "
     "to come back)"},
    {"发送数据出错", "the command of --send could not be written to %1"},
};

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Why a file of that name cannot be created, empty when nothing stands in the way.
QString NewFileProblem(const QString& path) {
  const QFileInfo info(path);
  // exists() follows a symbolic link and is false when its target is missing; isSymLink() catches
  // that case, so a dangling link counts as a taken name too.
  if (info.exists() || info.isSymLink()) {
    return QStringLiteral("%1 exists; kq-log never replaces a file: name another one or remove it")
        .arg(Native(path));
  }
  // absolutePath also resolves a bare file name, so "run.csv" is checked against the current
  // directory.
  const QFileInfo folder(info.absolutePath());
  if (!folder.exists())
    return QStringLiteral("the folder %1 does not exist").arg(Native(folder.filePath()));
  if (!folder.isDir()) return QStringLiteral("%1 is not a folder").arg(Native(folder.filePath()));
  if (!folder.isWritable()) {
    return QStringLiteral("the folder %1 may not be written to").arg(Native(folder.filePath()));
  }
  return {};
}

// The model a capture file's header names; kNone when it names none or is no capture.
ModuleModel CaptureModel(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ModuleModel::kNone;
  const QByteArray head = file.read(qint64(kCaptureMaxHeaderBytes));
  CaptureReader reader;
  reader.Feed({reinterpret_cast<const uint8_t*>(head.constData()), std::size_t(head.size())});
  // A file shorter than the largest header has been read whole. Finish tells the reader that no
  // more bytes follow, so it need not wait for the rest of a header.
  if (head.size() < qint64(kCaptureMaxHeaderBytes)) reader.Finish();
  if (reader.Next() != CaptureStatus::kHeader) return ModuleModel::kNone;
  return ModuleModelFromText(reader.header().model);
}

// The line as the capture header records it: the baud rate, 8N1.
// The system's reason in a link-layer message "…：REASON".
QString ReasonIn(const QString& message) {
  // The search is for the full-width colon, so ordinary colons in a path or in the reason do not
  // cut the text. A message without one is returned whole.
  const qsizetype colon = message.lastIndexOf(u'：');
  return colon < 0 ? message : message.mid(colon + 1);
}

}  // namespace

LogRun::LogRun(Options options, Console& console, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      console_(console),
      watchdog_(reporter_, clock_, [] { return QString(); }),
      texts_(QLocale().decimalPoint().toStdString()) {
  // Both the normal reading and the final drain in Stop go through this pump, so the last bytes
  // take the same path through Decode as the first.
  pump_ = std::make_unique<ReceivePump>(session_,
                                        [this](const uint8_t* b, std::size_t n) { Decode(b, n); });
  statusTimer_.setInterval(250);  // at most four status lines a second
  connect(&statusTimer_, &QTimer::timeout, this, &LogRun::ShowStatus);
  durationTimer_.setSingleShot(true);
  durationTimer_.setTimerType(Qt::PreciseTimer);
  connect(&durationTimer_, &QTimer::timeout, this,
          [this] { Stop(kExitOk, QStringLiteral("stopped at the end of --duration")); });
  // A queued look: the box that says why comes right after the session's end.
  connect(&session_, &SerialSession::ended, this, [this] {
    // Stop closes the session itself; with stopping_ already set, an end it causes is not handled
    // as a new one.
    if (!stopping_) QTimer::singleShot(0, this, &LogRun::SessionEnded);
  });
  connect(&session_, &SerialSession::linkLost, this, [this] {
    link_ = QStringLiteral("reconnecting");
    console_.Message(
        QStringLiteral("%1 went away; waiting for it to come back").arg(options_.port));
  });
  connect(&session_, &SerialSession::linkRestored, this, [this] {
    link_.clear();
    // The watchdog starts afresh from the present frame count, so what it gathered before the
    // interruption does not count against the restored line.
    watchdog_.Reset(decoder_.counters.framesAccepted);
    console_.Message(QStringLiteral("%1 is back").arg(options_.port));
    // The --send command goes out again after each reconnection, as it did at the start.
    Send();
  });
  // A raw message goes out at most its batch time after its first block, also when the line
  // falls quiet.
  rawTimer_.setSingleShot(true);
  rawTimer_.setTimerType(Qt::PreciseTimer);
  connect(&rawTimer_, &QTimer::timeout, this, [this] {
    if (publisher_) publisher_->CloseRawBatch(true);
  });
  connect(&session_, &SerialSession::remoteChanged, this, &LogRun::RemoteChanged);
  // The publisher's state is polled ten times a second; WatchBroker turns its changes into
  // messages.
  brokerTimer_.setInterval(100);
  connect(&brokerTimer_, &QTimer::timeout, this, &LogRun::WatchBroker);
  capture_.onError = [this](const QString& why) {
    Stop(kExitFileFailed, QStringLiteral("cannot write the capture file %1: %2")
                              .arg(Native(options_.capture), ReasonIn(why)));
  };
}

LogRun::~LogRun() { CloseAll(); }

// Returns kExitOk once the run is under way, else the exit code after telling the user why.
// Failures that come after files were opened go through CloseAll; finished is not emitted for them
// here.
int LogRun::Start() {
  const bool replay = QFileInfo(options_.port).isFile();
  model_ = options_.model;
  // The model given by the user wins, then the one in the replayed capture's header, then KQ620.
  // The choice comes first because the broker's settings, the file headers and the decoder all use
  // it.
  if (model_ == ModuleModel::kNone && replay) model_ = CaptureModel(options_.port);
  if (model_ == ModuleModel::kNone) model_ = ModuleModel::kKq620;
  const std::string_view name = ModuleModelText(model_);
  modelText_ = QString::fromUtf8(name.data(), qsizetype(name.size()));

  // Nothing is created before the port opens, but a name that cannot be used is known first.
  for (const QString* path : {&options_.csv, &options_.txt, &options_.capture}) {
    if (path->isEmpty()) continue;
    if (const QString why = NewFileProblem(*path); !why.isEmpty()) {
      console_.Message(why);
      return kExitFileFailed;
    }
  }
  if (const int code = CheckBroker(); code != kExitOk) return code;
  if (const int code = OpenPort(); code != kExitOk) return code;
  // The log writers take their time from logClock_, so it is set from the session's recorded time
  // before they are made. Decode sets it again for each block.
  logClock_.AtBlock(session_.recordedTime());
  if (const int code = OpenFiles(); code != kExitOk) {
    CloseAll();
    return code;
  }
  // Nothing here shows the hex text. As in the window, one ReadoutTexts registered first
  // makes the TXT log's row.
  constexpr auto kNoHex = SinkFanOut::HexText::kIgnored;
  for (DecoderSink* sink : std::initializer_list<DecoderSink*>{&texts_, &euler_})
    sinks_.Add(*sink, kNoHex);
  for (LogWriter* log : {txt_.get(), csv_.get()}) {
    if (log != nullptr) sinks_.Add(*log, kNoHex);
  }
  if (options_.broker) {
    publisher_ = std::make_unique<MqttPublisher>(broker_, clock_);
    // A failure here comes after the port and the files are open, so they are closed before
    // returning.
    if (const QString why = publisher_->Start(); !why.isEmpty()) {
      console_.Message(QStringLiteral("--mqtt: ") + why);
      CloseAll();
      return kExitBadOption;
    }
    sinks_.Add(*publisher_, kNoHex);
    rawTimer_.setInterval(broker_.rawBatchMs);
    brokerTimer_.start();
    if (const int code = ListenForCommands(); code != kExitOk) {
      CloseAll();
      return code;
    }
  }
  // The fan-out is handed over once every sink is in it; texts_ must come before the TXT log,
  // whose rows are read from it.
  decoder_.SetSink(sinks_);
  elapsed_.start();
  rateMs_ = 0;
  // Counting starts here, so the time taken to open files and start the broker is not held against
  // the line.
  watchdog_.Reset(decoder_.counters.framesAccepted);
  Send();
  if (console_.terminal()) {
    statusTimer_.start();
    ShowStatus();
  }
  if (options_.durationS > 0) {
    // The timer takes an int of milliseconds, which ends near 2147 million. The cap of 2000
    // million is about 23 days: 3000000 s would be 3000 million ms and is cut to the cap before
    // the conversion.
    durationTimer_.start(int(std::min(options_.durationS * 1000, 2'000'000'000.0)));
  }
  return kExitOk;
}

// Fills broker_ from the options and checks it before the port is opened or a file created, so a
// bad option leaves nothing behind. Without --mqtt it does nothing and returns kExitOk.
int LogRun::CheckBroker() {
  if (!options_.broker) return kExitOk;
  const BrokerOptions& b = *options_.broker;
  broker_.host = b.host;
  broker_.port = b.port;
  broker_.topicPrefix = b.topicPrefix;
  broker_.format = b.format;
  broker_.haDiscovery = b.haDiscovery;
  broker_.model = modelText_;
  broker_.qos = b.qos;
  broker_.batchMs = b.batchMs;
  // A CA file is what switches TLS on; the default port below follows from it.
  broker_.tls = !b.caFile.isEmpty();
  broker_.caFile = b.caFile;
  broker_.certFile = b.certFile;
  broker_.keyFile = b.keyFile;
  broker_.ranges = options_.ranges;
  broker_.publishRaw = b.raw;
  broker_.spoolDir = b.spoolDir;
  broker_.spoolMaxBytes = b.spoolMaxBytes;
  std::optional<BrokerLogin> login;
  // A login file replaces the environment altogether. When it is refused the run does not start,
  // rather than going on with another login the user did not ask for.
  if (!b.authFile.isEmpty()) {
    QString why;
    login = ReadLoginFile(b.authFile, &why);
    if (!login) {
      console_.Message(QStringLiteral("--mqtt-auth: ") + why);
      return kExitBadOption;
    }
  } else {
    login = LoginFromEnvironment();
  }
  if (login) {
    broker_.username = login->username;
    broker_.password = login->password;
  }
  if (const QString why = MqttPublisher::CheckConfig(broker_); !why.isEmpty()) {
    console_.Message(QStringLiteral("--mqtt: ") + why);
    return kExitBadOption;
  }
  // This port is for the name shown in messages; broker_.port keeps the 0. The brackets keep an
  // IPv6 address apart from its port: "::1" without TLS becomes "[::1]:1883".
  const int port = b.port != 0 ? b.port : broker_.tls ? 8883 : 1883;
  brokerName_ =
      (b.host.contains(u':') ? u'[' + b.host + u']' : b.host) + u':' + QString::number(port);
  return kExitOk;
}

// Called every 100 ms. brokerSeen_ holds what the user was last told, so an outage gives one
// message when it begins and one when it ends, however many attempts lie between. A first
// connection that succeeds at once is silent.
void LogRun::WatchBroker() {
  if (!publisher_ || stopping_) return;
  // A batch whose time is up goes out also while the line is quiet.
  publisher_->OnBlockEnd();
  const QString text = publisher_->stateText();
  switch (publisher_->state()) {
    case MqttPublisher::State::kConnected:
      if (brokerSeen_ == BrokerSeen::kDown) {
        console_.Message(
            QStringLiteral("the broker %1 is back; publishing goes on").arg(brokerName_));
      }
      brokerSeen_ = BrokerSeen::kUp;
      break;
    case MqttPublisher::State::kConnecting:
      // "connecting: WHY" once a try has failed; the first try says only "connecting".
      if (text.contains(u':') && brokerSeen_ != BrokerSeen::kDown) {
        brokerSeen_ = BrokerSeen::kDown;
        console_.Message(QStringLiteral("cannot reach the broker %1 (%2); the files go on and the "
                                        "broker is tried again")
                             .arg(brokerName_, text.mid(text.indexOf(u':') + 2)));
      }
      break;
    case MqttPublisher::State::kRefused:
      // A refusal ends the run, files included, unlike a broker that cannot be reached.
      Stop(kExitBrokerRefused, QStringLiteral("the broker %1 %2").arg(brokerName_, text));
      break;
    default:
      break;
  }
}

int LogRun::OpenPort() {
  if (IsRemoteAddress(options_.port)) {
    // The same login as --mqtt takes: a file or the environment, never the command line.
    const BrokerOptions& b = options_.remoteLogin;
    // The environment gives the starting values. A login file then replaces the user name and
    // password, and each TLS file option replaces its own entry when given; an empty option leaves
    // the environment's value.
    RemoteLogin login = RemoteLoginFromEnvironment();
    if (!b.authFile.isEmpty()) {
      QString why;
      const std::optional<BrokerLogin> file = ReadLoginFile(b.authFile, &why);
      if (!file) {
        console_.Message(QStringLiteral("--mqtt-auth: ") + why);
        return kExitBadOption;
      }
      login.username = file->username;
      login.password = file->password;
    }
    for (const auto& [from, to] :
         {std::pair{&b.caFile, &login.caFile}, std::pair{&b.certFile, &login.certFile},
          std::pair{&b.keyFile, &login.keyFile}}) {
      if (!from->isEmpty()) *to = *from;
    }
    session_.SetRemoteLogin(login);
  }
  // The login, reconnection and replay speed are set before Open, so that they are in force when
  // the session starts.
  session_.SetAutoReconnect(options_.reconnect);
  // A speed of 0 or less replays without pauses.
  session_.SetReplaySpeed(options_.speed > 0 ? options_.speed : CaptureSource::kFlatOut);
  const LineSettingsText line{options_.port, QString::number(options_.baud), QStringLiteral("8"), 0,
                              0};
  if (session_.Open(line)) return kExitOk;
  console_.Message(OpenFailure());
  return kExitPortFailed;
}

// Makes one message from the texts the session reported while opening. With no line left after the
// heading, the port itself opened but the line settings were refused, so those are named instead.
QString LogRun::OpenFailure() const {
  // The session says "串口打开失败!", then "PATH: the system's reason", then hints.
  QStringList lines;
  for (const QString& m : messages_.pending) lines << m.split(u'\n');
  // The heading ends in an exclamation mark and gives no reason; the line after it does.
  if (!lines.isEmpty() && lines.first().endsWith(u'!')) lines.removeFirst();
  if (lines.isEmpty()) {
    return QStringLiteral("%1 does not take the line settings (%2 baud, 8N1)")
        .arg(options_.port)
        .arg(options_.baud);
  }
  QString text = QStringLiteral("cannot open ") + lines.first();
  // Missing rights are checked first because they have a definite remedy. Otherwise more than one
  // remaining line means the session added hints, and another program may be using the port.
  if (AccessOf(options_.port) == DeviceAccess::kDenied) {
    const QString group = DeviceGroup(options_.port);
    text += QStringLiteral(
                "\nkq-log: this user may not read and write it: add the user to the group that "
                "owns it (%1) and log in again")
                .arg(group.isEmpty() ? QStringLiteral("e.g. dialout") : group);
  } else if (lines.size() > 1) {
    text += QStringLiteral("\nkq-log: another program may be holding it");
  }
  return text;
}

// Opens CSV, TXT and capture in that order and stops at the first failure. Files opened before it
// stay open; Start closes them with CloseAll.
int LogRun::OpenFiles() {
  if (const int code = OpenLog(csv_, LogFormat::kCsv, options_.csv); code != kExitOk) return code;
  if (const int code = OpenLog(txt_, LogFormat::kTxt, options_.txt); code != kExitOk) return code;
  if (options_.capture.isEmpty()) return kExitOk;
  const QString why = capture_.Start(
      options_.capture, CaptureHeaderFor(modelText_, LineSettings{options_.baud}, clock_.UtcMs()));
  if (!why.isEmpty()) {
    console_.Message(QStringLiteral("cannot create the capture file %1: %2")
                         .arg(Native(options_.capture), ReasonIn(why)));
    return kExitFileFailed;
  }
  // An empty reason alone is not enough: the run goes on only if the capture is really being
  // written.
  return capture_.capturing() ? kExitOk : kExitFileFailed;
}

// Leaves log null when no path was given. After a failed StartAt the writer exists but is not
// open, which CloseAll passes over.
int LogRun::OpenLog(std::unique_ptr<LogWriter>& log, LogFormat format, const QString& path) {
  if (path.isEmpty()) return kExitOk;
  log = std::make_unique<LogWriter>(logClock_, ConsoleLogMessages());
  log->SetFormat(format);
  if (format == LogFormat::kCsv) {
    log->SetModelSource([this] { return modelText_; });
    log->SetRanges(options_.ranges);
    // A function rather than a number, so the writer can ask for the present count. The sum is the
    // same as RunFigures::dropped.
    log->SetDroppedSource([this] {
      const DecoderCounters& c = decoder_.counters;
      return c.sumFailures + c.shortFrames + c.tailFailures;
    });
  } else {
    log->SetRowSource([this] { return texts_.Row(); });
  }
  // The parameter is a reference to the member pointer, so the callback captures the writer
  // itself, which owns the callback and outlives it.
  LogWriter* writer = log.get();
  log->onError = [this, writer](const QString& why) { LogFailed(*writer, why); };
  // NewFileProblem looked at the name before the port opened; kRefuse also covers a file that has
  // appeared since.
  const QString why = log->StartAt(path, LogWriter::Existing::kRefuse);
  if (why.isEmpty()) return kExitOk;
  console_.Message(
      QStringLiteral("cannot create the %1 log %2: %3")
          .arg(format == LogFormat::kCsv ? QStringLiteral("CSV") : QStringLiteral("TXT"),
               Native(path), why));
  return kExitFileFailed;
}

// The writer reports a move to a new file and a final failure through the same callback. Whether
// it is still open tells them apart: the first is a message, the second ends the run.
void LogRun::LogFailed(LogWriter& log, const QString& why) {
  if (log.open()) {  // it went on in a new file
    console_.Message(why);
    return;
  }
  const QString path = &log == csv_.get() ? options_.csv : options_.txt;
  Stop(kExitFileFailed, QStringLiteral("cannot write %1: %2").arg(Native(path), why));
}

// Handles one block as it arrives. The clock is set first, since the rows that decoding produces
// take their time from it. The capture and the raw messages get the bytes before the decoder sees
// them, so they also hold what fails to decode.
void LogRun::Decode(const uint8_t* bytes, std::size_t count) {
  logClock_.AtBlock(session_.recordedTime());
  if (capture_.capturing()) {
    capture_.Append({bytes, count});
    captured_ += count;
  }
  bytes_ += count;
  if (publisher_) {
    publisher_->PublishRaw(bytes, count);
    // The timer is not restarted while it runs, so it measures from the first block of a batch;
    // restarting it on each block would put off the message for as long as data kept coming.
    if (publisher_->rawPending() && !rawTimer_.isActive()) rawTimer_.start();
  }
  decoder_.DecodeIncoming(bytes, count, model_);
  watchdog_.OnBlock(count, decoder_.counters.framesAccepted);
  // Speaks when the warning appears, not on every block while it lasts. Once it has cleared, it
  // can be told again.
  if (watchdog_.warning() != warned_) {
    warned_ = watchdog_.warning();
    if (warned_) {
      console_.Message(QStringLiteral("bytes arrive but no frame decodes as %1: is it a %1 at %2 "
                                      "baud? (--model, --baud)")
                           .arg(modelText_)
                           .arg(options_.baud));
    }
  }
}

int LogRun::ListenForCommands() {
  // Relies on options_.broker being set; Start calls this inside that check.
  if (!options_.broker->acceptCommands) return kExitOk;
  commands_ = std::make_unique<CommandListener>(
      [this](const std::vector<uint8_t>& bytes) { return WriteCommand(bytes); });
  connect(commands_.get(), &CommandListener::subscribed, this, [this] {
    console_.Message(QStringLiteral("accepting commands on %1/command").arg(broker_.topicPrefix));
  });
  connect(commands_.get(), &CommandListener::taken, this, [this](int bytes, int count) {
    console_.Message(QStringLiteral("a command of %1 bytes from the broker: %2 written to %3")
                         .arg(bytes)
                         .arg(count)
                         .arg(options_.port));
  });
  // The listener has its own connection, with the publisher's login and TLS files. A port of 0 is
  // passed on and resolved by CommandListener::Start.
  const QString why = commands_->Start(
      broker_.host, broker_.port, broker_.topicPrefix,
      {broker_.username, broker_.password, broker_.caFile, broker_.certFile, broker_.keyFile},
      broker_.tls);
  if (why.isEmpty()) return kExitOk;
  console_.Message(QStringLiteral("--accept-commands: ") + why);
  return kExitBadOption;
}

// All or nothing: the answer is the full size or 0, and it becomes the count in the
// acknowledgement. A source that takes no commands, a closed port and a run that is stopping all
// give 0.
uint32_t LogRun::WriteCommand(const std::vector<uint8_t>& bytes) {
  ByteSource& source = session_.source();
  if (stopping_ || !session_.portOpen() || !source.TakesCommands()) return 0;
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  if (!source.Write(data)) return 0;
  source.Flush();
  return uint32_t(bytes.size());
}

// Compares the new figures with the last ones seen and tells what changed. The snapshot is
// replaced at the end, after the comparisons that need the old values.
void LogRun::RemoteChanged() {
  const MqttSource::Figures f = session_.remoteFigures();
  if (f.connected != remoteSeen_.connected || f.why != remoteSeen_.why) {
    console_.Message(
        f.connected ? QStringLiteral("%1: subscribed").arg(options_.port)
                    : QStringLiteral("%1: not connected to the broker%2")
                          .arg(options_.port,
                               f.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.why)));
  }
  // A return to kUnknown is not told, as it says nothing about the module.
  if (f.module != remoteSeen_.module && f.module != MqttSource::Module::kUnknown) {
    console_.Message(QStringLiteral("%1: the module is %2")
                         .arg(options_.port, f.module == MqttSource::Module::kOnline
                                                 ? QStringLiteral("online")
                                                 : QStringLiteral("offline")));
  }
  // Without a connection silence is to be expected, so it is left unsaid; the message about the
  // connection covers it.
  if (f.silent != remoteSeen_.silent && f.connected) {
    console_.Message(f.silent ? QStringLiteral("%1: no data for %2 s")
                                    .arg(options_.port)
                                    .arg(MqttSource::kSilence.count())
                              : QStringLiteral("%1: data again").arg(options_.port));
  }
  if (f.gaps != remoteSeen_.gaps || f.damaged != remoteSeen_.damaged) {
    console_.Message(RemoteFiguresText(f));
  }
  remoteSeen_ = f;
}

QString LogRun::RemoteFiguresText(const MqttSource::Figures& f) const {
  return QStringLiteral("%1: %2 messages, %3 gaps (%4 messages known missing), %5 damaged")
      .arg(options_.port)
      .arg(f.messages)
      .arg(f.gaps)
      .arg(f.missing)
      .arg(f.damaged);
}

void LogRun::Send() {
  // BeginSend may decline, in which case nothing is written.
  if (options_.sendText.isEmpty() || !transmitter_.BeginSend()) return;
  transmitter_.SendHexText(options_.sendText);
}

void LogRun::SessionEnded() {
  if (stopping_) return;
  // No pending message means the source simply ran out, as a replay does, and the exit code is
  // kExitOk. With a message the link failed, and the last one gives the reason.
  if (messages_.pending.isEmpty()) {
    Stop(kExitOk, QStringLiteral("stopped at the end of the replayed capture"));
    return;
  }
  QString why = messages_.pending.last();
  for (const auto& f : kLinkFailures) {
    if (why == QString::fromUtf8(f.linkText)) why = QString::fromUtf8(f.text).arg(options_.port);
  }
  messages_.pending.clear();
  Stop(kExitLinkFailed, why);
}

void LogRun::Stop(int code, const QString& ending) {
  if (stopping_) return;
  // Set before the drain, because draining runs Decode and a write error there calls Stop again
  // through onError. That inner call returns at once, and the first reason and exit code stand.
  stopping_ = true;
  statusTimer_.stop();
  durationTimer_.stop();
  // What has arrived is logged: the bytes the port holds go through the decoder first.
  if (session_.portOpen()) pump_->DrainPort();
  // The elapsed time is taken now, so that closing files and stopping the broker do not lengthen
  // the run. The remote figures are likewise read before the session closes.
  const RunFigures before = Figures();
  const bool remote = session_.remote();
  const MqttSource::Figures remoteFigures = session_.remoteFigures();
  session_.Close();
  brokerTimer_.stop();
  rawTimer_.stop();
  if (commands_) commands_->Stop();
  CloseAll();
  if (publisher_) {
    // Told as it stood while running; the publisher's own last word is "stopped".
    brokerEnd_ = publisher_->stateText();
    publisher_->Stop();
  }
  // Read again after the close, so the counts include the drained bytes and what the publisher did
  // until it stopped.
  RunFigures figures = Figures();
  figures.elapsedS = before.elapsedS;
  console_.EndStatus();
  // On failure the reason gets its own message and the summary opens with "stopped"; on success
  // the reason opens the summary, so it appears once either way.
  if (code != kExitOk) console_.Message(ending);
  if (remote) console_.Message(RemoteFiguresText(remoteFigures));
  if (publisher_ && broker_.publishRaw && publisher_->counters().rawDropped > 0) {
    // Readers see these as gaps; the publisher says them too.
    console_.Message(QStringLiteral("%1 raw messages dropped: the %2 to the broker was full")
                         .arg(publisher_->counters().rawDropped)
                         .arg(broker_.spoolDir.isEmpty() ? QStringLiteral("queue")
                                                         : QStringLiteral("spool")));
  }
  for (const QString& line :
       SummaryLines(figures, code == kExitOk ? ending : QStringLiteral("stopped")))
    console_.Message(line);
  // Emitted from the event loop, because Stop may be running inside a callback of a log writer or
  // the capture. A receiver that deletes this object then does not destroy it under that callback.
  QTimer::singleShot(0, this, [this, code] { emit finished(code); });
}

// May be called more than once, as after Stop and again from the destructor: a log that is missing
// or already closed is skipped. A failed close is reported and the others are still closed.
void LogRun::CloseAll() {
  for (const auto& [log, path] :
       {std::pair{txt_.get(), &options_.txt}, std::pair{csv_.get(), &options_.csv}}) {
    if (log == nullptr || !log->open()) continue;
    if (const QString why = log->Close(); !why.isEmpty()) {
      console_.Message(QStringLiteral("closing %1 failed: %2").arg(Native(*path), why));
    }
  }
  capture_.Close();
}

RunFigures LogRun::Figures() const {
  RunFigures f;
  // The timer is not valid until Start has set it going; before that the time is 0.
  f.elapsedS = elapsed_.isValid() ? double(elapsed_.elapsed()) / 1000 : 0;
  const DecoderCounters& c = decoder_.counters;
  f.frames = c.framesAccepted;
  f.eulerFrames = euler_.count;
  f.bytes = bytes_;
  f.sumFailures = c.sumFailures;
  f.dropped = c.sumFailures + c.shortFrames + c.tailFailures;
  if (csv_) f.outputs.push_back({"csv", Native(options_.csv), csv_->rowsWritten(), csv_->open()});
  if (txt_) f.outputs.push_back({"txt", Native(options_.txt), txt_->rowsWritten(), txt_->open()});
  if (!options_.capture.isEmpty()) {
    f.outputs.push_back({"capture", Native(options_.capture), captured_, capture_.capturing()});
  }
  if (publisher_) {
    const MqttCounters m = publisher_->counters();
    // brokerEnd_ is filled by Stop; until then the live state is shown.
    f.broker = brokerName_ + u' ' + (brokerEnd_.isEmpty() ? publisher_->stateText() : brokerEnd_);
    f.brokerPublished = m.published;
    f.brokerDropped = m.dropped;
    f.brokerQueued = m.queued;
    f.spool = !broker_.spoolDir.isEmpty();
    f.brokerSpoolDropped = m.spoolDropped;
  }
  f.link = link_;
  // A lost link takes precedence over the watchdog's warning.
  if (f.link.isEmpty() && watchdog_.warning()) f.link = QStringLiteral("no frame decodes");
  return f;
}

void LogRun::ShowStatus() {
  const int64_t now = elapsed_.elapsed();
  const uint64_t frames = decoder_.counters.framesAccepted;
  // The first call, at about 0 ms, just notes the frame count. While rateMs_ is 0 the next call
  // computes at once, so a figure appears after about 250 ms; after that each spans at least 1000
  // ms. From 250 to 1250 ms with 500 new frames: 500 * 1000 / 1000 = 500 frames/s.
  if (now - rateMs_ >= 1000 || rateMs_ == 0) {
    // Over about a second, so the figure does not flicker with each block.
    if (now > rateMs_)
      framesPerSecond_ = double(frames - rateFrames_) * 1000 / double(now - rateMs_);
    rateFrames_ = frames;
    rateMs_ = now;
  }
  console_.Status(StatusLine(Figures(), framesPerSecond_));
}

}  // namespace kq::log
