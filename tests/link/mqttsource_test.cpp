/*
 * Checks which broker addresses are accepted and what a source makes of the messages it gets from
 * a real mosquitto broker. The parsed address goes to MqttSource::Open, a separate publisher sends
 * to the raw and status topics under its prefix, and the test reads bytes and figures back from
 * the source. Arrival is asynchronous, so each step waits in Until for its effect before the next
 * one relies on it.
 */
#include "link/mqttsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brokerfixture.h"
#include "protocol/rawmessage.h"

namespace kq {
namespace {

using test::Broker;
using test::Until;
using Bytes = std::vector<uint8_t>;

// The refused rows must pass IsRemoteAddress too: the text counts as remote, and the parser then
// gives the reason for refusing it. Port 0 means the address named none, as in the MQTTS row,
// which also tries outer blanks and an upper-case scheme.
TEST(RemoteAddress, WhatThePortBoxTakes) {
  const struct {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* prefix;
    bool tls;
    const char* says;
  } rows[] = {
      {"mqtt://127.0.0.1:1884/kq/rig", true, "127.0.0.1", 1884, "kq/rig", false, ""},
      {" MQTTS://broker.lab/site/a ", true, "broker.lab", 0, "site/a", true, ""},
      {"mqtt://[::1]:1883/x", true, "::1", 1883, "x", false, ""},
      {"mqtt://lab:pw@127.0.0.1/x", false, "", 0, "", false, "credentials never"},
      {"mqtt://127.0.0.1:1883", false, "", 0, "", false, "no topic prefix"},
      {"mqtt://127.0.0.1/kq/#", false, "", 0, "", false, "no topic prefix"},
      {"mqtt://127.0.0.1/kq//a", false, "", 0, "", false, "no topic prefix"},
      {"mqtt:///kq", false, "", 0, "", false, "no broker address"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_TRUE(IsRemoteAddress(QString::fromUtf8(r.text)));
    QString why;
    const auto a = ParseRemoteAddress(QString::fromUtf8(r.text), &why);
    // An assertion rather than an expectation, since the lines below read through the optional.
    ASSERT_EQ(a.has_value(), r.ok) << why.toStdString();
    if (!a) {
      EXPECT_TRUE(why.contains(QString::fromUtf8(r.says))) << why.toStdString();
      continue;
    }
    EXPECT_EQ(a->host.toStdString(), r.host);
    EXPECT_EQ(a->port, r.port);
    EXPECT_EQ(a->prefix.toStdString(), r.prefix);
    EXPECT_EQ(a->tls, r.tls);
  }
  EXPECT_FALSE(IsRemoteAddress(QStringLiteral("/dev/ttyUSB0")));
}

// The number of a message is the count of those taken before it: Message(5, 4, {4}) discards 0 to
// 3 and returns number 4 of run 5.
Bytes Message(uint32_t run, uint64_t seq, const Bytes& bytes) {
  // The writer numbers from 0: take the messages before `seq` away unsent.
  RawMessageWriter writer(run, 0);
  for (uint64_t i = 0; i < seq; ++i) {
    writer.Append(1, Bytes{0});
    (void)writer.Take();
  }
  writer.Append(1, bytes);
  return writer.Take();
}

// The bytes of the messages that came, once each and in order; messages missing within a
// run and a new run are gaps, a damaged message is counted and not decoded; the retained
// status says whether the module is up.
TEST(MqttSource, FeedsTheStreamAndCountsWhatIsMissing) {
  if (Broker::Binary().isEmpty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  test::RawPublisher sender(broker.port());
  ASSERT_TRUE(sender.connected());
  // Retained and sent before the source exists, so the broker must hand it over on subscribing.
  sender.Send("lab/m/status", "online", true);

  MqttSource source;
  int changes = 0;
  QObject::connect(&source, &MqttSource::changed, [&] { ++changes; });
  const auto address =
      ParseRemoteAddress(QStringLiteral("mqtt://127.0.0.1:%1/lab/m").arg(broker.port()), nullptr);
  ASSERT_TRUE(address);
  ASSERT_TRUE(source.Open(*address, {}).isEmpty());
  // An empty text from Open does not yet mean connected. Waiting for the status as well keeps the
  // raw messages from going out before the source is listening.
  ASSERT_TRUE(Until([&] {
    const auto f = source.figures();
    return f.connected && f.module == MqttSource::Module::kOnline;
  }));

  sender.Send("lab/m/raw", Message(5, 0, {1, 2}));
  sender.Send("lab/m/raw", Message(5, 1, {3}));
  sender.Send("lab/m/raw", Message(5, 1, {3}));  // sent again
  sender.Send("lab/m/raw", Message(5, 4, {4}));  // 2 and 3 never came
  sender.Send("lab/m/raw", Bytes{1, 2, 3});      // damaged
  sender.Send("lab/m/raw", Message(6, 0, {5}));  // the publisher started again
  Bytes got;
  // The damaged message adds no bytes, so it is awaited through its own count. Had the repeated
  // message been fed, a second 3 would break the comparison below.
  ASSERT_TRUE(Until([&] {
    char buf[64];
    const qint64 n = source.Read(buf, sizeof buf);
    got.insert(got.end(), buf, buf + n);
    return got.size() >= 5 && source.figures().damaged == 1;
  })) << got.size();
  EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
  const MqttSource::Figures f = source.figures();
  // Counted are 5/0, 5/1, 5/4 and 6/0. The step from 1 to 4 is one gap with 4 - 1 - 1 = 2 missing;
  // the change to run 6 is the second gap and adds nothing to missing.
  EXPECT_EQ(f.messages, 4u);
  EXPECT_EQ(f.gaps, 2u);
  EXPECT_EQ(f.missing, 2u);
  EXPECT_EQ(f.damaged, 1u);

  sender.Send("lab/m/status", "offline", true);
  ASSERT_TRUE(Until([&] { return source.figures().module == MqttSource::Module::kOffline; }));
  broker.Stop();
  ASSERT_TRUE(Until([&] { return !source.figures().connected; }));
  EXPECT_TRUE(source.IsOpen());  // the broker is tried again; the session goes on
  EXPECT_GT(changes, 0);
}

}  // namespace
}  // namespace kq
