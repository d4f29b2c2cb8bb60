#include "link/mqttpublisher.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#endif

#include "link/mqttsource.h"
#include "protocol/clock.h"
#include "protocol/csvrow.h"
#include "protocol/numberformat.h"
#include "protocol/sensorunits.h"

namespace kq {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kStatusQos = 1;
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";
// Messages handed to the library at once; the rest wait in our queue, where they are counted.
constexpr std::size_t kInFlightWindow = 256;
// How long one turn of the network loop may sleep while connecting. Once connected a queued
// message wakes the loop at once, and this bounds only the keep-alive's and the silence
// check's lateness (and, where no wake-up pipe exists, a new message's wait).
constexpr int kLoopMs = 20;
constexpr int kIdleMs = 100;
// A turn that sent something is followed by one this long later, which takes what came
// meanwhile and the confirmations: while messages flow the loop turns at this pace, not at
// every block and every confirmation, for a few ms of latency at most. Once a turn sends
// nothing, the loop sleeps until a message wakes it.
constexpr auto kGather = 3ms;
constexpr auto kConnectTimeout = 10s;
constexpr auto kFirstRetry = 250ms;
// Short enough that publishing resumes within a second of the broker being back; a refused
// try on a dead broker costs next to nothing.
constexpr auto kLastRetry = 500ms;
// A broker that holds the connection but confirms nothing for this long while messages wait
// on it has stopped answering (a stopped or wedged process, a dead link); the keep-alive
// finds it too, but only after one to two keep-alive periods.
constexpr auto kSilentLimit = 3s;
constexpr int kMaxBatchMs = 60'000;
// Consecutive tries that the broker closes without a CONNACK before Run stops trying. Any other
// outcome in between resets the count.
constexpr int kUnansweredTries = 3;

// The library's global set-up must run once per process, however many publishers exist. The
// initialiser of a function-local static gives that, even when two threads arrive here together.
void InitLibrary() {
  static const bool once = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)once;
}

// JSON has no NaN or infinity; the wire never gives them, but a reader must still parse the line.
void AppendNumber(std::string& out, float value, int decimals) {
  if (std::isfinite(value)) {
    AppendFixed(out, value, decimals, ".");
  } else {
    out += "null";
  }
}

template <typename T, std::size_t N>
void AppendArray(std::string& out, const char* name, const T (&values)[N], int decimals) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ',';
    if constexpr (std::is_floating_point_v<T>) {
      AppendNumber(out, values[i], decimals);
    } else {
      AppendDecimal(out, values[i]);
    }
  }
  out += ']';
}

// The JSON names of the sensors' values in units, in the order of SensorRanges.
constexpr const char* kUnitFields[3] = {"acc_g", "gyr_dps", "mag_uT"};

// The only string written is the time, whose characters need no escape. A value no frame has
// given yet is left out, as is a value in units whose range is not known.
void AppendEulerJson(std::string& out, int64_t utcMs, int64_t sinceStartMs, const LiveData& live,
                     const SensorRanges& givenRanges) {
  out += "{\"time\":\"";
  AppendIsoUtc(out, utcMs);
  out += "\",\"t\":";
  AppendSeconds(out, sinceStartMs);
  out += ",\"roll\":";
  AppendNumber(out, live.roll, 2);
  out += ",\"pitch\":";
  AppendNumber(out, live.pitch, 2);
  out += ",\"yaw\":";
  AppendNumber(out, live.yaw, 2);
  if (live.quatReceived) AppendArray(out, "quat", live.quat, 4);
  if (live.sensorReceived[0]) AppendArray(out, "acc", live.acc, 0);
  if (live.sensorReceived[1]) AppendArray(out, "gyr", live.gyr, 0);
  if (live.sensorReceived[2]) AppendArray(out, "mag", live.mag, 0);
  const SensorRanges known = KnownRanges(live, givenRanges);
  for (int s = 0; s < 3; ++s) {
    const std::optional<std::array<double, 3>> units = SensorInUnits(live, s, known);
    if (!units) continue;
    out += ",\"";
    out += kUnitFields[s];
    out += "\":[";
    for (std::size_t i = 0; i < 3; ++i) {
      if (i > 0) out += ',';
      AppendFixed(out, (*units)[i], kUnitDecimals, ".");
    }
    out += ']';
  }
  out += '}';
}

void AppendField(std::string& out, std::string_view name) {
  out += ",\"";
  out += name;
  out += "\":";
}

// The flat names of each sensor's axes, in the order of SensorRanges: in counts, and in units
// with the unit's short name.
constexpr const char* kCountNames[3][3] = {
    {"acc_x", "acc_y", "acc_z"}, {"gyr_x", "gyr_y", "gyr_z"}, {"mag_x", "mag_y", "mag_z"}};
constexpr const char* kUnitNames[3][3] = {{"acc_x_g", "acc_y_g", "acc_z_g"},
                                          {"gyr_x_dps", "gyr_y_dps", "gyr_z_dps"},
                                          {"mag_x_uT", "mag_y_uT", "mag_z_uT"}};
constexpr const char* kQuatNames[4] = {"q0", "q1", "q2", "q3"};

// The model is the only string besides the time: escaped as JSON wants it.
void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Takes the error number as an argument because errno may be overwritten by calls made between the
// failure and this point.
QString ErrnoText(int error) {
  return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// What the broker's CONNACK code says, and whether trying again could change it.
struct ConnackMeaning {
  // A final code ends all tries (kRefused); one that is not final leads to another try after the
  // delay (kFailed). Codes absent from the table are treated as final by Connect.
  int code;
  const char* text;
  bool final;
};
constexpr ConnackMeaning kConnackMeanings[] = {
    {1, "protocol version not accepted", true},
    {2, "client id rejected", true},
    {3, "broker unavailable", false},
    {4, "bad user name or password", true},
    // Some brokers answer a wrong password with this one too.
    {5, "not authorised (user name or password refused)", true},
};

// The default is worked out at each use and not stored, so config().port still reads 0 when the
// caller left it at 0.
int PortOf(const MqttConfig& config) {
  if (config.port != 0) return config.port;
  return config.tls ? 8883 : 1883;
}

// The longest made-up id is 18 characters: "kq-", up to ten digits of process id, a dash and four
// hex digits. The random part tells apart several publishers in one process, since a broker drops
// the older of two clients with the same id.
QString ClientIdOf(const MqttConfig& config) {
  if (!config.clientId.isEmpty()) return config.clientId;
  // Fits the 23 characters every broker takes.
  return QStringLiteral("kq-%1-%2")
      .arg(QCoreApplication::applicationPid())
      .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
}

}  // namespace

void AppendFlatRecord(std::string& out, int64_t utcMs, int64_t sinceStartMs, uint64_t seq,
                      const std::string& model, const LiveData& live, const SensorRanges& given) {
  out += "{\"ts\":";
  AppendDecimal(out, utcMs);
  out += ",\"time\":\"";
  AppendIsoUtc(out, utcMs);
  out += "\",\"t\":";
  AppendSeconds(out, sinceStartMs);
  out += ",\"seq\":";
  AppendDigits(out, seq, 1);
  if (!model.empty()) {
    out += ",\"model\":";
    AppendJsonString(out, model);
  }
  const std::pair<const char*, float> angles[] = {
      {"roll", live.roll}, {"pitch", live.pitch}, {"yaw", live.yaw}};
  for (const auto& [name, value] : angles) {
    AppendField(out, name);
    AppendNumber(out, value, 2);
  }
  if (live.quatReceived) {
    for (int k = 0; k < 4; ++k) {
      AppendField(out, kQuatNames[k]);
      AppendNumber(out, live.quat[k], 4);
    }
  }
  for (int s = 0; s < 3; ++s) {
    if (!live.sensorReceived[s]) continue;
    const int16_t* counts = SensorTriple(live, kGroupAcc + s);
    for (int i = 0; i < 3; ++i) {
      AppendField(out, kCountNames[s][i]);
      AppendDecimal(out, counts[i]);
    }
  }
  const SensorRanges known = KnownRanges(live, given);
  for (int s = 0; s < 3; ++s) {
    const std::optional<std::array<double, 3>> units = SensorInUnits(live, s, known);
    if (!units) continue;
    for (int i = 0; i < 3; ++i) {
      AppendField(out, kUnitNames[s][i]);
      AppendFixed(out, (*units)[std::size_t(i)], kUnitDecimals, ".");
    }
  }
  out += '}';
}

std::vector<RetainedMessage> HaDiscoveryConfigs(const MqttConfig& config) {
  QString id = config.topicPrefix;
  id.replace(u'/', u'_');
  const QString status = config.topicPrefix + QStringLiteral("/status");
  QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{id}},
                     {QStringLiteral("name"), config.topicPrefix}};
  if (!config.model.isEmpty()) device.insert(QStringLiteral("model"), config.model);
  struct Field {
    const char* name;
    const char* unit;  // nullptr: the status, a text
  };
  constexpr Field kFields[] = {
      {"roll", "°"}, {"pitch", "°"}, {"yaw", "°"}, {"status", nullptr}};
  std::vector<RetainedMessage> configs;
  for (const Field& f : kFields) {
    const QString field = QString::fromLatin1(f.name);
    QJsonObject o{{QStringLiteral("name"), field},
                  {QStringLiteral("unique_id"), id + u'_' + field},
                  {QStringLiteral("device"), device}};
    if (f.unit != nullptr) {
      o.insert(QStringLiteral("state_topic"), config.topicPrefix + QStringLiteral("/state"));
      o.insert(QStringLiteral("value_template"),
               QStringLiteral("{{ value_json.%1 }}").arg(field));
      o.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(f.unit));
      o.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
      o.insert(QStringLiteral("availability_topic"), status);
    } else {
      o.insert(QStringLiteral("state_topic"), status);
      o.insert(QStringLiteral("value_template"), QStringLiteral("{{ value }}"));
    }
    configs.push_back({QStringLiteral("%1/sensor/%2/%3/config")
                           .arg(config.discoveryPrefix, id, field),
                       QJsonDocument(o).toJson(QJsonDocument::Compact)});
  }
  return configs;
}

// One connection: a fresh library handle for each, so that nothing of a lost connection is
// resent behind our back; what it had not confirmed goes back to our queue instead.
struct MqttPublisher::Session {
  // Keeps the whole message until the library reports its mid as done, so that Requeue can still
  // send it over a later connection.
  struct InFlight {
    int mid;
    Message message;
    bool status;  // "online"/"offline": not counted
  };

  explicit Session(MqttPublisher& p) : owner(p) {}
  // The library holds a pointer to this object as its callback argument, so the handle must not
  // outlive it. The handle is null if mosquitto_new failed.
  ~Session() {
    if (mosq != nullptr) mosquitto_destroy(mosq);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The callbacks run inside mosquitto_loop and only record what happened; Connect and Pump look
  // at the session after the loop call returns. self is the Session given to mosquitto_new.
  static void OnConnect(mosquitto*, void* self, int rc) {
    static_cast<Session*>(self)->connack = rc;
  }
  static void OnPublish(mosquitto*, void* self, int mid) {
    static_cast<Session*>(self)->Confirmed(mid);
  }
  // Each error line replaces the one before, so Describe sees the latest when a TLS call fails.
  static void OnLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) static_cast<Session*>(self)->logged = text;
  }

  void Confirmed(int mid) {
    const auto it = std::find_if(inFlight.begin(), inFlight.end(),
                                 [mid](const InFlight& f) { return f.mid == mid; });
    if (it == inFlight.end()) return;
    lastAnswer = Steady::now();
    if (it->status) {
      if (mid == offlineMid) offlineConfirmed = true;
    } else {
      std::lock_guard lock(owner.mutex_);
      owner.published_ += it->message.frames;
      owner.inFlightFrames_ -= it->message.frames;
      --owner.inFlightMessages_;
    }
    inFlight.erase(it);
  }

  // The reason behind a failed library call, with OpenSSL's words where TLS failed.
  QString Describe(int rc, int savedErrno) const {
    switch (rc) {
      case MOSQ_ERR_ERRNO:
        return savedErrno != 0 ? ErrnoText(savedErrno) : QStringLiteral("cannot connect");
      case MOSQ_ERR_EAI:
        return QStringLiteral("host %1 not found").arg(owner.config_.host);
      case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("connection lost");
      case MOSQ_ERR_NO_CONN:
        return QStringLiteral("not connected");
      case MOSQ_ERR_KEEPALIVE:
        return SilentText(
            QStringLiteral("no answer to the keep-alive of %1 s").arg(owner.config_.keepAliveS));
      case MOSQ_ERR_TLS: {
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
        const QString text = QString::fromStdString(logged);
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        const QString reason = colon >= 0 ? text.mid(colon + 1).trimmed() : QString();
        if (reason.isEmpty()) return QStringLiteral("TLS handshake failed");
        // What OpenSSL says when the other end does not speak TLS at all.
        if (reason.contains(QStringLiteral("unexpected eof")) ||
            reason.contains(QStringLiteral("wrong version number")))
          return QStringLiteral("TLS: ") + reason + QStringLiteral(" (does the broker speak TLS?)");
        return QStringLiteral("TLS: ") + reason;
      }
      default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
  }

  static QString SilentText(const QString& detail) {
    return QStringLiteral("the broker stopped answering (%1)").arg(detail);
  }

  // The broker confirmed nothing for kSilentLimit while something waited on it.
  bool Silent(Steady::time_point now) {
    if (inFlight.empty()) lastAnswer = now;
    return now - lastAnswer > kSilentLimit;
  }

  MqttPublisher& owner;
  mosquitto* mosq = nullptr;
  std::deque<InFlight> inFlight;  // handed to the library, oldest first
  int connack = -1;               // the broker's answer, once it came
  std::string logged;             // the library's last error line
  int offlineMid = -1;
  bool offlineConfirmed = false;
  Steady::time_point lastAnswer = Steady::now();  // of the last confirmation, or idle
  bool unanswered = false;  // the broker closed the connection before its answer
};

MqttPublisher::MqttPublisher(MqttConfig config, const Clock& clock)
    : config_(std::move(config)), clock_(clock) {}

MqttPublisher::~MqttPublisher() {
  Stop();
#ifndef _WIN32
  for (const int fd : {wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
#endif
}

QString MqttPublisher::CheckTopicPrefix(const QString& prefix) {
  if (prefix.isEmpty()) return QStringLiteral("the topic prefix is empty");
  if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
    return QStringLiteral("the topic prefix \"%1\" holds a wildcard ('+' or '#')").arg(prefix);
  if (prefix.contains(QChar(0))) return QStringLiteral("the topic prefix holds a NUL character");
  // Splitting on the slash yields an empty part for a leading, trailing or doubled slash: "a//b"
  // gives "a", "" and "b".
  if (prefix.split(QLatin1Char('/')).contains(QString()))
    return QStringLiteral("the topic prefix \"%1\" has an empty level").arg(prefix);
  // A topic is at most 65535 bytes of UTF-8; leave room for "/status".
  if (prefix.toUtf8().size() > 65000) return QStringLiteral("the topic prefix is too long");
  return {};
}

QString MqttPublisher::CheckConfig(const MqttConfig& config) {
  if (config.host.isEmpty()) return QStringLiteral("no broker host given");
  if (config.port < 0 || config.port > 65535)
    return QStringLiteral("broker port %1 is out of range 1..65535").arg(config.port);
  if (QString why = CheckTopicPrefix(config.topicPrefix); !why.isEmpty()) return why;
  if (config.qos != 0 && config.qos != 1)
    return QStringLiteral("QoS %1 is not offered: 0 or 1").arg(config.qos);
  if (config.batchMs < 0 || config.batchMs > kMaxBatchMs)
    return QStringLiteral("batch %1 ms is out of range 0..%2").arg(config.batchMs).arg(kMaxBatchMs);
  if (config.rawBatchMs < 1 || config.rawBatchMs > 1000)
    return QStringLiteral("raw batch %1 ms is out of range 1..1000").arg(config.rawBatchMs);
  if (config.queueLimit < 1) return QStringLiteral("the queue limit must be at least 1");
  if (config.keepAliveS < 5 || config.keepAliveS > 65535)
    return QStringLiteral("keep-alive %1 s is out of range 5..65535").arg(config.keepAliveS);
  if (config.clientId.toUtf8().size() > 65535) return QStringLiteral("the client id is too long");
  if (config.haDiscovery) {
    if (QString why = CheckTopicPrefix(config.discoveryPrefix); !why.isEmpty())
      return QStringLiteral("discovery: ") + why;
  }
  if (config.password.size() > 0 && config.username.isEmpty())
    return QStringLiteral("a password needs a user name");
  const bool certificate = !config.certFile.isEmpty() || !config.keyFile.isEmpty();
  if (!config.tls && (!config.caFile.isEmpty() || certificate))
    return QStringLiteral("a CA file or client certificate needs TLS");
  if (certificate && (config.certFile.isEmpty() || config.keyFile.isEmpty()))
    return QStringLiteral("a client certificate needs both its certificate and its key file");
  if (certificate && config.caFile.isEmpty())
    return QStringLiteral("a client certificate needs the CA file too");
  for (const QString* file : {&config.caFile, &config.certFile, &config.keyFile}) {
    if (file->isEmpty()) continue;
    const QFileInfo info(*file);
    if (!info.isFile() || !info.isReadable())
      return QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(*file));
  }
  return {};
}

QString MqttPublisher::eulerTopic() const { return config_.topicPrefix + QStringLiteral("/euler"); }
QString MqttPublisher::rawTopic() const { return config_.topicPrefix + QStringLiteral("/raw"); }
QString MqttPublisher::statusTopic() const {
  return config_.topicPrefix + QStringLiteral("/status");
}
QString MqttPublisher::stateTopic() const { return config_.topicPrefix + QStringLiteral("/state"); }

QString MqttPublisher::Start() {
  if (thread_.joinable() || state() != State::kIdle)
    return QStringLiteral("the publisher was already started");
  if (QString why = CheckConfig(config_); !why.isEmpty()) return why;
  if (!config_.spoolDir.isEmpty()) {
    std::string why;
    spool_ = Spool::Open(config_.spoolDir.toStdString(), config_.spoolMaxBytes, why);
    if (!spool_) return QString::fromStdString(why);
  }
#ifndef _WIN32
  if (wakeRead_ < 0) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
      return QStringLiteral("cannot make the publisher's wake-up pipe: ") + ErrnoText(errno);
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
#endif
  config_.clientId = ClientIdOf(config_);
  InitLibrary();
  startMs_ = clock_.MonotonicMs();
  model_ = config_.model.toStdString();
  rawStartNs_ = clock_.MonotonicNs();
  raw_ = RawMessageWriter(QRandomGenerator::global()->generate(), clock_.UtcMs());
  running_ = true;
  SetState(State::kConnecting, QStringLiteral("connecting"));
  thread_ = std::thread([this] { Run(); });
  return {};
}

void MqttPublisher::Stop(std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return;
  CloseBatch();
  CloseRawBatch(true);
  running_ = false;
  {
    std::lock_guard lock(mutex_);
    stopDeadline_ = Steady::now() + wait;
    stopping_ = true;
    WakeLocked();
  }
  wake_.notify_all();
  thread_.join();
}

MqttPublisher::State MqttPublisher::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

QString MqttPublisher::stateText() const {
  std::lock_guard lock(mutex_);
  return stateText_;
}

MqttCounters MqttPublisher::counters() const {
  std::lock_guard lock(mutex_);
  const uint64_t spooled = spool_ ? spool_->frames() : 0;
  return {published_, dropped_, queuedFrames_ + inFlightFrames_ + spooled,
          rawDropped_ + (spool_ ? spool_->droppedRaw() : 0), spool_ ? spool_->droppedFrames() : 0};
}

// Takes mutex_ itself, so it must not be called with that mutex held: std::mutex is not recursive.
void MqttPublisher::SetState(State state, QString text) {
  std::lock_guard lock(mutex_);
  state_ = state;
  stateText_ = std::move(text);
}

void MqttPublisher::OnFrames(const FrameRun& run) {
  if (!running_) return;
  ForEachFrame(run, FrameReport::kEulerKinds,
               [this](const FrameReport&, const LiveData& live) { Add(live); });
  Wake();
}

void MqttPublisher::Publish(const LiveData& live) {
  if (!running_) return;
  Add(live);
  Wake();
}

void MqttPublisher::Add(const LiveData& live) {
  const int64_t now = clock_.MonotonicMs();
  const int64_t utc = clock_.UtcMs();
  const bool flat = config_.format == MqttFormat::kFlat;
  const uint64_t seq = seq_++;
  const auto append = [&](std::string& out) {
    if (flat) {
      AppendFlatRecord(out, utc, now - startMs_, seq, model_, live, config_.ranges);
    } else {
      AppendEulerJson(out, utc, now - startMs_, live, config_.ranges);
    }
  };
  if (config_.haDiscovery && (!stateSent_ || now - lastStateMs_ >= kStateIntervalMs)) {
    stateSent_ = true;
    lastStateMs_ = now;
    Message state{{}, 0};
    AppendFlatRecord(state.payload, utc, now - startMs_, seq, model_, live, config_.ranges);
    Enqueue(std::move(state));
  }
  if (config_.batchMs == 0) {
    Message message{{}, 1};
    message.payload.reserve(flat ? 512 : 256);
    append(message.payload);
    Enqueue(std::move(message));
    return;
  }
  if (batch_.frames > 0 && now - batchStartMs_ >= config_.batchMs) CloseBatch();
  if (batch_.frames == 0) {
    batchStartMs_ = now;
    // Sized as the last batch was: one allocation a batch, not one each time it doubles.
    batch_.payload.reserve(lastBatchBytes_);
    batch_.payload = flat ? "" : "[";
  } else {
    batch_.payload += flat ? '\n' : ',';
  }
  append(batch_.payload);
  ++batch_.frames;
}

void MqttPublisher::OnBlockEnd() {
  if (running_ && batch_.frames > 0 && clock_.MonotonicMs() - batchStartMs_ >= config_.batchMs) {
    CloseBatch();
    Wake();
  }
}

void MqttPublisher::PublishRaw(const uint8_t* bytes, std::size_t count) {
  if (!running_ || !config_.publishRaw || count == 0) return;
  const int64_t now = clock_.MonotonicNs();
  if (raw_.empty()) rawBatchStartNs_ = now;
  raw_.Append(uint64_t(now - rawStartNs_) / 1000, {bytes, count});
  CloseRawBatch();
}

bool MqttPublisher::CloseRawBatch(bool now) {
  if (raw_.empty()) return false;
  if (!now && clock_.MonotonicNs() - rawBatchStartNs_ < int64_t(config_.rawBatchMs) * 1'000'000)
    return false;
  const std::vector<uint8_t> bytes = raw_.Take();
  Enqueue({std::string(bytes.begin(), bytes.end()), 0, true});
  Wake();
  return true;
}

void MqttPublisher::CloseBatch() {
  if (batch_.frames == 0) return;
  if (config_.format == MqttFormat::kV1) batch_.payload += ']';
  lastBatchBytes_ = batch_.payload.size();
  Enqueue(std::exchange(batch_, Message{}));
}

void MqttPublisher::Enqueue(Message message) {
  std::lock_guard lock(mutex_);
  const bool full = queue_.size() + inFlightMessages_ >= std::size_t(config_.queueLimit);
  // Once a message waits on disk the later ones follow it there, so the order holds.
  const bool spoolable = spool_ && (message.frames > 0 || message.raw);
  if (spoolable && (full || !spool_->empty())) {
    spool_->Append(message);
    return;
  }
  if (full) {
    dropped_ += message.frames;
    rawDropped_ += message.raw ? 1 : 0;
    return;
  }
  queuedFrames_ += message.frames;
  queue_.push_back(std::move(message));
}

void MqttPublisher::Wake() {
  std::lock_guard lock(mutex_);
  if (!queue_.empty() || (spool_ && !spool_->empty())) WakeLocked();
}

void MqttPublisher::WakeLocked() {
  if (!sleeping_) return;
  sleeping_ = false;
#ifndef _WIN32
  const char byte = 0;
  // A full pipe holds a wake-up already.
  (void)!::write(wakeWrite_, &byte, 1);
#endif
}

int MqttPublisher::Turn(Session& session, Steady::time_point lastSent) {
#ifdef _WIN32
  (void)lastSent;
  return mosquitto_loop(session.mosq, kLoopMs, 1);
#else
  mosquitto* const mosq = session.mosq;
  // The library's own turn first, without waiting: it writes what was just published, reads
  // what came and keeps the connection alive.
  if (const int rc = mosquitto_loop(mosq, 0, 1); rc != MOSQ_ERR_SUCCESS) return rc;
  const int sock = mosquitto_socket(mosq);
  if (sock < 0) return MOSQ_ERR_NO_CONN;
  const auto gathering = kGather - (Steady::now() - lastSent);
  int timeout = kIdleMs;
  short events = short(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0));
  bool sleep = false;
  {
    // Set under the lock that Wake takes, so no message slips in unseen; with messages still
    // queued the in-flight window is full, and a confirmation wakes us.
    std::lock_guard lock(mutex_);
    const bool idle = queue_.empty() && (!spool_ || spool_->empty()) && !StopRequested();
    if (idle && gathering.count() > 0) {
      timeout = int(std::chrono::ceil<std::chrono::milliseconds>(gathering).count());
      events = short(events & ~POLLIN);
    } else {
      sleeping_ = sleep = idle;
    }
  }
  pollfd fds[2] = {{sock, events, 0}, {wakeRead_, short(sleep ? POLLIN : 0), 0}};
  const int ready = ::poll(fds, 2, timeout);
  {
    std::lock_guard lock(mutex_);
    sleeping_ = false;
  }
  // One byte is written per sleep at most.
  char drain[8];
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) (void)!::read(wakeRead_, drain, sizeof drain);
  return MOSQ_ERR_SUCCESS;
#endif
}

void MqttPublisher::Run() {
#ifndef _WIN32
  // A broker that vanishes mid-write must give an error here, not end the program.
  sigset_t pipe;
  // The mask applies to the calling thread only, so the rest of the program keeps its own handling
  // of the signal.
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
  auto delay = std::chrono::milliseconds(kFirstRetry);
  int unanswered = 0;
  while (!StopRequested()) {
    // A new session for each try. Its in-flight list dies with it, so Requeue has to run first
    // once anything was published; Connect itself publishes nothing.
    Session session(*this);
    QString why;
    Attempt attempt = Connect(session, why);
    // A broker that takes the connection and closes it unanswered, time after time, does not
    // speak this client's language: most often a TLS listener met without TLS.
    unanswered = session.unanswered ? unanswered + 1 : 0;
    if (unanswered == kUnansweredTries) {
      attempt = Attempt::kRefused;
      why = config_.tls
                ? QStringLiteral("the broker closes the connection unanswered")
                : QStringLiteral("the broker closes the connection unanswered (does it want TLS?)");
    }
    if (attempt == Attempt::kRefused) {
      SetState(State::kRefused, QStringLiteral("refused: ") + why);
      break;
    }
    if (attempt == Attempt::kConnected) {
      delay = kFirstRetry;
      SetState(State::kConnected, QStringLiteral("connected"));
      why = Pump(session);
      Requeue(session);
    }
    // Tested before the state is set, so that a stop during Connect or Pump does not show up as
    // another connection attempt.
    if (StopRequested()) break;
    SetState(State::kConnecting, QStringLiteral("connecting: ") + why);
    WaitBeforeRetry(delay);
    delay = std::min<std::chrono::milliseconds>(delay * 2, kLastRetry);
  }
  // After a refusal the thread stays until Stop, which keeps the refusal readable in state() and
  // stateText(). Frames still arrive meanwhile and are dropped once the queue is full.
  if (state() == State::kRefused) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return StopRequested(); });
  }
  SetState(State::kStopped, QStringLiteral("stopped"));
}

MqttPublisher::Attempt MqttPublisher::Connect(Session& session, QString& why) {
  session.mosq = NewClient(config_.clientId.toUtf8(), &session);
  if (session.mosq == nullptr) {
    why = ErrnoText(errno);
    return Attempt::kFailed;
  }
  mosquitto* const mosq = session.mosq;
  // All network work happens in mosquitto_loop on this thread, so a confirmation never
  // arrives inside mosquitto_publish, before its message is on our in-flight list.
  mosquitto_threaded_set(mosq, true);
  mosquitto_int_option(mosq, MOSQ_OPT_SEND_MAXIMUM, int(kInFlightWindow));
  mosquitto_connect_callback_set(mosq, &Session::OnConnect);
  mosquitto_publish_callback_set(mosq, &Session::OnPublish);
  mosquitto_log_callback_set(mosq, &Session::OnLog);

  const QByteArray status = statusTopic().toUtf8();
  int rc = mosquitto_will_set(mosq, status.constData(), int(sizeof kOffline - 1), kOffline,
                              kStatusQos, true);
  if (rc == MOSQ_ERR_SUCCESS) rc = SetClientUser(mosq, config_.username, config_.password);
  if (rc != MOSQ_ERR_SUCCESS) {
    why = session.Describe(rc, errno);
    return Attempt::kRefused;
  }
  if (config_.tls) {
    rc = SetClientTls(mosq, config_.caFile, config_.certFile, config_.keyFile);
    if (rc != MOSQ_ERR_SUCCESS) {
      why = QStringLiteral("TLS set-up failed: ") + session.Describe(rc, errno);
      return Attempt::kRefused;
    }
  }

  const QByteArray host = config_.host.toUtf8();
  rc = mosquitto_connect_async(mosq, host.constData(), PortOf(config_), config_.keepAliveS);
  if (rc != MOSQ_ERR_SUCCESS) {
    why = session.Describe(rc, errno);
    return rc == MOSQ_ERR_TLS ? Attempt::kRefused : Attempt::kFailed;
  }
  const auto deadline = Steady::now() + kConnectTimeout;
  while (session.connack < 0) {
    if (StopRequested()) return Attempt::kFailed;
    rc = mosquitto_loop(mosq, kLoopMs, 1);
    const int savedErrno = errno;
    if (session.connack >= 0) break;
    if (rc != MOSQ_ERR_SUCCESS) {
      why = session.Describe(rc, savedErrno);
      session.unanswered = rc == MOSQ_ERR_CONN_LOST;
      return rc == MOSQ_ERR_TLS ? Attempt::kRefused : Attempt::kFailed;
    }
    if (Steady::now() > deadline) {
      why = QStringLiteral("no answer from the broker");
      return Attempt::kFailed;
    }
  }
  if (session.connack == 0) return Attempt::kConnected;
  const auto* meaning =
      std::find_if(std::begin(kConnackMeanings), std::end(kConnackMeanings),
                   [&](const ConnackMeaning& m) { return m.code == session.connack; });
  if (meaning == std::end(kConnackMeanings)) {
    why = QStringLiteral("answer code %1").arg(session.connack);
    return Attempt::kRefused;
  }
  why = QString::fromLatin1(meaning->text);
  return meaning->final ? Attempt::kRefused : Attempt::kFailed;
}

bool MqttPublisher::PublishStatus(Session& session, const char* text, int* mid) {
  return PublishRetained(session, statusTopic().toUtf8(), QByteArray(text), mid);
}

bool MqttPublisher::PublishRetained(Session& session, const QByteArray& topic,
                                    const QByteArray& payload, int* mid) {
  int localMid = 0;
  const int rc = mosquitto_publish(session.mosq, &localMid, topic.constData(),
                                   int(payload.size()), payload.constData(), kStatusQos, true);
  if (rc != MOSQ_ERR_SUCCESS) return false;
  session.inFlight.push_back({localMid, {}, true});
  if (mid != nullptr) *mid = localMid;
  return true;
}

bool MqttPublisher::PublishQueued(Session& session) {
  const QByteArray topic = eulerTopic().toUtf8();
  const QByteArray state = stateTopic().toUtf8();
  const QByteArray raw = rawTopic().toUtf8();
  while (session.inFlight.size() < kInFlightWindow) {
    Message message;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        message = std::move(queue_.front());
        queue_.pop_front();
        queuedFrames_ -= message.frames;
      } else if (!spool_ || !spool_->Pop(message)) {
        return true;
      }
      ++inFlightMessages_;
      inFlightFrames_ += message.frames;
    }
    int mid = 0;
    const int rc =
        mosquitto_publish(session.mosq, &mid,
                          (message.raw ? raw : message.frames > 0 ? topic : state).constData(),
                          int(message.payload.size()), message.payload.data(), config_.qos, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      std::lock_guard lock(mutex_);
      --inFlightMessages_;
      inFlightFrames_ -= message.frames;
      queuedFrames_ += message.frames;
      queue_.push_front(std::move(message));
      return false;
    }
    session.inFlight.push_back({mid, std::move(message), false});
  }
  return true;
}

QString MqttPublisher::Pump(Session& session) {
  if (!PublishStatus(session, kOnline, nullptr)) return QStringLiteral("connection lost");
  if (config_.haDiscovery) {
    for (const RetainedMessage& m : HaDiscoveryConfigs(config_)) {
      if (!PublishRetained(session, m.topic.toUtf8(), m.payload, nullptr))
        return QStringLiteral("connection lost");
    }
  }
  bool offlineSent = false;
  bool goodbye = false;
  Steady::time_point lastSent;
  while (true) {
    const std::size_t inFlight = session.inFlight.size();
    if (!goodbye && !PublishQueued(session)) return QStringLiteral("connection lost");
    if (session.inFlight.size() > inFlight) lastSent = Steady::now();
    if (StopRequested()) {
      // Past the deadline the connection just closes: without a goodbye the broker sends
      // the will, so "offline" is what subscribers see either way.
      if (Steady::now() > stopDeadline_) return {};
      if (!offlineSent && !DataPending()) {
        if (!PublishStatus(session, kOffline, &session.offlineMid)) return {};
        offlineSent = true;
      }
      if (!goodbye && session.offlineConfirmed) {
        mosquitto_disconnect(session.mosq);
        goodbye = true;
      }
    }
    const int rc = Turn(session, lastSent);
    if (rc != MOSQ_ERR_SUCCESS) return goodbye ? QString() : session.Describe(rc, errno);
    if (session.Silent(Steady::now())) {
      return Session::SilentText(QStringLiteral("nothing confirmed for %1 s")
                                     .arg(std::chrono::seconds(kSilentLimit).count()));
    }
  }
}

bool MqttPublisher::DataPending() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || inFlightMessages_ > 0 || (spool_ && !spool_->empty());
}

// Walks from newest to oldest because each message is pushed to the front: with A, B, C in flight
// and D queued, pushing C, B, A gives A, B, C, D. The limit needs no check, as these messages were
// already counted. One whose acknowledgement was lost is sent again, so at QoS 1 a subscriber may
// see it twice.
void MqttPublisher::Requeue(Session& session) {
  std::lock_guard lock(mutex_);
  for (auto it = session.inFlight.rbegin(); it != session.inFlight.rend(); ++it) {
    if (it->status) continue;
    --inFlightMessages_;
    inFlightFrames_ -= it->message.frames;
    queuedFrames_ += it->message.frames;
    queue_.push_front(std::move(it->message));
  }
  session.inFlight.clear();
}

// Sleeps for the delay but ends early when Stop raises the flag; the predicate also covers
// spurious wake-ups and a stop that came before the wait began.
void MqttPublisher::WaitBeforeRetry(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, delay, [this] { return StopRequested(); });
}

}  // namespace kq
