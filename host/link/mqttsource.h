// A module on another machine as a byte source: the stream a `kq-log --publish-raw` there
// publishes on PREFIX/raw, taken from the broker and handed to the decoder as a port would,
// with the module's retained PREFIX/status beside it. Messages that never came (a gap in the
// numbering, or a publisher that started again) are counted. Commands go to PREFIX/command;
// one counts as written once PREFIX/command/ack says the port took all its bytes (a kq-log
// started with --accept-commands answers; none answers otherwise, and the send times out).
#ifndef KQ_LINK_MQTTSOURCE_H
#define KQ_LINK_MQTTSOURCE_H

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "link/bytesource.h"

struct mosquitto;
struct mosquitto_message;

namespace kq {

// mqtt://HOST[:PORT]/PREFIX or mqtts://... as typed in the port box or given to --port.
struct RemoteAddress {
  QString host;
  int port = 0;  // 0: 1883, or 8883 with TLS
  QString prefix;
  bool tls = false;
};
bool IsRemoteAddress(const QString& text);
// The address, or none with the reason in *why.
std::optional<RemoteAddress> ParseRemoteAddress(const QString& text, QString* why);

// Never from the command line: the environment (KQ_MQTT_USERNAME, KQ_MQTT_PASSWORD,
// KQ_MQTT_CAFILE, KQ_MQTT_CERT, KQ_MQTT_KEY) or kq-log's files.
struct RemoteLogin {
  QString username;
  QString password;
  QString caFile;  // with TLS; empty: the system's CAs
  QString certFile;
  QString keyFile;
};
RemoteLogin RemoteLoginFromEnvironment();
// A clean-session client of `owner` that speaks MQTT 3.1.1, as every broker we meet takes;
// null when the library cannot make one (errno says why).
mosquitto* NewClient(const QByteArray& id, void* owner);
// Gives a fresh client the login and, with `tls`, the CA (the broker is always verified);
// the library's reason when it refuses one.
QString SetClientLogin(mosquitto* client, const RemoteLogin& login, bool tls);
// Its two steps, for a client that words their failures itself: each gives the library's
// code (MOSQ_ERR_SUCCESS when done). No user name sets nothing; no CA file takes the system's.
int SetClientUser(mosquitto* client, const QString& username, const QString& password);
int SetClientTls(mosquitto* client, const QString& caFile, const QString& certFile,
                 const QString& keyFile);

// The command messages: a number (u32, little endian) the answer repeats, then the bytes;
// the answer: the number, then the count of bytes the port took (u32; 0: none).
struct CommandMessage {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> CommandPayload(uint32_t id, std::span<const uint8_t> bytes);
std::optional<CommandMessage> ParseCommandPayload(std::span<const uint8_t> payload);
std::vector<uint8_t> AckPayload(uint32_t id, uint32_t count);

class MqttSource : public ByteSource {
  Q_OBJECT

 public:
  enum class Module : uint8_t { kUnknown, kOnline, kOffline };
  struct Figures {
    bool connected = false;  // to the broker, and subscribed
    Module module = Module::kUnknown;
    uint64_t messages = 0;  // raw messages taken
    uint64_t gaps = 0;      // places where messages are missing
    uint64_t missing = 0;   // messages known to be missing (a restarted publisher: not known)
    uint64_t damaged = 0;   // messages that break the layout
    // The stream stopped: no raw message for kSilence while connected and the module not
    // known offline (a broker or a bridge on the way that went away says nothing else).
    bool silent = false;
    QString why;  // why the broker connection is down, when it is
  };

  static constexpr std::chrono::seconds kSilence{2};

  explicit MqttSource(QObject* parent = nullptr);
  ~MqttSource() override;

  // Connects in the background; the reason when nothing could be started, else empty.
  QString Open(const RemoteAddress& address, const RemoteLogin& login);
  Figures figures() const;

  void Close() override;
  bool IsOpen() const override { return mosq_ != nullptr; }
  qint64 BytesAvailable() const override;
  qint64 Read(char* data, qint64 maxSize) override;
  bool TakesCommands() const override { return true; }
  // Publishes the command (at once, or when the broker connection is back).
  bool Write(const QByteArray& bytes) override;
  // The bytes of the command not answered yet.
  qint64 BytesToWrite() const override;

 signals:
  // figures() changed (connection, module status, a gap); not for each message.
  void changed();

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  void Take(const mosquitto_message& message);
  void Notify(bool data, bool figures);
  void PublishCommands();  // what waits for the connection, under mutex_
  void Answered(uint32_t id, uint32_t count);
  void CheckSilence();

  mosquitto* mosq_ = nullptr;
  std::string rawTopic_;
  std::string statusTopic_;
  std::string commandTopic_;
  std::string ackTopic_;

  mutable std::mutex mutex_;
  std::vector<char> buffer_;
  std::size_t readPos_ = 0;
  Figures figures_;
  bool haveRun_ = false;
  uint32_t run_ = 0;
  uint64_t lastSeq_ = 0;
  std::chrono::steady_clock::time_point lastMessage_;  // or of the connect
  QTimer silenceTimer_;
  bool dataNotified_ = false;
  bool figuresNotified_ = false;
  uint32_t nextId_ = 1;
  uint32_t pendingId_ = 0;  // the command waiting for its answer; 0: none
  qint64 pendingBytes_ = 0;
  std::vector<std::vector<uint8_t>> unsent_;  // waiting for the connection
};

}  // namespace kq

#endif  // KQ_LINK_MQTTSOURCE_H
