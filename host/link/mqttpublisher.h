// A decoder sink that publishes every Euler frame to an MQTT broker, for dashboards and
// time-series stores that already talk to one.
//
// Topics, under the configured prefix (kq-log makes it kq/SITE/DEVICE, see its --help):
//   PREFIX/euler   every Euler frame. The flat message (the default) is one JSON object per
//                  frame, or with batchMs > 0 the frames of each batchMs milliseconds as one
//                  message, one object per line (JSON Lines):
//                  {"ts":1714572187000,"time":"2024-05-01T14:03:07.000Z","t":1.250,"seq":0,
//                   "model":"KQ620","roll":1.23,"pitch":-4.56,"yaw":178.90,"q0":1.0000,
//                   "q1":0.0000,"q2":0.0000,"q3":0.0000,"acc_x":0,"acc_y":0,"acc_z":2048,
//                   "gyr_x":0,...,"mag_z":410,"acc_x_g":0.00000,...,"gyr_z_dps":0.00000,
//                   "mag_x_uT":...}
//                  ts: UTC arrival in ms since the Unix epoch, time: the same in ISO 8601;
//                  t: monotonic seconds since Start; seq: the frame's number since Start,
//                  counting the frames the queue dropped too, so a gap shows a loss; q0 is the
//                  quaternion's scalar part, q1..q3 its vector; sensors in counts, and in g,
//                  deg/s and uT where the sensor's range is known (a range frame of the
//                  module, else MqttConfig::ranges). The v1 message keeps the earlier layout:
//                  {"time":...,"t":...,"roll":...,"pitch":...,"yaw":...,"quat":[q0,q1,q2,q3],
//                   "acc":[x,y,z],"gyr":[...],"mag":[...],"acc_g":[...],"gyr_dps":[...],
//                   "mag_uT":[...]}, a batch as one JSON array. In both: angles with two
//                  decimals and the quaternion with four, as in the CSV log; "." decimals
//                  whatever the locale; a value no frame has given yet is left out, never 0.
//   PREFIX/raw     with publishRaw: the bytes read from the port, blocks with their arrival
//                  times, one message per rawBatchMs, in the layout of docs/raw-format.md;
//                  at the Euler messages' QoS, counted apart from them.
//   PREFIX/status  "online" (retained) after each connect; "offline" (retained) on Stop, and
//                  the same as the client's last will, which the broker publishes when the
//                  connection drops without a goodbye.
//   PREFIX/state   with haDiscovery: the latest frame as one flat object, at most once a
//                  second (kStateIntervalMs), for home servers that need no more.
//   DISCOVERY/sensor/ID/FIELD/config  with haDiscovery: retained Home Assistant discovery
//                  configs of roll, pitch, yaw (on PREFIX/state) and the status, after each
//                  connect; ID is the prefix with its '/' as '_'.
//
// Threads. The sink calls (OnFrames, OnBlockEnd), Publish, Start and Stop belong to the decoder's
// thread; they never wait for the network. A thread of the publisher's own connects, publishes and
// reconnects; between them a bounded queue. A frame that finds the queue full is dropped and
// counted (and its seq skipped), unless spoolDir is set: then it waits on disk (link/spool.h),
// as do all after it while any wait there, and goes when the memory queue has room again, in
// order. The decoder's thread only appends to the spool (a buffered write); the publisher's
// thread reads it back. A PREFIX/state message that finds no room is dropped, the next one
// a second later standing in for it. The counters and the state may be read from any thread.
#ifndef KQ_LINK_MQTTPUBLISHER_H
#define KQ_LINK_MQTTPUBLISHER_H

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/spool.h"
#include "protocol/decodersink.h"
#include "protocol/rawmessage.h"

namespace kq {

class Clock;

enum class MqttFormat : uint8_t {
  kFlat,  // one object of named numbers per frame; a batch one object per line
  kV1,    // arrays, as the first releases sent it; a batch one JSON array
};

// The shortest interval between two PREFIX/state messages.
inline constexpr int64_t kStateIntervalMs = 1000;

struct MqttConfig {
  QString host = QStringLiteral("localhost");
  int port = 0;  // 0: 1883, or 8883 with TLS
  QString topicPrefix = QStringLiteral("kq");
  int qos = 0;       // of the Euler messages: 0 or 1 (status messages always go with 1)
  int batchMs = 0;   // 0: one message per frame; else one array per batchMs (1..60000)
  QString clientId;  // empty: one made up for this run
  QString username;  // empty: none
  QString password;  // as read by the caller from a file or the environment
  bool tls = false;
  QString caFile;    // with TLS: the CA that signed the broker's certificate; empty: the system's
  QString certFile;  // with TLS, where the broker asks for a client certificate
  QString keyFile;
  int queueLimit = 10000;  // messages waiting for the broker in memory, at most
  QString spoolDir;        // empty: no spool; else where messages wait when the queue is full
  uint64_t spoolMaxBytes = uint64_t(64) << 20;  // the spool's bound
  // The broker gives up on a silent client after 1.5 times this; a silent broker is found
  // within one to two times this (5: the library's least), or sooner (3 s) while messages
  // wait on its confirmation.
  int keepAliveS = 5;
  SensorRanges ranges;     // the module's ranges as the user gave them; 0: not known
  MqttFormat format = MqttFormat::kFlat;
  QString model;  // the module's model, as the flat message names it; empty: left out
  bool haDiscovery = false;  // Home Assistant discovery configs and PREFIX/state
  QString discoveryPrefix = QStringLiteral("homeassistant");
  bool publishRaw = false;  // PREFIX/raw too
  int rawBatchMs = 5;       // a raw message holds the blocks of this long (1..1000)
};

// The payload of one Euler frame in the flat layout, without a line end.
void AppendFlatRecord(std::string& out, int64_t utcMs, int64_t sinceStartMs, uint64_t seq,
                      const std::string& model, const LiveData& live, const SensorRanges& given);

// The retained discovery configs for Home Assistant: topic and JSON payload of each.
struct RetainedMessage {
  QString topic;
  QByteArray payload;
};
std::vector<RetainedMessage> HaDiscoveryConfigs(const MqttConfig& config);

// Counted in Euler frames (a batch counts its frames). published: confirmed by the broker
// (QoS 1) or handed to the network (QoS 0); dropped: found the queue full (no spool);
// spoolDropped: the spool's bound dropped them; queued: waiting, in memory or the spool, and
// after Stop never sent. published + dropped + spoolDropped + queued = the frames received.
struct MqttCounters {
  uint64_t published = 0;
  uint64_t dropped = 0;
  uint64_t queued = 0;
  // Raw messages that found the queue full, or that the spool's bound dropped; the subscriber
  // sees them as a gap too.
  uint64_t rawDropped = 0;
  uint64_t spoolDropped = 0;
};

class MqttPublisher : public DecoderSink {
 public:
  enum class State : uint8_t {
    kIdle,        // not started
    kConnecting,  // trying, or waiting to try again; stateText says why the last try failed
    kConnected,
    kRefused,  // the broker or TLS turned us away (credentials, certificate, TLS wanted);
               // no further tries: retrying would not change the answer
    kStopped,
  };

  MqttPublisher(MqttConfig config, const Clock& clock);
  // Stops as Stop() does when still running.
  ~MqttPublisher() override;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // What is wrong with a prefix ("+", "#", NUL, an empty level), empty when it is sound.
  static QString CheckTopicPrefix(const QString& prefix);
  // What is wrong with the configuration, empty when it is sound.
  static QString CheckConfig(const MqttConfig& config);

  // Checks the configuration and connects in the background; returns at once. The message for
  // the user when the configuration is refused (nothing started then), empty otherwise. Once
  // per publisher.
  QString Start();
  // Sends what is queued, publishes "offline" (retained), disconnects. Waits at most `wait`
  // while connected; when not connected it gives up at once. What could not go out stays in
  // queued(). Without a confirmed "offline" the connection is dropped without a goodbye, so
  // the broker publishes the last will instead.
  void Stop(std::chrono::milliseconds wait = std::chrono::seconds(3));

  State state() const;
  // For a status line: "connected", "connecting", "connecting: Connection refused",
  // "refused: bad user name or password", "refused: TLS: certificate verify failed", "stopped".
  QString stateText() const;

  // All three read at one instant.
  MqttCounters counters() const;

  const MqttConfig& config() const { return config_; }
  QString eulerTopic() const;
  QString statusTopic() const;
  QString stateTopic() const;
  QString rawTopic() const;

  // Every Euler frame of the run, in order, as Publish does it.
  void OnFrames(const FrameRun& run) override;
  // One Euler frame: its message, or its place in the batch.
  void Publish(const LiveData& euler);
  // Sends a batch whose time is up even when no further frame comes to close it.
  void OnBlockEnd() override;

  // With publishRaw: a block as read from the port, now. Opens a raw message or adds to it.
  void PublishRaw(const uint8_t* bytes, std::size_t count);
  // Sends the open raw message once its time is up (or at once with `now`); whether one went.
  bool CloseRawBatch(bool now = false);
  // Whether a raw message is open, for a timer that closes it while the line is quiet.
  bool rawPending() const { return !raw_.empty(); }

 private:
  // frames 0: a PREFIX/state or PREFIX/raw message, not counted as frames.
  using Message = SpoolRecord;
  struct Session;
  enum class Attempt : uint8_t { kConnected, kFailed, kRefused };

  void Add(const LiveData& euler);
  void Enqueue(Message message);
  // Wakes the publisher's thread when it sleeps while messages wait for it; once per block,
  // not per frame. WakeLocked: the same with mutex_ held.
  void Wake();
  void WakeLocked();
  void CloseBatch();
  void SetState(State state, QString text);
  bool StopRequested() const { return stopping_.load(); }
  bool DataPending() const;

  // The publisher's thread.
  void Run();
  Attempt Connect(Session& session, QString& why);
  // Publishes while connected; returns why the connection ended (empty: Stop ended it).
  QString Pump(Session& session);
  // One turn of the network loop: the library writes what was published, reads and keeps the
  // connection alive; then the turn sleeps until kGather after lastSent, or, past that, until
  // the broker sends, Wake is called or a short while passes.
  int Turn(Session& session, std::chrono::steady_clock::time_point lastSent);
  bool PublishStatus(Session& session, const char* text, int* mid);
  bool PublishRetained(Session& session, const QByteArray& topic, const QByteArray& payload,
                       int* mid);
  bool PublishQueued(Session& session);
  // What the library holds unconfirmed goes back to the front of the queue.
  void Requeue(Session& session);
  void WaitBeforeRetry(std::chrono::milliseconds delay);

  MqttConfig config_;
  const Clock& clock_;
  int64_t startMs_ = 0;

  // Decoder's thread only.
  std::string model_;
  Message batch_;
  int64_t batchStartMs_ = 0;
  std::size_t lastBatchBytes_ = 0;
  uint64_t seq_ = 0;
  int64_t lastStateMs_ = 0;
  bool stateSent_ = false;
  bool running_ = false;
  RawMessageWriter raw_{0, 0};
  int64_t rawStartNs_ = 0;       // the run's start, for the records' times
  int64_t rawBatchStartNs_ = 0;  // the open raw message's first block

  // Shared between the decoder's thread and the publisher's.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Message> queue_;
  std::unique_ptr<Spool> spool_;  // with spoolDir, from Start
  uint64_t queuedFrames_ = 0;
  std::size_t inFlightMessages_ = 0;
  uint64_t inFlightFrames_ = 0;
  State state_ = State::kIdle;
  QString stateText_ = QStringLiteral("idle");
  uint64_t published_ = 0;
  uint64_t dropped_ = 0;
  uint64_t rawDropped_ = 0;
  std::atomic<bool> stopping_{false};
  bool sleeping_ = false;  // the publisher's thread waits in Turn for the wake-up pipe
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::chrono::steady_clock::time_point stopDeadline_;  // set before stopping_

  std::thread thread_;
};

}  // namespace kq

#endif  // KQ_LINK_MQTTPUBLISHER_H
