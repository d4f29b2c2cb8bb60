// A real MQTT broker for tests: `mosquitto` on 127.0.0.1 at a free port, with its own config,
// certificates and password file in a temporary folder; and a subscriber over the client
// library that records what arrives.
#ifndef KQ_TESTS_BROKERFIXTURE_H
#define KQ_TESTS_BROKERFIXTURE_H

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kq::test {

struct BrokerOptions {
  bool tls = false;         // the listener speaks TLS only, with a certificate for 127.0.0.1
  bool passwords = false;   // only kUser with kPassword gets in
  bool persistent = false;  // sessions and their queued messages outlive a restart
  QString aclFile;          // with passwords: the broker's acl_file; empty: none
  QByteArray moreConfig;    // lines at the end of the broker's config (a bridge, say)
};

class Broker {
 public:
  static constexpr char kUser[] = "lab";
  static constexpr char kPassword[] = "s3cret pass";
  // A second user, with passwords.
  static constexpr char kViewer[] = "viewer";
  static constexpr char kViewerPassword[] = "look only";

  // Where the broker binary is; empty when it is not installed.
  static QString Binary();

  explicit Broker(BrokerOptions options = {});
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Starts the broker (again on the same port after Stop) and waits until it listens. On failure
  // false, with the reason and the broker's own output in error().
  bool Start();
  // Ends the broker by its pid: SIGTERM, SIGKILL if it lingers.
  void Stop();
  bool running() const { return process_.state() != QProcess::NotRunning; }

  int port() const { return port_; }
  // For SIGSTOP and SIGCONT: a broker that holds its connections but answers nothing.
  qint64 pid() const { return process_.processId(); }
  const QString& error() const { return error_; }
  // With tls: the CA that signed the broker's certificate, and one that did not.
  QString caFile() const { return dir_.filePath(QStringLiteral("ca.crt")); }
  QString otherCaFile() const { return dir_.filePath(QStringLiteral("other-ca.crt")); }
  QString dir() const { return dir_.path(); }

 private:
  bool Prepare();
  bool Launch(const QString& binary);
  bool Run(const QString& program, const QStringList& arguments);
  bool WaitListening();

  BrokerOptions options_;
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  bool prepared_ = false;
  bool started_ = false;  // once: its port is kept from then on
  QString error_;
};

struct ReceivedMessage {
  std::string topic;
  QByteArray payload;
  bool retained = false;
};

struct SubscriberOptions {
  std::string clientId;  // empty: any
  bool cleanSession = true;
  QString caFile;            // non-empty: TLS
  bool credentials = false;  // log in as Broker::kUser
};

// Subscribes to `topic` (a filter) at QoS 1 on every connect, on the library's own thread.
class Subscriber {
 public:
  Subscriber(int port, std::string topic, SubscriberOptions options = {});
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  // Connected and subscribed, as the broker confirmed.
  bool subscribed() const;
  std::vector<ReceivedMessage> Messages() const;
  // Messages on one topic, in arrival order.
  std::vector<ReceivedMessage> On(const std::string& topic) const;
  void Disconnect();

 private:
  static void OnConnect(mosquitto* mosq, void* self, int rc);
  static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void OnDisconnect(mosquitto*, void* self, int);

  std::string topic_;
  mosquitto* mosq_ = nullptr;
  bool looping_ = false;
  mutable std::mutex mutex_;
  bool subscribed_ = false;
  std::vector<ReceivedMessage> messages_;
};

// Publishes what a test gives it, byte for byte, at QoS 1: numbers out of order, repeats,
// damage, retained status messages.
class RawPublisher {
 public:
  explicit RawPublisher(int port);
  ~RawPublisher();
  RawPublisher(const RawPublisher&) = delete;
  RawPublisher& operator=(const RawPublisher&) = delete;

  bool connected() const { return connected_; }
  void Send(const std::string& topic, const std::vector<uint8_t>& payload, bool retain = false);
  void Send(const std::string& topic, const std::string& text, bool retain = false) {
    Send(topic, std::vector<uint8_t>(text.begin(), text.end()), retain);
  }

 private:
  mosquitto* mosq_ = nullptr;
  bool connected_ = false;
};

// A central broker's options: bridged to the site broker at sitePort as
// docs/mosquitto-bridge.conf bridges them (the site's modules under kq/site1/).
BrokerOptions BridgedTo(int sitePort);
// The bridge's retained state on the central broker: "1" connected, "0" not.
inline constexpr char kBridgeStates[] = "$SYS/broker/connection/+/state";
// The last state a subscriber to kBridgeStates got says connected.
bool BridgeConnected(const Subscriber& states);

// The frames of Euler messages, in arrival order: one object each, one object per line (a
// flat batch) or an array of them (a v1 batch); a message that is no JSON fails the test.
std::vector<QJsonObject> FramesOf(const std::vector<ReceivedMessage>& messages);

// A program on PATH, or in sbin where Debian puts daemons; empty when not installed.
QString FindTool(const QString& name);
// A TCP port on 127.0.0.1 nobody listens on now, 0 when none was found.
int FreePort();
// Something accepts connections on 127.0.0.1 at port.
bool Listening(int port);

// Waits for done() while the Qt event loop runs; false when it did not come within ms.
bool Until(const std::function<bool()>& done, int ms = 10000);

}  // namespace kq::test

#endif  // KQ_TESTS_BROKERFIXTURE_H
