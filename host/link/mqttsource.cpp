/*
 * Receives a remote module's byte stream over MQTT and offers it as a ByteSource, with commands
 * going back the same way. The library's network thread runs the callbacks, which check each raw
 * message, append its blocks to a buffer and keep the figures; mutex_ guards what that thread
 * shares with the object's own. Notify carries news across as queued signals, after which the
 * reader calls Read. Write sends one command under an id and holds further ones back until
 * Answered sees the acknowledgement with that id. The free functions parse addresses, set up
 * clients and pack the command and acknowledgement payloads.
 */
#include "link/mqttsource.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "protocol/rawmessage.h"

namespace kq {
namespace {

constexpr char kMqtt[] = "mqtt://";
constexpr char kMqtts[] = "mqtts://";
constexpr int kKeepAliveS = 15;

QString Env(const char* name) { return qEnvironmentVariable(name); }

}  // namespace

bool IsRemoteAddress(const QString& text) {
  const QString t = text.trimmed();
  return t.startsWith(QLatin1String(kMqtt), Qt::CaseInsensitive) ||
         t.startsWith(QLatin1String(kMqtts), Qt::CaseInsensitive);
}

// Returns the address, or nullopt with the reason in why when the caller gave one. A port of 0
// means none was written; Open then picks the default.
std::optional<RemoteAddress> ParseRemoteAddress(const QString& text, QString* why) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  RemoteAddress a;
  a.tls = scheme == QLatin1String("mqtts");
  a.host = url.host();
  a.port = url.port(0);
  // The path keeps its leading slash, so mid(1) turns "/kq/lab/dev1" into "kq/lab/dev1". It comes
  // decoded, so a "%23" written in the address reaches the wildcard check below as '#'.
  a.prefix = url.path().mid(1);
  QString problem;
  // The tests run in order: the host and scheme must hold before the user info and the prefix are
  // looked at. Splitting at '/' finds empty levels, so "kq//dev" and a trailing slash as in "kq/"
  // are both refused.
  if (!url.isValid() || (scheme != QLatin1String("mqtt") && !a.tls) || a.host.isEmpty()) {
    problem = QStringLiteral("%1 is no broker address: mqtt://HOST:PORT/PREFIX").arg(text);
  } else if (!url.userInfo().isEmpty()) {
    problem = QStringLiteral(
        "credentials never go into the address; KQ_MQTT_USERNAME and "
        "KQ_MQTT_PASSWORD give them");
  } else if (a.prefix.isEmpty() || a.prefix.contains(u'+') || a.prefix.contains(u'#') ||
             a.prefix.split(u'/').contains(QString())) {
    problem = QStringLiteral("%1 names no topic prefix (wildcards and empty levels are refused)")
                  .arg(text);
  }
  if (problem.isEmpty()) return a;
  if (why != nullptr) *why = problem;
  return std::nullopt;
}

RemoteLogin RemoteLoginFromEnvironment() {
  return {Env("KQ_MQTT_USERNAME"), Env("KQ_MQTT_PASSWORD"), Env("KQ_MQTT_CAFILE"),
          Env("KQ_MQTT_CERT"), Env("KQ_MQTT_KEY")};
}

// An empty user name leaves the client anonymous and counts as success. An empty password is
// passed as null, so none is sent rather than one of zero length.
int SetClientUser(mosquitto* client, const QString& username, const QString& password) {
  if (username.isEmpty()) return MOSQ_ERR_SUCCESS;
  const QByteArray user = username.toUtf8();
  const QByteArray pass = password.toUtf8();
  return mosquitto_username_pw_set(client, user.constData(),
                                   password.isEmpty() ? nullptr : pass.constData());
}

int SetClientTls(mosquitto* client, const QString& caFile, const QString& certFile,
                 const QString& keyFile) {
  int rc = MOSQ_ERR_SUCCESS;
  if (caFile.isEmpty()) {
    rc = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
  } else {
    const QByteArray ca = QFile::encodeName(caFile);
    const QByteArray cert = QFile::encodeName(certFile);
    const QByteArray key = QFile::encodeName(keyFile);
    // The client certificate and its key go together: the library refuses one without the other.
    // Empty names become null, which means no client certificate.
    rc = mosquitto_tls_set(client, ca.constData(), nullptr,
                           cert.isEmpty() ? nullptr : cert.constData(),
                           key.isEmpty() ? nullptr : key.constData(), nullptr);
  }
  // The broker's certificate and host name are always verified.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(client, 1, nullptr, nullptr);
  return rc;
}

mosquitto* NewClient(const QByteArray& id, void* owner) {
  // The true asks for a clean session, so the broker keeps no subscriptions between connections
  // and they must be made again after each connect. The owner is the pointer the library hands to
  // every callback.
  mosquitto* client = mosquitto_new(id.constData(), true, owner);
  if (client != nullptr)
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  return client;
}

// Returns an empty string on success, else the library's text for the first step that failed. Must
// run before connecting, since the login and TLS settings take effect with the connection.
QString SetClientLogin(mosquitto* client, const RemoteLogin& login, bool tls) {
  int rc = SetClientUser(client, login.username, login.password);
  if (rc == MOSQ_ERR_SUCCESS && tls)
    rc = SetClientTls(client, login.caFile, login.certFile, login.keyFile);
  return rc == MOSQ_ERR_SUCCESS ? QString() : QString::fromUtf8(mosquitto_strerror(rc));
}

namespace {
// Least significant byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02
// 01. GetU32 reads the same order back.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// The caller makes sure that at + 4 bytes exist; nothing is checked here.
uint32_t GetU32(std::span<const uint8_t> in, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= uint32_t(in[at + i]) << (8 * i);
  return v;
}
}  // namespace

// Layout: four bytes of id, then the command as it is. A command of 3 bytes makes a payload of 7.
std::vector<uint8_t> CommandPayload(uint32_t id, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  PutU32(out, id);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::optional<CommandMessage> ParseCommandPayload(std::span<const uint8_t> payload) {
  // A payload of exactly four bytes holds an id but no command, so it is refused like a shorter
  // one.
  if (payload.size() <= 4) return std::nullopt;
  return CommandMessage{GetU32(payload, 0), {payload.begin() + 4, payload.end()}};
}

// Always eight bytes, the id and then the count; Take ignores an acknowledgement of another
// length.
std::vector<uint8_t> AckPayload(uint32_t id, uint32_t count) {
  std::vector<uint8_t> out;
  PutU32(out, id);
  PutU32(out, count);
  return out;
}

MqttSource::MqttSource(QObject* parent) : ByteSource(parent) {
  // Checking four times per kSilence means a silence is noticed at most about a quarter of that
  // time late.
  silenceTimer_.setInterval(std::chrono::milliseconds(kSilence) / 4);
  connect(&silenceTimer_, &QTimer::timeout, this, &MqttSource::CheckSilence);
}

MqttSource::~MqttSource() { Close(); }

QString MqttSource::Open(const RemoteAddress& address, const RemoteLogin& login) {
  Close();
  // The library's initialisation is needed once per process before the first client is made; the
  // static's initialiser runs only once, however many sources are opened.
  static const bool once = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)once;
  {
    // Starts from nothing, so bytes, figures or an unanswered command of an earlier connection
    // don't leak into this one. nextId_ is left alone: a late answer to an old command then
    // doesn't match a new one.
    std::lock_guard lock(mutex_);
    buffer_.clear();
    readPos_ = 0;
    figures_ = {};
    haveRun_ = false;
    pendingId_ = 0;
    pendingBytes_ = 0;
    unsent_.clear();
  }
  rawTopic_ = (address.prefix + QStringLiteral("/raw")).toStdString();
  statusTopic_ = (address.prefix + QStringLiteral("/status")).toStdString();
  commandTopic_ = (address.prefix + QStringLiteral("/command")).toStdString();
  ackTopic_ = commandTopic_ + "/ack";
  // The broker drops an existing client when another connects with the same id, so the process id
  // and four random hex digits keep windows and programs apart.
  const QByteArray id =
      QStringLiteral("kq-r-%1-%2")
          .arg(QCoreApplication::applicationPid())
          .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'))
          .toUtf8();
  mosq_ = NewClient(id, this);
  if (mosq_ == nullptr) return QStringLiteral("the MQTT client cannot be made");
  mosquitto_connect_callback_set(mosq_, &MqttSource::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &MqttSource::OnDisconnect);
  mosquitto_message_callback_set(mosq_, &MqttSource::OnMessage);
  // The library counts in whole seconds: the least it offers, so the stream is back within a
  // second of the broker.
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  if (QString why = SetClientLogin(mosq_, login, address.tls); !why.isEmpty()) {
    // mosq_ goes back to null on each failure, which is how Close and Write know that nothing is
    // open.
    mosquitto_destroy(std::exchange(mosq_, nullptr));
    return why;
  }
  int rc = MOSQ_ERR_SUCCESS;
  const QByteArray host = address.host.toUtf8();
  const int port = address.port != 0 ? address.port : address.tls ? 8883 : 1883;
  if (rc == MOSQ_ERR_SUCCESS)
    rc = mosquitto_connect_async(mosq_, host.constData(), port, kKeepAliveS);
  // A broker not there yet is tried again by the library; what cannot change is refused.
  if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_EAI) {
    std::lock_guard lock(mutex_);
    figures_.why = QString::fromUtf8(mosquitto_strerror(rc));
    rc = MOSQ_ERR_SUCCESS;
  }
  // From here the network thread may run the callbacks, so the topics, callbacks and login are all
  // set before it.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(mosq_);
  if (rc != MOSQ_ERR_SUCCESS) {
    const QString why = QString::fromUtf8(mosquitto_strerror(rc));
    mosquitto_destroy(std::exchange(mosq_, nullptr));
    return why;
  }
  silenceTimer_.start();
  return {};
}

void MqttSource::Close() {
  if (mosq_ == nullptr) return;
  emit aboutToClose();
  silenceTimer_.stop();
  mosquitto_disconnect(mosq_);
  // Stopping the loop ends the network thread before the client is destroyed, so no callback can
  // use a freed client. mutex_ must not be held here, as a callback still running may be waiting
  // for it.
  mosquitto_loop_stop(mosq_, true);
  mosquitto_destroy(std::exchange(mosq_, nullptr));
  std::lock_guard lock(mutex_);
  figures_.connected = false;
}

MqttSource::Figures MqttSource::figures() const {
  std::lock_guard lock(mutex_);
  return figures_;
}

qint64 MqttSource::BytesAvailable() const {
  std::lock_guard lock(mutex_);
  return qint64(buffer_.size() - readPos_);
}

// Copies up to maxSize bytes and advances readPos_ instead of moving the rest: with 100 bytes
// buffered, a read of 60 leaves readPos_ at 60 and 40 available. The storage is reset only once
// everything has been read. A negative maxSize reads nothing.
qint64 MqttSource::Read(char* data, qint64 maxSize) {
  std::lock_guard lock(mutex_);
  const std::size_t n =
      std::min(buffer_.size() - readPos_, std::size_t(std::max<qint64>(maxSize, 0)));
  if (n == 0) return 0;  // an empty buffer has no data() to copy from
  std::memcpy(data, buffer_.data() + readPos_, n);
  readPos_ += n;
  if (readPos_ == buffer_.size()) {
    buffer_.clear();
    readPos_ = 0;
  }
  return qint64(n);
}

void MqttSource::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto* s = static_cast<MqttSource*>(self);
  if (rc == 0) {
    // Done on each connect, the automatic reconnects included. The status message is retained, so
    // subscribing also brings the module's present state at once.
    mosquitto_subscribe(mosq, nullptr, s->rawTopic_.c_str(), 1);
    mosquitto_subscribe(mosq, nullptr, s->statusTopic_.c_str(), 1);
    mosquitto_subscribe(mosq, nullptr, s->ackTopic_.c_str(), 1);
  }
  {
    std::lock_guard lock(s->mutex_);
    // Commands written while offline go out now. Doing this and setting connected under one lock
    // means that a concurrent Write either leaves its command for this call or sees the connection
    // and publishes itself.
    if (rc == 0) s->PublishCommands();
    s->figures_.connected = rc == 0;
    // Gives the stream a full kSilence after a reconnect before it can count as silent.
    s->lastMessage_ = std::chrono::steady_clock::now();
    s->figures_.why = rc == 0 ? QString() : QString::fromUtf8(mosquitto_connack_string(rc));
  }
  s->Notify(false, true);
}

void MqttSource::OnDisconnect(mosquitto*, void* self, int rc) {
  auto* s = static_cast<MqttSource*>(self);
  {
    std::lock_guard lock(s->mutex_);
    s->figures_.connected = false;
    // An rc of 0 is a disconnect asked for by Close, which needs no reason.
    if (rc != 0) s->figures_.why = QStringLiteral("connection lost");
  }
  s->Notify(false, true);
}

void MqttSource::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  if (message != nullptr) static_cast<MqttSource*>(self)->Take(*message);
}

// Runs on the network thread and sorts by topic: acknowledgement, status, and otherwise raw data,
// the only other subscription.
void MqttSource::Take(const mosquitto_message& m) {
  const std::span<const uint8_t> payload(static_cast<const uint8_t*>(m.payload),
                                         std::size_t(std::max(m.payloadlen, 0)));
  if (ackTopic_ == m.topic) {
    if (payload.size() != 8) return;
    const uint32_t id = GetU32(payload, 0);
    const uint32_t count = GetU32(payload, 4);
    // Answered emits signals, so it is queued to run on this object's thread rather than called
    // from the network thread.
    QMetaObject::invokeMethod(
        this, [this, id, count] { Answered(id, count); }, Qt::QueuedConnection);
    return;
  }
  if (statusTopic_ == m.topic) {
    const std::string text(payload.begin(), payload.end());
    {
      std::lock_guard lock(mutex_);
      lastMessage_ = std::chrono::steady_clock::now();
      figures_.module = text == "online"    ? Module::kOnline
                        : text == "offline" ? Module::kOffline
                                            : Module::kUnknown;
    }
    Notify(false, true);
    return;
  }
  const std::optional<RawMessage> raw = ParseRawMessage(payload, nullptr);
  bool figuresChanged = false;
  bool data = false;
  {
    std::lock_guard lock(mutex_);
    if (!raw) {
      ++figures_.damaged;
      figuresChanged = true;
    } else if (!haveRun_ || raw->head.run != run_) {
      // Another run: what its publisher missed while it was down is not known.
      figuresChanged = haveRun_;
      figures_.gaps += haveRun_ ? 1 : 0;
      haveRun_ = true;
      run_ = raw->head.run;
      lastSeq_ = raw->head.seq;
      data = true;
    } else if (raw->head.seq > lastSeq_) {
      if (const uint64_t missing = MissingBetween(lastSeq_, raw->head.seq); missing > 0) {
        ++figures_.gaps;
        figures_.missing += missing;
        figuresChanged = true;
      }
      lastSeq_ = raw->head.seq;
      data = true;
    }  // else: a message sent again (QoS 1) is taken once only
    if (raw) {
      // A repeated message also refreshes the time and ends a silence: its data is skipped, but it
      // shows that the stream is alive. A damaged one does neither.
      lastMessage_ = std::chrono::steady_clock::now();
      figuresChanged |= std::exchange(figures_.silent, false);
    }
    if (data) {
      ++figures_.messages;
      for (const RawMessage::Block& b : raw->blocks)
        buffer_.insert(buffer_.end(), b.bytes.begin(), b.bytes.end());
    }
  }
  Notify(data, figuresChanged);
}

void MqttSource::CheckSilence() {
  {
    std::lock_guard lock(mutex_);
    // Only a stream seen before can stop; a module known offline is silent by right.
    const bool silent = haveRun_ && figures_.connected && figures_.module != Module::kOffline &&
                        std::chrono::steady_clock::now() - lastMessage_ > kSilence;
    // Signals only on a change, not at each tick. The timer runs on this object's thread, so
    // changed can be emitted directly.
    if (silent == figures_.silent) return;
    figures_.silent = silent;
  }
  emit changed();
}

// Takes mutex_ itself, so callers must have released it first.
void MqttSource::Notify(bool data, bool figures) {
  // One queued call at a time per kind: the reader takes all that came meanwhile.
  const auto post = [this](bool want, bool MqttSource::*pending, void (MqttSource::*signal)()) {
    {
      std::lock_guard lock(mutex_);
      if (!want || std::exchange(this->*pending, true)) return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, pending, signal] {
          {
            std::lock_guard lock(mutex_);
            // Cleared before the signal goes out, so that data arriving while the reader is at
            // work posts a fresh call instead of being left unannounced.
            this->*pending = false;
          }
          emit(this->*signal)();
        },
        Qt::QueuedConnection);
  };
  post(data, &MqttSource::dataNotified_, &ByteSource::readyRead);
  post(figures, &MqttSource::figuresNotified_, &MqttSource::changed);
}

// True means the command was accepted, not that it arrived: bytesWritten or writeFailed follows
// once the acknowledgement comes. While offline the command waits in unsent_ for the next connect.
bool MqttSource::Write(const QByteArray& bytes) {
  if (mosq_ == nullptr || bytes.isEmpty()) return false;
  std::lock_guard lock(mutex_);
  if (pendingId_ != 0) return false;  // one command at a time, as on a port
  pendingId_ = nextId_++;
  pendingBytes_ = bytes.size();
  unsent_.push_back(CommandPayload(pendingId_, {reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                std::size_t(bytes.size())}));
  if (figures_.connected) PublishCommands();
  return true;
}

// Call with mutex_ held and a client open; both callers do. The library copies the payload, so the
// list can be cleared right after.
void MqttSource::PublishCommands() {
  for (const std::vector<uint8_t>& c : unsent_) {
    mosquitto_publish(mosq_, nullptr, commandTopic_.c_str(), int(c.size()), c.data(), 1, false);
  }
  unsent_.clear();
}

qint64 MqttSource::BytesToWrite() const {
  std::lock_guard lock(mutex_);
  return pendingBytes_;
}

void MqttSource::Answered(uint32_t id, uint32_t count) {
  bool whole = false;
  {
    std::lock_guard lock(mutex_);
    // An id of 0 must be refused by itself, because pendingId_ is also 0 when no command waits.
    if (id == 0 || id != pendingId_) return;  // another window's command, or a late answer
    // The count is what the other side reports as written: for a command of 5 bytes, 5 is success
    // and 3 is a failure. Either way the next Write is allowed again before the signal goes out,
    // so a handler may send at once.
    whole = qint64(count) == pendingBytes_;
    pendingId_ = 0;
    pendingBytes_ = 0;
  }
  if (whole) {
    emit bytesWritten();
  } else {
    emit writeFailed();
  }
}

}  // namespace kq
