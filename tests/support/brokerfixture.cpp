/*
 * Runs a real mosquitto broker as a child process on a loopback port and gives tests MQTT clients
 * to talk to it. Broker::Start writes the config, passwords and certificates into a temporary
 * folder once, launches the process and returns when its port accepts connections; Stop leaves the
 * folder and port in place, so a later Start resumes the same broker. Subscriber records messages
 * from libmosquitto's own thread, so its flag and message list are shared with the test thread
 * under a mutex. Tests poll that state with Until and unpack payloads with FramesOf.
 */
#include "brokerfixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>

namespace kq::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

QString FindTool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) {
    // Debian puts the broker in sbin, which a plain user's PATH leaves out.
    path = QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  }
  return path;
}

// A port nobody listens on now, below the range the system hands out to outgoing connections,
// so that no client takes it while the broker is down for a restart.
int FreePort() {
  // Used as the upper limit when the kernel's range cannot be read.
  int low = 32768;
  QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  // Text that is not a number parses to 0, and the floor of 2048 then still leaves 1024 ports to
  // draw from.
  if (range.open(QIODevice::ReadOnly))
    low = std::max(2048, range.readAll().split('\t')[0].trimmed().toInt());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // bounded() excludes its argument: with low at 32768 the port lies in 1024 to 32767, just
    // under the outgoing range.
    const int port = 1024 + int(QRandomGenerator::global()->bounded(low - 1024));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    const sockaddr_in address = Loopback(port);
    // Binding without listening is enough to learn whether the port is taken, and closing the
    // socket gives it back at once for the broker.
    const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  // 0 stands for no port; Prepare turns it into an error message.
  return 0;
}

// Makes a full TCP connection and drops it, so true means that something accepts connections on
// the port, not merely that a process exists.
bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

namespace {

bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

QString Broker::Binary() { return FindTool(QStringLiteral("mosquitto")); }

Broker::Broker(BrokerOptions options) : options_(options) {}

Broker::~Broker() { Stop(); }

// Blocks until the tool ends, for at most 30 seconds. Only a normal exit with code 0 counts as
// success; otherwise error_ gets the command line, the tool's output and Qt's own error text,
// which covers a program that could not be started.
bool Broker::Run(const QString& program, const QStringList& arguments) {
  QProcess tool;
  // Tools report problems on stderr; merging it lets the one readAll() below put them into error_.
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, arguments);
  if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0) {
    error_ = QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.join(QLatin1Char(' ')),
                      QString::fromLocal8Bit(tool.readAll()) + tool.errorString());
    return false;
  }
  return true;
}

// Fills the temporary folder and picks the port. Once it has succeeded, later calls return at
// once, so a restart sees the same port, passwords, certificates and stored data.
bool Broker::Prepare() {
  if (prepared_) return true;
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
    return false;
  }
  port_ = FreePort();
  if (port_ == 0) {
    error_ = QStringLiteral("no free port on 127.0.0.1");
    return false;
  }
  const auto file = [this](const char* name) { return dir_.filePath(QString::fromLatin1(name)); };
  QByteArray config = "per_listener_settings false\n";
  config += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
  config += options_.passwords ? "allow_anonymous false\n" : "allow_anonymous true\n";
  if (options_.passwords) {
    const QString tool = FindTool(QStringLiteral("mosquitto_passwd"));
    if (tool.isEmpty()) {
      error_ = QStringLiteral("mosquitto_passwd is not installed");
      return false;
    }
    // The first call uses -c, which creates the file anew; the second must leave it out, or it
    // would wipe the first user.
    if (!Run(tool, {QStringLiteral("-b"), QStringLiteral("-c"), file("passwords"),
                    QString::fromLatin1(kUser), QString::fromLatin1(kPassword)}) ||
        !Run(tool, {QStringLiteral("-b"), file("passwords"), QString::fromLatin1(kViewer),
                    QString::fromLatin1(kViewerPassword)}))
      return false;
    config += "password_file " + QFile::encodeName(file("passwords")) + "\n";
    // The ACL file is applied only together with passwords; without them aclFile is ignored.
    if (!options_.aclFile.isEmpty())
      config += "acl_file " + QFile::encodeName(options_.aclFile) + "\n";
  }
  if (options_.tls) {
    const QString openssl = FindTool(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
      error_ = QStringLiteral("openssl is not installed");
      return false;
    }
    // -nodes leaves the keys unencrypted, so the broker can load them without asking for a
    // passphrase.
    const QStringList newKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Makes two unrelated self-signed authorities. Only "ca" signs the server certificate below,
    // so a client that trusts just "other-ca" cannot verify this broker.
    for (const char* ca : {"ca", "other-ca"}) {
      const QString name = QString::fromLatin1(ca);
      if (!Run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                            QStringList{QStringLiteral("-keyout"), dir_.filePath(name + ".key"),
                                        QStringLiteral("-out"), dir_.filePath(name + ".crt"),
                                        QStringLiteral("-days"), QStringLiteral("2"),
                                        QStringLiteral("-subj"), "/CN=kq test " + name}))
        return false;
    }
    if (!WriteText(file("server.ext"), "subjectAltName=IP:127.0.0.1\n")) {
      error_ = QStringLiteral("cannot write the certificate extensions");
      return false;
    }
    if (!Run(openssl, QStringList{QStringLiteral("req")} + newKey +
                          QStringList{QStringLiteral("-keyout"), file("server.key"),
                                      QStringLiteral("-out"), file("server.csr"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) ||
        !Run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       file("server.csr"), QStringLiteral("-CA"), caFile(),
                       QStringLiteral("-CAkey"), file("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-out"), file("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-extfile"), file("server.ext")}))
      return false;
    // mosquitto applies these three settings to the listener declared last, so they must come
    // after the listener line.
    config += "cafile " + QFile::encodeName(caFile()) + "\n";
    config += "certfile " + QFile::encodeName(file("server.crt")) + "\n";
    config += "keyfile " + QFile::encodeName(file("server.key")) + "\n";
  }
  if (options_.persistent) {
    config += "persistence true\n";
    // A subscriber that reconnects slower than a spool drains must not lose the excess.
    config += "max_queued_messages 0\n";
    config += "persistence_location " + QFile::encodeName(dir_.path()) + "/\n";
  } else {
    config += "persistence false\n";
  }
  // Run as root, the broker would become another user that cannot read this folder.
  if (const passwd* me = getpwuid(geteuid()); me != nullptr)
    config += QByteArray("user ") + me->pw_name + "\n";
  // Launch sends stderr to broker.log, which WaitListening copies into error_; Start depends on
  // that text to recognise a port that is in use.
  config += "log_dest stderr\nlog_type all\n";
  config += options_.moreConfig;
  if (!WriteText(file("mosquitto.conf"), config)) {
    error_ = QStringLiteral("cannot write the broker's config");
    return false;
  }
  // Set only at the very end, so a preparation that failed halfway is done again in full by the
  // next Start.
  prepared_ = true;
  return true;
}

bool Broker::Start() {
  error_.clear();
  if (running()) return true;
  const QString binary = Binary();
  if (binary.isEmpty()) {
    error_ = QStringLiteral("mosquitto is not installed");
    return false;
  }
  if (!Prepare()) return false;
  // Another test may have taken the port in the moment since it was found free: a first start
  // moves to another port; a restart keeps its port, as clients expect it there.
  for (int attempt = 0;; ++attempt) {
    if (Launch(binary)) return true;
    // Attempts count from 0 to 4, so a first start makes at most five launches. Any other failure
    // ends the loop with error_ as Launch left it.
    if (started_ || attempt == 4 || !error_.contains(QStringLiteral("Address already in use")))
      return false;
    // Without this reset Prepare would return at once and the next launch would try the same port
    // again.
    prepared_ = false;
    if (!Prepare()) return false;
  }
}

bool Broker::Launch(const QString& binary) {
  // Both channels append to one file, so the log of earlier launches survives a restart.
  process_.setStandardOutputFile(dir_.filePath(QStringLiteral("broker.log")), QIODevice::Append);
  process_.setStandardErrorFile(dir_.filePath(QStringLiteral("broker.log")), QIODevice::Append);
  process_.start(binary, {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
  if (!process_.waitForStarted(10000)) {
    error_ = QStringLiteral("mosquitto did not start: ") + process_.errorString();
    return false;
  }
  if (!WaitListening()) return false;
  // From here on Start no longer changes the port.
  started_ = true;
  return true;
}

// Polls the port for up to 10 seconds. On failure error_ receives the whole broker log, and a
// broker that runs without listening is stopped, so that process_ can be started again.
bool Broker::WaitListening() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    if (Listening(port_)) return true;
    // Serves as the 20 ms pause between polls and also notices a broker that exits early, which
    // ends the wait without using up the 10 seconds.
    if (process_.waitForFinished(20)) break;
  }
  QFile log(dir_.filePath(QStringLiteral("broker.log")));
  log.open(QIODevice::ReadOnly);
  error_ = QStringLiteral("mosquitto is not listening on port %1: %2")
               .arg(port_)
               .arg(QString::fromLocal8Bit(log.readAll()));
  Stop();
  return false;
}

// Asks with SIGTERM first, which lets mosquitto save its persistent data, and uses SIGKILL only
// after 5 seconds without an exit. Does nothing when the broker is not running, so repeated calls
// are harmless.
void Broker::Stop() {
  if (!running()) return;
  const auto pid = static_cast<pid_t>(process_.processId());
  // kill() with pid 0 would signal the whole process group, the test itself included.
  if (pid > 0) kill(pid, SIGTERM);
  if (!process_.waitForFinished(5000)) {
    if (pid > 0) kill(pid, SIGKILL);
    process_.waitForFinished(5000);
  }
}

// Sets up all callbacks and options before the loop thread starts, as callbacks may arrive from
// then on. The callbacks receive this object's address, so it must stay where it is until the loop
// has stopped.
Subscriber::Subscriber(int port, std::string topic, SubscriberOptions options)
    : topic_(std::move(topic)) {
  mosquitto_lib_init();
  // With a null id libmosquitto makes up a random one, which it allows only for a clean session.
  // An empty clientId with cleanSession false therefore yields null, and the object never
  // connects.
  mosq_ = mosquitto_new(options.clientId.empty() ? nullptr : options.clientId.c_str(),
                        options.cleanSession, this);
  if (mosq_ == nullptr) return;
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &Subscriber::OnConnect);
  mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
  mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
  mosquitto_disconnect_callback_set(mosq_, &Subscriber::OnDisconnect);
  // Retries a lost connection at a steady 1 second, without backoff, so tests that restart the
  // broker do not wait long.
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  if (options.credentials) mosquitto_username_pw_set(mosq_, Broker::kUser, Broker::kPassword);
  if (!options.caFile.isEmpty()) {
    mosquitto_tls_set(mosq_, QFile::encodeName(options.caFile).constData(), nullptr, nullptr,
                      nullptr, nullptr);
  }
  mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
  looping_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
}

RawPublisher::RawPublisher(int port) {
  mosquitto_lib_init();
  mosq_ = mosquitto_new(nullptr, true, nullptr);
  // True means that the TCP connection was made and the loop thread runs; the broker's reply to
  // the login is handled later on that thread.
  connected_ = mosq_ != nullptr &&
               mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
               mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
}

RawPublisher::~RawPublisher() {
  if (mosq_ == nullptr) return;
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, true);
  mosquitto_destroy(mosq_);
}

// Publishes with QoS 1 and returns without waiting for the broker's acknowledgement, so a test has
// to watch for the arrival itself.
void RawPublisher::Send(const std::string& topic, const std::vector<uint8_t>& payload,
                        bool retain) {
  mosquitto_publish(mosq_, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, retain);
}

Subscriber::~Subscriber() {
  Disconnect();
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
}

void Subscriber::Disconnect() {
  if (!looping_) return;
  // The order matters: loop_stop without force waits for the thread to end, and the thread ends
  // only after a disconnect was requested. Once it has returned no callback can run, so the
  // destructor may destroy the client. Messages already received stay readable.
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  looping_ = false;
}

// Runs after every successful connection, reconnects included, because a broker forgets the
// subscriptions of a clean session. A nonzero rc means the login was refused, so nothing is
// requested.
void Subscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
  if (rc == 0)
    mosquitto_subscribe(mosq, nullptr, static_cast<Subscriber*>(self)->topic_.c_str(), 1);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* subscriber = static_cast<Subscriber*>(self);
  std::lock_guard lock(subscriber->mutex_);
  subscriber->subscribed_ = true;
}

// Cleared so that a test waiting for subscribed() after a broker restart waits for the new
// subscription instead of seeing the old one.
void Subscriber::OnDisconnect(mosquitto*, void* self, int) {
  auto* subscriber = static_cast<Subscriber*>(self);
  std::lock_guard lock(subscriber->mutex_);
  subscriber->subscribed_ = false;
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* subscriber = static_cast<Subscriber*>(self);
  // libmosquitto frees the message after the callback, so topic and payload are copied. The copy
  // is made before taking the lock, which keeps the lock short.
  ReceivedMessage received{
      message->topic, QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
      message->retain};
  std::lock_guard lock(subscriber->mutex_);
  subscriber->messages_.push_back(std::move(received));
}

bool Subscriber::subscribed() const {
  std::lock_guard lock(mutex_);
  return subscribed_;
}

// Returns a copy, so the caller can walk it while the loop thread keeps adding messages.
std::vector<ReceivedMessage> Subscriber::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<ReceivedMessage> Subscriber::On(const std::string& topic) const {
  std::vector<ReceivedMessage> on;
  // Messages() returns a private copy that lives as long as the loop, so moving elements out of it
  // leaves the stored list intact.
  for (ReceivedMessage& m : Messages()) {
    if (m.topic == topic) on.push_back(std::move(m));
  }
  return on;
}

// Checks done() before the clock, so a condition that already holds succeeds whatever ms is. Qt
// events are processed between checks, which lets Qt objects on the calling thread make progress.
bool Until(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

BrokerOptions BridgedTo(int sitePort) {
  QFile docs(QStringLiteral(KQ_SOURCE_DIR "/docs/mosquitto-bridge.conf"));
  BrokerOptions options;
  if (docs.open(QIODevice::ReadOnly)) {
    options.moreConfig = docs.readAll().replace("site1.example.net:1883",
                                                "127.0.0.1:" + QByteArray::number(sitePort));
  }
  EXPECT_FALSE(options.moreConfig.isEmpty()) << "docs/mosquitto-bridge.conf is not readable";
  return options;
}

// Only the newest message counts: payloads "1" then "0" mean the bridge was lost again. The
// subscriber should therefore follow just the state topic of one bridge.
bool BridgeConnected(const Subscriber& states) {
  const std::vector<ReceivedMessage> got = states.Messages();
  return !got.empty() && got.back().payload == "1";
}

// Flattens all payloads into one list in order of arrival: a payload of two object lines gives two
// frames, and so does one array of two objects. A line that is not valid JSON, an empty one
// included, fails the test and adds an empty object.
std::vector<QJsonObject> FramesOf(const std::vector<ReceivedMessage>& messages) {
  std::vector<QJsonObject> frames;
  for (const ReceivedMessage& m : messages) {
    // A flat batch holds one object per line; a v1 batch is one array.
    for (const QByteArray& line : m.payload.split('\n')) {
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
      EXPECT_EQ(error.error, QJsonParseError::NoError) << m.payload.constData();
      if (doc.isArray()) {
        for (const QJsonValue& v : doc.array()) frames.push_back(v.toObject());
      } else {
        frames.push_back(doc.object());
      }
    }
  }
  return frames;
}

}  // namespace kq::test
