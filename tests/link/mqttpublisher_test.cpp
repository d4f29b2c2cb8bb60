/*
 * Runs MqttPublisher against a real mosquitto broker and checks what arrives at a separate
 * subscriber. A test feeds numbered frames whose values follow from their index, so a received
 * message can be compared with what was fed without keeping a copy. Time as the publisher sees it
 * comes from a fake clock that moves only when a test moves it, while connecting and delivery run
 * in real time and are waited for with Until. Subscribers to frames are confirmed as subscribed
 * before anything is published, since a message that is not retained never reaches a later one.
 * The last test checks configurations and needs no broker.
 */
#include "link/mqttpublisher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brokerfixture.h"
#include "fakeclock.h"
#include "protocol/rawmessage.h"

namespace kq {
namespace {

using test::Broker;
using test::BrokerOptions;
using test::FakeClock;
using test::FramesOf;
using test::ReceivedMessage;
using test::Subscriber;
using test::SubscriberOptions;
using test::Until;
using State = MqttPublisher::State;

// Frame i: values that differ in every field from one frame to the next.
LiveData Frame(int i) {
  // The values are plain functions of i and are not wrapped to a valid angle: at i = 1999 the roll
  // is about 559.6. The integers must stay within int16_t for the indexes used; mag starts at
  // 32000 and counts down, so its largest value is 32002, below 32767. Changing the slopes or
  // feeding many more frames means checking these limits again.
  LiveData live;
  live.roll = -179.99f + 0.37f * float(i);
  live.pitch = 45.5f - 0.11f * float(i);
  live.yaw = 0.013f * float(i);
  for (int k = 0; k < 4; ++k) live.quat[k] = 0.1234f * float(k) - 0.0007f * float(i);
  for (int k = 0; k < 3; ++k) {
    live.acc[k] = int16_t(i * 3 + k);
    live.gyr[k] = int16_t(-i - 100 * k);
    live.mag[k] = int16_t(32000 - i + k);
  }
  // Both flags matter to ExpectFrame: a value not marked as received is left out of the message,
  // and ExpectFrame takes a missing "quat" to mean the flat layout.
  live.quatReceived = true;
  for (bool& received : live.sensorReceived) received = true;
  return live;
}

// Several expectations are worked out from this step: 70 ms is exactly ten steps, while 1000 ms is
// not a whole number of steps and is first reached after 143 of them, at 1001 ms. Changing it
// shifts the batch sizes expected below.
constexpr int64_t kStepMs = 7;  // between frames

// Feeds frames first..last-1, moving both clocks by kStepMs before each.
void Feed(MqttPublisher& publisher, FakeClock& clock, int first, int last) {
  for (int i = first; i < last; ++i) {
    // The clocks move before the frame is published, so frame 0 carries 7 ms after the start and
    // frame i carries 7 * (i + 1). Both move together, because "t" is checked against elapsed time
    // and "time" and "ts" against UTC.
    clock.ms += kStepMs;
    clock.utcMs += kStepMs;
    publisher.Publish(Frame(i));
    // Frames are treated as arriving in blocks of 16, so OnBlockEnd follows frames 15, 31, 47 and
    // so on. The test uses the frame's own index, so feeding one frame per call gives the same
    // blocks as feeding a whole range.
    if (i % 16 == 15) publisher.OnBlockEnd();
  }
}

// The object of frame i as fed by Feed after a Start at FakeClock's initial time, in either
// layout: v1 has arrays, the flat message a field for each element.
void ExpectFrame(const QJsonObject& o, int i) {
  SCOPED_TRACE(i);
  const LiveData live = Frame(i);
  // A fresh FakeClock stands for the moment of Start, so the expected times hold only if the
  // publisher was started at that initial time and Feed ran from frame 0 without other clock
  // moves. Frame 9, for example, must carry t = 0.07. A test that runs several publishers resets
  // clock_ first.
  const FakeClock start;
  const int64_t since = kStepMs * (i + 1);
  const bool flat = !o.contains("quat");
  EXPECT_EQ(
      o.value("time").toString(),
      QDateTime::fromMSecsSinceEpoch(start.utcMs + since, Qt::UTC).toString(Qt::ISODateWithMs));
  EXPECT_NEAR(o.value("t").toDouble(), double(since) / 1000, 1e-9);
  // The tolerance is half a unit of the second decimal, the error of rounding to two places, plus
  // a little for float arithmetic. The quaternion below is allowed half a unit of the fourth
  // decimal in the same way.
  EXPECT_NEAR(o.value("roll").toDouble(), live.roll, 0.005 + 1e-4);
  EXPECT_NEAR(o.value("pitch").toDouble(), live.pitch, 0.005 + 1e-4);
  EXPECT_NEAR(o.value("yaw").toDouble(), live.yaw, 0.005 + 1e-4);
  if (flat) {
    // The default of -1 makes a missing field fail, where 0 would pass as the sequence number of
    // frame 0.
    EXPECT_EQ(o.value("ts").toInteger(-1), start.utcMs + since);
    EXPECT_EQ(o.value("seq").toInteger(-1), i);
  }
  // Picks element k by its own field name in the flat layout and by its index in the named array
  // in v1, so the checks below are written once for both.
  const auto element = [&](const char* name, int k, const char* const* flatNames) {
    return flat ? o.value(flatNames[k]) : o.value(name).toArray().at(k);
  };
  constexpr const char* kQuat[] = {"q0", "q1", "q2", "q3"};
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(element("quat", k, kQuat).isDouble()) << k;
    EXPECT_NEAR(element("quat", k, kQuat).toDouble(), live.quat[k], 0.00005 + 1e-6);
  }
  constexpr const char* kAcc[] = {"acc_x", "acc_y", "acc_z"};
  constexpr const char* kGyr[] = {"gyr_x", "gyr_y", "gyr_z"};
  constexpr const char* kMag[] = {"mag_x", "mag_y", "mag_z"};
  const struct {
    const char* name;
    const char* const* flatNames;
    const int16_t* values;
  } triples[] = {{"acc", kAcc, live.acc}, {"gyr", kGyr, live.gyr}, {"mag", kMag, live.mag}};
  for (const auto& triple : triples) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(element(triple.name, k, triple.flatNames).isDouble()) << triple.name << k;
      EXPECT_EQ(element(triple.name, k, triple.flatNames).toInt(), triple.values[k])
          << triple.name;
    }
  }
}

// A parse error is reported as a failure but does not stop the caller, which then goes on with a
// null document; the raw payload is printed to show what came.
QJsonDocument Parse(const ReceivedMessage& message) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(message.payload, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << message.payload.constData();
  return doc;
}

// Joins the status payloads in order of arrival into one string, so that order, number and
// retained flag are checked in a single comparison. A live "online" gives "online " and one handed
// out from the broker's store gives "online(r) ".
std::string Statuses(const Subscriber& subscriber, const std::string& prefix) {
  std::string text;
  for (const ReceivedMessage& m : subscriber.On(prefix + "/status"))
    text += m.payload.toStdString() + (m.retained ? "(r) " : " ");
  return text;
}

// What a subscriber that comes now is told about the status: the retained message.
std::string RetainedStatus(int port, const std::string& prefix, const SubscriberOptions& o = {}) {
  // A new subscriber is made for each call because the broker sets the retained flag on what it
  // hands to a new subscription; one that was already subscribed sees the same message as a live
  // one. If nothing comes in time, the returned text says so and the caller's comparison fails
  // with it.
  const Subscriber late(port, prefix + "/status", o);
  if (!Until([&] { return !late.Messages().empty(); })) return "nothing retained";
  const ReceivedMessage m = late.Messages().front();
  return m.payload.toStdString() + (m.retained ? " retained" : " live");
}

bool HasCounters(const MqttPublisher& p, uint64_t published, uint64_t dropped, uint64_t queued) {
  // The three numbers come from one call of counters(), so they are compared as one snapshot and
  // not read at different moments while messages are still going out.
  const MqttCounters c = p.counters();
  return c.published == published && c.dropped == dropped && c.queued == queued;
}

// Across its restart the broker may hand the subscriber a message twice (QoS 1 is at least
// once); each frame is told apart by its sequence number. In the order they first came.
std::vector<QJsonObject> DistinctFrames(const Subscriber& subscriber, const char* topic) {
  std::vector<QJsonObject> frames;
  std::set<int> seen;
  for (const QJsonObject& f : FramesOf(subscriber.On(topic))) {
    // The set decides what is new and the vector keeps the order, so a repeat is skipped without
    // hiding frames that came out of order. Messages without "seq" would all count as -1 and
    // shrink to one, so this works only for a layout that carries it.
    if (seen.insert(int(f.value("seq").toInteger(-1))).second) frames.push_back(f);
  }
  return frames;
}

// Text for failure messages. It takes its own snapshot after the failed check, so it can show
// later numbers than those that were compared.
std::string CountersText(const MqttPublisher& p) {
  const MqttCounters c = p.counters();
  return "published " + std::to_string(c.published) + ", dropped " + std::to_string(c.dropped) +
         ", queued " + std::to_string(c.queued);
}

class MqttPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running, so on a machine without the broker
    // these tests count as skipped and not as failed.
    if (Broker::Binary().isEmpty())
      GTEST_SKIP() << "mosquitto is not installed (scripts/setup installs it)";
  }

  static MqttConfig ConfigFor(const Broker& broker, const std::string& prefix) {
    MqttConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = broker.port();
    config.topicPrefix = QString::fromStdString(prefix);
    return config;
  }

  // The publishers read this clock while the test moves it, so it must outlive them; as a member
  // of the fixture it does. gtest builds a new fixture for each test, which puts the clock back at
  // its initial time, but a loop inside one test has to reset it itself.
  FakeClock clock_;
};

// A value no frame has given yet is left out of the message, never sent as 0; a sensor's
// values in units come where its range is known, the module's range frame going first. The
// same frames in both layouts.
TEST_F(MqttPublisherTest, MessagesLeaveOutWhatHasNotArrived) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  LiveData none;
  LiveData accOnly;
  // 2048 is a sixteenth of the int16_t full scale of 32768, so with the configured range of 8 it
  // must come out as 2048 * 8 / 32768 = 0.5, and with the module's 16 as 1. This shows which of
  // the two ranges was used.
  accOnly.acc[0] = 2048;
  accOnly.sensorReceived[0] = true;
  LiveData all = accOnly;
  all.quat[0] = 1.0f;
  all.quatReceived = true;
  all.gyr[2] = -16384;
  all.mag[1] = 7;
  all.sensorReceived[1] = all.sensorReceived[2] = true;
  // The 0 in the middle leaves the gyroscope's range open, so the configured 2000 still applies:
  // -16384 * 2000 / 32768 = -1000. The magnetometer is the reverse, 0 in the configuration and
  // 4900 here: 7 * 4900 / 32768 is about 1.04675.
  all.ranges = {{16, 0, 4900}};  // the module's frame: acc and mag
  const struct {
    const char* what;
    LiveData live;
    const char* v1;    // beyond time, t and the angles, with their values
    const char* flat;  // beyond ts, time, t, seq, model and the angles
  } cases[] = {
      {"nothing but the angles", none, "", ""},
      {"acc, its range given", accOnly, "acc=[2048,0,0] acc_g=[0.5,0,0]",
       "acc_x=2048 acc_x_g=0.5 acc_y=0 acc_y_g=0 acc_z=0 acc_z_g=0"},
      {"every value, the module's ranges first", all,
       "acc=[2048,0,0] acc_g=[1,0,0] gyr=[0,0,-16384] gyr_dps=[0,0,-1000] mag=[0,7,0] "
       "mag_uT=[0,1.04675,0] quat=[1,0,0,0]",
       "acc_x=2048 acc_x_g=1 acc_y=0 acc_y_g=0 acc_z=0 acc_z_g=0 gyr_x=0 gyr_x_dps=0 gyr_y=0 "
       "gyr_y_dps=0 gyr_z=-16384 gyr_z_dps=-1000 mag_x=0 mag_x_uT=0 mag_y=7 mag_y_uT=1.04675 "
       "mag_z=0 mag_z_uT=0 q0=1 q1=0 q2=0 q3=0"},
  };
  for (const MqttFormat format : {MqttFormat::kV1, MqttFormat::kFlat}) {
    const bool flat = format == MqttFormat::kFlat;
    SCOPED_TRACE(flat ? "flat" : "v1");
    const std::string prefix = flat ? "lab/flat" : "lab/v1";
    const Subscriber subscriber(broker.port(), prefix + "/euler");
    ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
    MqttConfig config = ConfigFor(broker, prefix);
    config.ranges = {{8, 2000, 0}};  // as --ranges 8,2000 gives them
    config.format = format;
    config.model = QStringLiteral("KQ\"630");  // a quote, for the escape
    MqttPublisher publisher(config, clock_);
    ASSERT_EQ(publisher.Start().toStdString(), "");
    // Publishes without waiting for the connection, so the frames may be queued first. The clock
    // stands still between them, which is why "ts" is expected to be the initial UTC time for all
    // three.
    for (const auto& c : cases) publisher.Publish(c.live);
    ASSERT_TRUE(
        Until([&] { return subscriber.On(prefix + "/euler").size() >= std::size(cases); }));
    const std::vector<QJsonObject> frames = FramesOf(subscriber.On(prefix + "/euler"));
    ASSERT_EQ(frames.size(), std::size(cases));
    const QStringList always = flat ? QStringList{"ts", "time", "t", "seq", "model", "roll",
                                                  "pitch", "yaw"}
                                    : QStringList{"time", "t", "roll", "pitch", "yaw"};
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      QStringList fields;
      for (const QString& key : always) EXPECT_TRUE(frames[i].contains(key)) << key.toStdString();
      // QJsonObject goes through its keys in sorted order, not in the order they were sent, so the
      // expected strings list the fields alphabetically. Since the whole string is compared, an
      // unexpected extra field fails as well as a missing one.
      for (auto it = frames[i].begin(); it != frames[i].end(); ++it) {
        if (always.contains(it.key())) continue;
        fields << it.key() + '=' +
                      (it.value().isArray()
                           ? QString::fromUtf8(QJsonDocument(it.value().toArray())
                                                   .toJson(QJsonDocument::Compact))
                           : QString::number(it.value().toDouble()));
      }
      EXPECT_EQ(fields.join(' ').toStdString(), flat ? cases[i].flat : cases[i].v1);
      if (flat) {
        EXPECT_EQ(frames[i].value("model").toString(), "KQ\"630");
        EXPECT_EQ(frames[i].value("seq").toInteger(-1), qint64(i));
        EXPECT_EQ(frames[i].value("ts").toInteger(), FakeClock().utcMs);
      }
    }
    publisher.Stop();
  }
}

TEST_F(MqttPublisherTest, EveryFrameArrivesWithTheValuesFed) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  for (const int qos : {0, 1}) {
    SCOPED_TRACE(qos);
    const std::string prefix = "lab/qos" + std::to_string(qos);
    const Subscriber subscriber(broker.port(), prefix + "/#");
    ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
    MqttConfig config = ConfigFor(broker, prefix);
    config.qos = qos;
    // The run before moved the clock by 400 steps; without this reset the expected times of
    // ExpectFrame, counted from the initial clock, would not fit the second round.
    clock_ = FakeClock();
    MqttPublisher publisher(config, clock_);
    ASSERT_EQ(publisher.Start().toStdString(), "");
    ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnected; }))
        << publisher.stateText().toStdString();
    EXPECT_EQ(publisher.stateText(), "connected");

    constexpr int kFrames = 400;
    Feed(publisher, clock_, 0, kFrames);
    ASSERT_TRUE(Until([&] { return subscriber.On(prefix + "/euler").size() >= kFrames; }))
        << subscriber.On(prefix + "/euler").size() << " arrived";
    const std::vector<QJsonObject> frames = FramesOf(subscriber.On(prefix + "/euler"));
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) ExpectFrame(frames[std::size_t(i)], i);
    // The frames have already reached the subscriber, but the publisher's own counters may settle
    // a little later, so this waits for them instead of reading them once.
    EXPECT_TRUE(Until([&] { return HasCounters(publisher, kFrames, 0, 0); }))
        << CountersText(publisher);
  }
}

TEST_F(MqttPublisherTest, StatusIsRetainedOnlineThenOfflineOnStop) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "rig/#");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  MqttPublisher publisher(ConfigFor(broker, "rig"), clock_);
  ASSERT_EQ(publisher.Start().toStdString(), "");
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/status").size() == 1; }));
  EXPECT_EQ(RetainedStatus(broker.port(), "rig"), "online retained");

  Feed(publisher, clock_, 0, 50);
  publisher.Stop();
  EXPECT_EQ(publisher.state(), State::kStopped);
  EXPECT_EQ(publisher.stateText(), "stopped");
  // Read once without waiting: by the time Stop returns, all 50 frames must have moved from queued
  // to published.
  EXPECT_TRUE(HasCounters(publisher, 50, 0, 0))
      << CountersText(publisher) << ": Stop sends what is queued first";
  // Waits for the second status before counting frames. The offline message goes out after the
  // queue, so once it is here the 50 frames must be here too.
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/status").size() == 2; }))
      << Statuses(subscriber, "rig");
  EXPECT_EQ(Statuses(subscriber, "rig"), "online offline ");
  EXPECT_EQ(subscriber.On("rig/euler").size(), 50u) << "every frame before the offline";
  EXPECT_EQ(RetainedStatus(broker.port(), "rig"), "offline retained");
}

TEST_F(MqttPublisherTest, LastWillTellsOfflineWhenThePublisherIsKilled) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "fleet/7/#");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(KQ_MQTT_CHILD), {QString::number(broker.port()), "fleet/7"});
  ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
  ASSERT_TRUE(Until([&] { return !subscriber.On("fleet/7/euler").empty(); }))
      << "the child publishes; status so far: " << Statuses(subscriber, "fleet/7");
  EXPECT_EQ(Statuses(subscriber, "fleet/7"), "online ");

  // SIGKILL cannot be caught, so the child has no chance to publish "offline" itself. The second
  // status can therefore only be the will that the broker holds for it, and the last check shows
  // that the will replaced the retained "online".
  kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished());
  ASSERT_TRUE(Until([&] { return subscriber.On("fleet/7/status").size() == 2; }))
      << Statuses(subscriber, "fleet/7");
  EXPECT_EQ(Statuses(subscriber, "fleet/7"), "online offline ");
  EXPECT_EQ(RetainedStatus(broker.port(), "fleet/7"), "offline retained");
}

TEST_F(MqttPublisherTest, BrokerAwayNeverHoldsTheFeedAndPublishingResumesWhenBack) {
  BrokerOptions persistent;
  // The broker process is stopped and started again in this test, and the watcher's lasting
  // session has to survive that; otherwise frames published before the watcher is back would be
  // lost to it.
  persistent.persistent = true;
  Broker broker(persistent);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  // A lasting session, so that what is published while it reconnects waits for it.
  SubscriberOptions lasting;
  lasting.clientId = "kq-test-watcher";
  lasting.cleanSession = false;
  const Subscriber subscriber(broker.port(), "bench/euler", lasting);
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  MqttConfig config = ConfigFor(broker, "bench");
  config.qos = 1;
  config.queueLimit = 50;
  MqttPublisher publisher(config, clock_);
  ASSERT_EQ(publisher.Start().toStdString(), "");
  ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnected; }));
  Feed(publisher, clock_, 0, 20);
  // All 20 frames must be confirmed before the broker stops. A frame still under way would be
  // counted in the queue and change the numbers expected for the outage.
  ASSERT_TRUE(Until([&] { return HasCounters(publisher, 20, 0, 0); })) << CountersText(publisher);

  broker.Stop();
  ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnecting; }));
  // A feed that waited for the broker would take a connect timeout per call, or forever.
  QElapsedTimer slowest;
  qint64 slowestMs = 0;
  for (int i = 20; i < 220; ++i) {
    // Frames are fed one at a time so that each call is timed alone; a single long wait would be
    // hard to tell from many short ones in a total.
    slowest.start();
    Feed(publisher, clock_, i, i + 1);
    slowestMs = std::max(slowestMs, slowest.elapsed());
  }
  EXPECT_LT(slowestMs, 1000) << "a frame waited for the broker";
  // Of the 200 frames fed during the outage the first 50 fill the queue and the other 150 are
  // dropped; the 20 published before stay counted. After the reconnect the 50 move to published,
  // giving 70 and leaving the dropped count as it was.
  EXPECT_TRUE(HasCounters(publisher, 20, 150, 50)) << CountersText(publisher);
  EXPECT_TRUE(publisher.stateText().startsWith("connecting: "))
      << publisher.stateText().toStdString();
  EXPECT_GT(publisher.stateText().size(), QStringLiteral("connecting: ").size()) << "and why";

  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  EXPECT_TRUE(Until([&] { return HasCounters(publisher, 70, 150, 0); }, 20000))
      << CountersText(publisher) << ", " << publisher.stateText().toStdString();
  const auto distinct = [&] { return DistinctFrames(subscriber, "bench/euler"); };
  ASSERT_TRUE(Until([&] { return distinct().size() >= 70; }, 20000))
      << distinct().size() << " arrived";
  const std::vector<QJsonObject> frames = distinct();
  ASSERT_EQ(frames.size(), 70u);
  // The queue kept the first frames of the outage; the rest were dropped.
  for (int i = 0; i < 70; ++i) ExpectFrame(frames[std::size_t(i)], i);
}

// With a spool, what finds the memory queue full waits on disk: an outage far longer than the
// queue lasts loses nothing, everything arrives in order, and the spool's folder goes at the end.
TEST_F(MqttPublisherTest, ASpoolRidesOutAnOutageLongerThanTheQueueInOrder) {
  BrokerOptions persistent;
  persistent.persistent = true;
  Broker broker(persistent);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  SubscriberOptions lasting;
  lasting.clientId = "kq-test-spool-watcher";
  lasting.cleanSession = false;
  const Subscriber subscriber(broker.port(), "spool/euler", lasting);
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  QTemporaryDir dir;
  MqttConfig config = ConfigFor(broker, "spool");
  config.qos = 1;
  config.queueLimit = 20;
  config.spoolDir = dir.path();
  // The limit is 1 MiB and 1970 frames have to fit, which leaves about 532 bytes for each. Larger
  // messages or a longer outage need a higher limit, or the check that nothing was dropped from
  // the spool fails.
  config.spoolMaxBytes = 1 << 20;
  constexpr int kFrames = 2000;
  std::filesystem::path folder;
  {
    MqttPublisher publisher(config, clock_);
    ASSERT_EQ(publisher.Start().toStdString(), "");
    ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnected; }));
    Feed(publisher, clock_, 0, 10);
    ASSERT_TRUE(Until([&] { return HasCounters(publisher, 10, 0, 0); }))
        << CountersText(publisher);
    broker.Stop();
    ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnecting; }));
    for (int i = 10; i < kFrames; ++i) Feed(publisher, clock_, i, i + 1);
    // The queued count covers both places: 20 frames in memory and 1970 in the spool make the 1990
    // fed during the outage.
    EXPECT_TRUE(HasCounters(publisher, 10, 0, kFrames - 10)) << CountersText(publisher);
    // The publisher makes one folder of its own inside the directory it is given. The path is kept
    // outside this block so that it can be checked after the publisher is gone.
    const QStringList held = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(held.size(), 1) << held.join(u' ').toStdString();
    folder = std::filesystem::path(dir.filePath(held.front()).toStdString());
    uint64_t bytes = 0;
    for (const auto& segment : std::filesystem::directory_iterator(folder))
      bytes += segment.file_size();
    std::cout << "spool: " << double(bytes) / (kFrames - 10 - config.queueLimit)
              << " bytes per frame message\n";

    ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
    EXPECT_TRUE(Until([&] { return HasCounters(publisher, kFrames, 0, 0); }, 30000))
        << CountersText(publisher) << ", " << publisher.stateText().toStdString();
    EXPECT_EQ(publisher.counters().spoolDropped, 0U);
    const auto distinct = [&] { return DistinctFrames(subscriber, "spool/euler"); };
    ASSERT_TRUE(Until([&] { return distinct().size() >= std::size_t(kFrames); }, 20000))
        << distinct().size() << " arrived";
    const std::vector<QJsonObject> frames = distinct();
    for (int i = 0; i < kFrames; ++i) ExpectFrame(frames[std::size_t(i)], i);
  }
  // Checked only after the block has ended and the publisher's destructor has run. The publisher
  // removes its own folder but must leave the directory it was given.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(QDir(dir.path()).exists());
}

// A flat batch is one message with one object per line; a v1 batch one JSON array.
TEST_F(MqttPublisherTest, BatchSendsTheFramesOfEachPeriodAsOneMessage) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  for (const MqttFormat format : {MqttFormat::kV1, MqttFormat::kFlat}) {
    const bool flat = format == MqttFormat::kFlat;
    SCOPED_TRACE(flat ? "flat" : "v1");
    const std::string prefix = flat ? "batch/flat" : "batch/v1";
    const std::string topic = prefix + "/euler";
    const Subscriber subscriber(broker.port(), topic);
    ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
    MqttConfig config = ConfigFor(broker, prefix);
    config.batchMs = 70;  // ten frames of kStepMs
    config.format = format;
    clock_ = FakeClock();
    MqttPublisher publisher(config, clock_);
    ASSERT_EQ(publisher.Start().toStdString(), "");

    // The first batch starts with frame 0 at 7 ms. Frame 10 comes at 77 ms, 70 ms later, so frames
    // 0 to 9 go out and it starts the next batch; frame 20 at 147 ms does the same. Two messages
    // are out and frames 20 to 24 are waiting.
    Feed(publisher, clock_, 0, 25);
    ASSERT_TRUE(Until([&] { return subscriber.On(topic).size() == 2; }));
    // No further frame comes: the block's end sends the batch whose time is up.
    publisher.OnBlockEnd();
    // Frames of a batch still open are in neither counter, so 25 fed frames show up as 20. Only 28
    // ms have passed since frame 20, so this OnBlockEnd must not send anything.
    EXPECT_EQ(publisher.counters().queued + publisher.counters().published, 20u);
    clock_.ms += 70;
    publisher.OnBlockEnd();
    ASSERT_TRUE(Until([&] { return subscriber.On(topic).size() == 3; }));
    Feed(publisher, clock_, 25, 28);
    publisher.Stop();  // sends the batch begun
    ASSERT_TRUE(Until([&] { return subscriber.On(topic).size() == 4; }));

    std::vector<qsizetype> sizes;
    for (const ReceivedMessage& m : subscriber.On(topic)) {
      if (flat) {
        EXPECT_FALSE(m.payload.endsWith('\n'));
        sizes.push_back(m.payload.count('\n') + 1);
        for (const QByteArray& line : m.payload.split('\n'))
          EXPECT_TRUE(QJsonDocument::fromJson(line).isObject()) << line.constData();
      } else {
        const QJsonDocument doc = Parse(m);
        EXPECT_TRUE(doc.isArray()) << m.payload.constData();
        sizes.push_back(doc.array().size());
      }
    }
    EXPECT_EQ(sizes, (std::vector<qsizetype>{10, 10, 5, 3}));
    const std::vector<QJsonObject> frames = FramesOf(subscriber.On(topic));
    ASSERT_EQ(frames.size(), 28u);
    // Stops at 25 because the clock was moved by an extra 70 ms before the last three frames, so
    // their times no longer follow from their index.
    for (int i = 0; i < 25; ++i) ExpectFrame(frames[std::size_t(i)], i);
    // The counters count frames and not messages: 28, though only four messages were sent.
    EXPECT_TRUE(HasCounters(publisher, 28, 0, 0)) << CountersText(publisher);
  }
}

// With discovery on: a retained config for each of roll, pitch, yaw and the status, which a
// home server that comes later still finds; the state topic carries the latest frame at most
// once a second of the clock, however fast the frames come, and is not counted as frames.
TEST_F(MqttPublisherTest, HomeAssistantDiscoveryAndAStateOnceASecond) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const std::string prefix = "kq/lab/rig1";
  const Subscriber state(broker.port(), prefix + "/state");
  ASSERT_TRUE(Until([&] { return state.subscribed(); }));
  MqttConfig config = ConfigFor(broker, prefix);
  config.haDiscovery = true;
  config.model = QStringLiteral("KQ630");
  MqttPublisher publisher(config, clock_);
  ASSERT_EQ(publisher.Start().toStdString(), "");
  ASSERT_TRUE(Until([&] { return publisher.state() == State::kConnected; }));

  constexpr int kFrames = 1000;  // 7 s of the clock at kStepMs
  Feed(publisher, clock_, 0, kFrames);
  ASSERT_TRUE(Until([&] { return HasCounters(publisher, kFrames, 0, 0); }))
      << CountersText(publisher);
  ASSERT_TRUE(Until([&] { return state.On(prefix + "/state").size() >= 7; }));
  std::vector<int64_t> seqs;
  for (const QJsonObject& o : FramesOf(state.On(prefix + "/state"))) {
    seqs.push_back(o.value("seq").toInteger(-1));
    ExpectFrame(o, int(seqs.back()));
  }
  // The first frame, then the first one 1000 ms of the clock after the last sent.
  std::vector<int64_t> expected;
  // The division rounds up to whole steps: (1000 + 7 - 1) / 7 = 143, since 142 steps are only 994
  // ms. The frames expected are 0, 143, 286, 429, 572, 715 and 858, which are the seven messages
  // waited for above.
  for (int64_t sent = 0; sent < kFrames; sent += (kStateIntervalMs + kStepMs - 1) / kStepMs)
    expected.push_back(sent);
  EXPECT_EQ(seqs, expected);

  // Subscribes only now, long after the configs were sent, so what it receives must come from the
  // broker's store. The retained flag checked below confirms that.
  const Subscriber late(broker.port(), "homeassistant/#");
  ASSERT_TRUE(Until([&] { return late.Messages().size() >= 4; }));
  std::map<std::string, QJsonObject> configs;
  for (const ReceivedMessage& m : late.Messages()) {
    EXPECT_TRUE(m.retained) << m.topic;
    configs[m.topic] = Parse(m).object();
  }
  const QJsonObject device{{"identifiers", QJsonArray{"kq_lab_rig1"}},
                           {"name", "kq/lab/rig1"},
                           {"model", "KQ630"}};
  const struct {
    const char* field;
    const char* stateTopic;
    const char* valueTemplate;
    const char* unit;  // "": none
  } expected_configs[] = {
      {"roll", "kq/lab/rig1/state", "{{ value_json.roll }}", "°"},
      {"pitch", "kq/lab/rig1/state", "{{ value_json.pitch }}", "°"},
      {"yaw", "kq/lab/rig1/state", "{{ value_json.yaw }}", "°"},
      {"status", "kq/lab/rig1/status", "{{ value }}", ""},
  };
  ASSERT_EQ(configs.size(), std::size(expected_configs));
  for (const auto& e : expected_configs) {
    SCOPED_TRACE(e.field);
    const std::string topic = std::string("homeassistant/sensor/kq_lab_rig1/") + e.field + "/config";
    ASSERT_TRUE(configs.count(topic)) << topic;
    const QJsonObject& o = configs[topic];
    EXPECT_EQ(o.value("state_topic").toString().toStdString(), e.stateTopic);
    EXPECT_EQ(o.value("value_template").toString().toStdString(), e.valueTemplate);
    // A missing field reads as an empty string, so the status entry, which has no unit, passes
    // with "".
    EXPECT_EQ(o.value("unit_of_measurement").toString().toStdString(), e.unit);
    EXPECT_EQ(o.value("unique_id").toString().toStdString(), std::string("kq_lab_rig1_") + e.field);
    EXPECT_EQ(o.value("device").toObject(), device);
  }
  publisher.Stop();
}

// The raw path beside the Euler one: the blocks of each rawBatchMs as one numbered message
// with their times since the start; a message that finds the queue full is counted.
TEST_F(MqttPublisherTest, RawBlocksGoOutBatchedByTimeAndNumbered) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "wire/raw");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  MqttConfig config = ConfigFor(broker, "wire");
  config.publishRaw = true;
  config.rawBatchMs = 5;
  MqttPublisher publisher(config, clock_);
  ASSERT_EQ(publisher.Start().toStdString(), "");
  ASSERT_TRUE(Until([&] { return publisher.state() == MqttPublisher::State::kConnected; }));
  const uint8_t a[] = {1, 2}, b[] = {3}, c[] = {4, 5, 6}, d[] = {7};
  // The blocks come at 0, 2 and 6 ms. The second leaves the batch open because 2 is below the 5 ms
  // limit; the third passes the limit and still goes into the same message. The fourth, also at 6
  // ms, starts the next message.
  publisher.PublishRaw(a, sizeof a);
  clock_.ms += 2;
  publisher.PublishRaw(b, sizeof b);
  EXPECT_TRUE(publisher.rawPending());
  clock_.ms += 4;
  publisher.PublishRaw(c, sizeof c);  // 6 ms after the first: the message goes
  EXPECT_FALSE(publisher.rawPending());
  publisher.PublishRaw(d, sizeof d);
  EXPECT_FALSE(publisher.CloseRawBatch());  // not due yet
  publisher.Stop();                         // sends it
  ASSERT_TRUE(Until([&] { return subscriber.On("wire/raw").size() == 2; }));
  std::vector<std::vector<std::pair<uint64_t, std::size_t>>> got;
  for (const ReceivedMessage& m : subscriber.On("wire/raw")) {
    const auto raw = ParseRawMessage(
        {reinterpret_cast<const uint8_t*>(m.payload.constData()), std::size_t(m.payload.size())},
        nullptr);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->head.seq, got.size());
    // Only the monotonic clock was moved, so the UTC time of the start still equals the clock's
    // present value.
    EXPECT_EQ(raw->head.startUtcMs, clock_.utcMs);
    got.emplace_back();
    for (const auto& block : raw->blocks) got.back().emplace_back(block.timeUs, block.bytes.size());
  }
  using Blocks = std::vector<std::pair<uint64_t, std::size_t>>;
  // Each pair is a time in microseconds and a block's size. The second message begins at 6000 and
  // not 0, as times count from the publisher's start and not from the message.
  EXPECT_EQ(got, (std::vector<Blocks>{{{0, 2}, {2000, 1}, {6000, 3}}, {{6000, 1}}}));
  EXPECT_EQ(publisher.counters().published, 0u);  // Euler frames only

  // No broker: the queue fills and the next raw message is counted as dropped.
  broker.Stop();
  MqttConfig away = ConfigFor(broker, "wire");
  away.publishRaw = true;
  away.queueLimit = 2;
  MqttPublisher stuck(away, clock_);
  ASSERT_EQ(stuck.Start().toStdString(), "");
  for (int i = 0; i < 3; ++i) {
    stuck.PublishRaw(a, sizeof a);
    // The argument closes the batch before its time, so each pass makes one message. With room for
    // two, the third is dropped, yet the call still returns true: it tells that a batch was
    // closed, not that it was queued.
    EXPECT_TRUE(stuck.CloseRawBatch(true));
  }
  EXPECT_EQ(stuck.counters().rawDropped, 1u);
  // With no broker the queue cannot empty, so Stop is given no time to wait for it.
  stuck.Stop(std::chrono::milliseconds(0));
}

TEST_F(MqttPublisherTest, PasswordAndTlsBrokerLetsOnlyTheRightClientIn) {
  BrokerOptions locked;
  locked.tls = true;
  locked.passwords = true;
  Broker broker(locked);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  SubscriberOptions watcher;
  watcher.caFile = broker.caFile();
  watcher.credentials = true;
  const Subscriber subscriber(broker.port(), "secure/#", watcher);
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));

  const struct {
    const char* name;
    bool tls;
    QString caFile;
    QString username, password;
    State state;
    const char* says;  // in the state text
  } cases[] = {
      {"right credentials and CA", true, broker.caFile(), Broker::kUser, Broker::kPassword,
       State::kConnected, "connected"},
      {"wrong password", true, broker.caFile(), Broker::kUser, "s3cret pas", State::kRefused,
       "user name or password"},
      {"no credentials", true, broker.caFile(), "", "", State::kRefused, "not authorised"},
      {"wrong CA", true, broker.otherCaFile(), Broker::kUser, Broker::kPassword, State::kRefused,
       "TLS: certificate verify failed"},
      {"no TLS", false, "", Broker::kUser, Broker::kPassword, State::kRefused, "want TLS?"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = "secure/" + std::to_string(n++);
    MqttConfig config = ConfigFor(broker, prefix);
    config.tls = c.tls;
    config.caFile = c.caFile;
    config.username = c.username;
    config.password = c.password;
    MqttPublisher publisher(config, clock_);
    ASSERT_EQ(publisher.Start().toStdString(), "");
    // Ends as soon as the broker has either accepted or refused the client, so a refusal must be a
    // state of its own and not look like another attempt to connect.
    ASSERT_TRUE(Until([&] { return publisher.state() != State::kConnecting; }))
        << publisher.stateText().toStdString();
    EXPECT_EQ(publisher.state(), c.state) << publisher.stateText().toStdString();
    EXPECT_TRUE(publisher.stateText().startsWith(c.state == State::kRefused ? "refused: " : ""));
    EXPECT_TRUE(publisher.stateText().contains(c.says)) << publisher.stateText().toStdString();
    Feed(publisher, clock_, 0, 3);
    if (publisher.state() == State::kConnected) {
      EXPECT_TRUE(Until([&] { return subscriber.On(prefix + "/euler").size() == 3; }));
      // Fits only because the accepted case comes first, while the clock is still at its initial
      // time; later cases start with the clock already moved by the earlier feeds.
      ExpectFrame(FramesOf(subscriber.On(prefix + "/euler")).front(), 0);
    } else {
      // A refused publisher keeps its frames in the queue: none are published and none are
      // dropped.
      EXPECT_TRUE(HasCounters(publisher, 0, 0, 3)) << CountersText(publisher);
    }
    publisher.Stop();
    EXPECT_EQ(publisher.state(), State::kStopped);
  }
  // Checked after every publisher has stopped, so it also covers Stop: a refused client must not
  // get its queued frames through on the way out.
  EXPECT_EQ(subscriber.On("secure/1/euler").size() + subscriber.On("secure/2/euler").size() +
                subscriber.On("secure/3/euler").size() + subscriber.On("secure/4/euler").size(),
            0u);
}

TEST(MqttConfig, RefusesWhatNoBrokerCouldTake) {
  const struct {
    const char* prefix;
    const char* why;  // empty: accepted
  } prefixes[] = {
      {"kq", ""},
      {"lab/rig 2/kq630", ""},
      {"数据/模块", ""},
      {"", "empty"},
      {"lab/+/kq", "wildcard"},
      {"lab/#", "wildcard"},
      {"lab//kq", "empty level"},
      {"/lab", "empty level"},
      {"lab/", "empty level"},
  };
  for (const auto& p : prefixes) {
    SCOPED_TRACE(p.prefix);
    const QString why = MqttPublisher::CheckTopicPrefix(QString::fromUtf8(p.prefix));
    EXPECT_TRUE(*p.why == 0 ? why.isEmpty() : why.contains(p.why)) << why.toStdString();
  }
  // Kept out of the table because its entries are C strings, which would end at the NUL and hide
  // it from the check.
  EXPECT_TRUE(
      MqttPublisher::CheckTopicPrefix(QStringLiteral("lab") + QChar(0) + "x").contains("NUL"));

  // Each entry changes the defaults just enough to break one rule, and the text looked for shows
  // that this rule was the one that refused it. The unreadable CA also turns TLS on, since without
  // it the answer would be that a CA needs TLS.
  const struct {
    const char* name;
    void (*change)(MqttConfig&);
    const char* why;
  } configs[] = {
      {"defaults", [](MqttConfig&) {}, ""},
      {"QoS 2", [](MqttConfig& c) { c.qos = 2; }, "QoS 2"},
      {"port", [](MqttConfig& c) { c.port = 70000; }, "port"},
      {"raw batch 0", [](MqttConfig& c) { c.rawBatchMs = 0; }, "raw batch 0 ms"},
      {"raw batch too long", [](MqttConfig& c) { c.rawBatchMs = 1001; }, "1..1000"},
      {"batch", [](MqttConfig& c) { c.batchMs = -1; }, "batch"},
      {"queue", [](MqttConfig& c) { c.queueLimit = 0; }, "queue"},
      {"password alone", [](MqttConfig& c) { c.password = "x"; }, "user name"},
      {"CA without TLS", [](MqttConfig& c) { c.caFile = "/etc/hostname"; }, "needs TLS"},
      {"unreadable CA", [](MqttConfig& c) { c.tls = true, c.caFile = "/nonexistent/ca.crt"; },
       "cannot read"},
      {"prefix", [](MqttConfig& c) { c.topicPrefix = "a/#"; }, "wildcard"},
  };
  for (const auto& c : configs) {
    SCOPED_TRACE(c.name);
    MqttConfig config;
    c.change(config);
    const QString why = MqttPublisher::CheckConfig(config);
    EXPECT_TRUE(*c.why == 0 ? why.isEmpty() : why.contains(c.why)) << why.toStdString();
    if (*c.why != 0) {
      // Start must give the same reason as CheckConfig and leave the state at idle, so a refused
      // configuration never begins to connect.
      const FakeClock clock;
      MqttPublisher publisher(config, clock);
      EXPECT_EQ(publisher.Start(), why) << "Start refuses it too";
      EXPECT_EQ(publisher.state(), State::kIdle);
    }
  }
}

}  // namespace
}  // namespace kq
