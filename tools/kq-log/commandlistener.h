// With --accept-commands: the commands other machines publish on PREFIX/command, handed to
// the port one after another, each answered on PREFIX/command/ack with the count of bytes
// the port took. Who may publish them is the broker's ACL to say.
#ifndef KQ_TOOLS_KQLOG_COMMANDLISTENER_H
#define KQ_TOOLS_KQLOG_COMMANDLISTENER_H

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/mqttsource.h"

struct mosquitto;
struct mosquitto_message;

namespace kq::log {

class CommandListener : public QObject {
  Q_OBJECT

 public:
  // The port's write: how many of the bytes it took.
  using WriteFn = std::function<uint32_t(const std::vector<uint8_t>& bytes)>;

  CommandListener(WriteFn write, QObject* parent = nullptr);
  ~CommandListener() override;

  // Connects in the background; the library's reason when nothing could start.
  QString Start(const QString& host, int port, const QString& prefix, const RemoteLogin& login,
                bool tls);
  void Stop();

 signals:
  void subscribed();
  // A command was written (count of its bytes the port took).
  void taken(int bytes, int count);

 private:
  static void OnConnect(mosquitto* mosq, void* self, int rc);
  static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  void Take(const CommandMessage& command);

  WriteFn write_;
  mosquitto* mosq_ = nullptr;
  std::string commandTopic_;
  std::string ackTopic_;
};

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_COMMANDLISTENER_H
