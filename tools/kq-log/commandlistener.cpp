/*
 * Receives commands from an MQTT topic and passes their bytes to the write function given at
 * construction. Start makes the client and starts the library's network thread, on which the
 * static callbacks run. They post their work to the object's own thread, where Take writes the
 * bytes and publishes the acknowledgement. Stop ends that thread before it frees the client.
 */
#include "commandlistener.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <utility>

namespace kq::log {

CommandListener::CommandListener(WriteFn write, QObject* parent)
    : QObject(parent), write_(std::move(write)) {}

CommandListener::~CommandListener() { Stop(); }

QString CommandListener::Start(const QString& host, int port, const QString& prefix,
                               const RemoteLogin& login, bool tls) {
  mosquitto_lib_init();
  // Both topics are set before the network thread starts, because OnConnect and OnMessage read
  // them there without a lock.
  commandTopic_ = (prefix + QStringLiteral("/command")).toStdString();
  ackTopic_ = commandTopic_ + "/ack";
  const QByteArray id = QStringLiteral("kq-c-%1").arg(QCoreApplication::applicationPid()).toUtf8();
  mosq_ = NewClient(id, this);
  if (mosq_ == nullptr) return QStringLiteral("the MQTT client cannot be made");
  mosquitto_connect_callback_set(mosq_, &CommandListener::OnConnect);
  mosquitto_subscribe_callback_set(mosq_, &CommandListener::OnSubscribe);
  mosquitto_message_callback_set(mosq_, &CommandListener::OnMessage);
  // Waits between attempts grow from 1 second to at most 5.
  mosquitto_reconnect_delay_set(mosq_, 1, 5, true);
  QString why = SetClientLogin(mosq_, login, tls);
  const QByteArray h = host.toUtf8();
  if (why.isEmpty()) {
    // Port 0 means the usual one: 8883 with TLS, 1883 without. The 15 is the keepalive in seconds.
    const int rc = mosquitto_connect_async(mosq_, h.constData(),
                                           port != 0 ? port
                                           : tls     ? 8883
                                                     : 1883,
                                           15);
    // A broker not there yet is tried again by the library.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI)
      why = QString::fromUtf8(mosquitto_strerror(rc));
  }
  if (why.isEmpty() && mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS)
    why = QStringLiteral("the MQTT client cannot start");
  // On failure mosq_ goes back to null, so a later Stop, also the destructor's, has nothing to
  // free twice.
  if (!why.isEmpty()) mosquitto_destroy(std::exchange(mosq_, nullptr));
  return why;
}

void CommandListener::Stop() {
  if (mosq_ == nullptr) return;
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, true);
  mosquitto_destroy(std::exchange(mosq_, nullptr));
}

void CommandListener::OnConnect(mosquitto* mosq, void* self, int rc) {
  if (rc != 0) return;
  auto* l = static_cast<CommandListener*>(self);
  // Subscribing here rather than in Start renews the subscription after each reconnection.
  mosquitto_subscribe(mosq, nullptr, l->commandTopic_.c_str(), 1);
}

void CommandListener::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* l = static_cast<CommandListener*>(self);
  QMetaObject::invokeMethod(
      l, [l] { emit l->subscribed(); }, Qt::QueuedConnection);
}

void CommandListener::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* l = static_cast<CommandListener*>(self);
  if (message == nullptr || l->commandTopic_ != message->topic) return;
  std::optional<CommandMessage> command =
      ParseCommandPayload({static_cast<const uint8_t*>(message->payload),
                           std::size_t(std::max(message->payloadlen, 0))});
  if (!command) return;
  // The port belongs to the main thread.
  QMetaObject::invokeMethod(
      l, [l, c = std::move(*command)] { l->Take(c); }, Qt::QueuedConnection);
}

void CommandListener::Take(const CommandMessage& command) {
  const uint32_t count = write_(command.bytes);
  // A queued command may still arrive after Stop; it then gets no acknowledgement. A count of 0 is
  // acknowledged like any other.
  if (mosq_ != nullptr) {
    const std::vector<uint8_t> ack = AckPayload(command.id, count);
    mosquitto_publish(mosq_, nullptr, ackTopic_.c_str(), int(ack.size()), ack.data(), 1, false);
  }
  emit taken(int(command.bytes.size()), int(count));
}

}  // namespace kq::log
