#include <QComboBox>
#include <QStatusBar>

#include "brokerfixture.h"
#include "formfixture.h"
#include "link/mqttsource.h"
#include "protocol/frames.h"
#include "protocol/rawmessage.h"

namespace kq {
namespace {

using test::Broker;

class RemoteWindow : public test::FormFixture {
 protected:
  // The run's next message, holding `frame`.
  static std::vector<uint8_t> Message(RawMessageWriter& writer, const std::vector<uint8_t>& frame) {
    writer.Append(1000, frame);
    return writer.Take();
  }
};

// mqtt:// typed in the port box: the readouts follow the remote module, the status bar says
// the source is remote, whether the module is up, and the gaps in the stream.
TEST_F(RemoteWindow, ThePortBoxTakesARemoteModule) {
  if (Broker::Binary().isEmpty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  test::RawPublisher module(broker.port());
  ASSERT_TRUE(module.connected());
  module.Send("lab/w/status", "online", true);
  const QString address = QStringLiteral("mqtt://127.0.0.1:%1/lab/w").arg(broker.port());
  Open(address);
  ASSERT_TRUE(Until([&] { return form_->statusText().contains("模块在线"); }))
      << form_->statusText().toStdString();
  EXPECT_EQ(form_->statusText(), QStringLiteral("远程数据源 %1：模块在线").arg(address));

  RawMessageWriter writer(9, 0);
  module.Send("lab/w/raw", Message(writer, BuildEulerFrame(1234, -500, 18000)));
  ASSERT_TRUE(Until([&] { return Text("Edit1") == "12,34"; }));
  EXPECT_EQ(Text("Edit3"), "180,00");
  (void)Message(writer, {0});  // never sent
  (void)Message(writer, {0});
  module.Send("lab/w/raw", Message(writer, BuildEulerFrame(-100, 0, 0)));
  ASSERT_TRUE(Until([&] { return Text("Edit1") == "-1,00"; }));
  ASSERT_TRUE(Until([&] { return form_->statusText().contains("数据缺口"); }));
  EXPECT_EQ(
      form_->statusText(),
      QStringLiteral("远程数据源 %1：模块在线，数据缺口 1 处（已知缺失 2 条消息）").arg(address));

  module.Send("lab/w/status", "offline", true);
  ASSERT_TRUE(Until([&] { return form_->statusText().contains("模块离线"); }));
  form_->btnCloseComClick();
  EXPECT_FALSE(form_->session().portOpen());
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
}

// The window on a module behind a site broker bridged to the central one it opens: the
// readouts follow it through the bridge; a site broker that goes away silently shows as no
// data in the status bar, and once it is back the readouts move again by themselves.
TEST_F(RemoteWindow, AModuleBehindABridgedBroker) {
  if (Broker::Binary().isEmpty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  Broker site;
  ASSERT_TRUE(site.Start()) << site.error().toStdString();
  Broker central(test::BridgedTo(site.port()));
  ASSERT_TRUE(central.Start()) << central.error().toStdString();
  const test::Subscriber bridge(central.port(), test::kBridgeStates);
  ASSERT_TRUE(Until([&] { return test::BridgeConnected(bridge); }));
  test::RawPublisher module(site.port());
  ASSERT_TRUE(module.connected());
  const std::string prefix = "kq/site1/rig1";
  const QString address =
      QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(central.port()).arg(prefix.c_str());
  Open(address);
  module.Send(prefix + "/status", "online", true);
  ASSERT_TRUE(Until([&] { return form_->statusText().contains("模块在线"); }))
      << form_->statusText().toStdString();
  RawMessageWriter writer(4, 0);
  module.Send(prefix + "/raw", Message(writer, BuildEulerFrame(1234, -500, 18000)));
  ASSERT_TRUE(Until([&] { return Text("Edit1") == "12,34"; }));

  site.Stop();  // with no word from it: the module has no will
  ASSERT_TRUE(Until([&] { return form_->statusText().contains("秒无数据"); }, 15000))
      << form_->statusText().toStdString();
  EXPECT_EQ(form_->statusText(),
            QStringLiteral("远程数据源 %1：模块在线，2 秒无数据").arg(address));
  ASSERT_TRUE(site.Start()) << site.error().toStdString();
  // What is sent before the publisher and the bridge are both back is lost (a gap, if any).
  ASSERT_TRUE(Until(
      [&] {
        module.Send(prefix + "/raw", Message(writer, BuildEulerFrame(-100, 0, 0)));
        return Text("Edit1") == "-1,00";
      },
      15000))
      << form_->statusText().toStdString();
  ASSERT_TRUE(Until([&] { return !form_->statusText().contains("秒无数据"); }));
  EXPECT_TRUE(
      form_->statusText().startsWith(QStringLiteral("远程数据源 %1：模块在线").arg(address)))
      << form_->statusText().toStdString();
}

// The send box publishes its command on PREFIX/command: answered with the whole count it
// counts as sent; unanswered it fails with "发送数据出错", as a port that takes nothing does.
TEST_F(RemoteWindow, CommandsGoToTheBrokerAndWaitForTheirAnswer) {
  if (Broker::Binary().isEmpty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const test::Subscriber commands(broker.port(), "lab/w/command");
  test::RawPublisher module(broker.port());
  ASSERT_TRUE(module.connected());
  ASSERT_TRUE(Until([&] { return commands.subscribed(); }));
  Open(QStringLiteral("mqtt://127.0.0.1:%1/lab/w").arg(broker.port()));
  ASSERT_TRUE(Until([&] { return form_->session().remoteFigures().connected; }));

  test::Find<QComboBox>(*form_, "ComboBox7")->setEditText("A5 45 EA");
  form_->btnSendDataClick();
  ASSERT_TRUE(Until([&] { return commands.On("lab/w/command").size() == 1; }));
  const QByteArray payload = commands.On("lab/w/command")[0].payload;
  const auto command = ParseCommandPayload(
      {reinterpret_cast<const uint8_t*>(payload.constData()), std::size_t(payload.size())});
  ASSERT_TRUE(command);
  EXPECT_EQ(command->bytes, (std::vector<uint8_t>{0xA5, 0x45, 0xEA}));
  module.Send("lab/w/command/ack", AckPayload(command->id, 3));
  ASSERT_TRUE(Until([&] { return form_->statusText() == "已经发送了Byte个数：3"; }))
      << form_->statusText().toStdString();

  form_->btnSendDataClick();  // nobody answers this one
  ASSERT_TRUE(Until([&] { return dialogs_.shown.contains("Message: 发送数据出错"); }, 8000))
      << dialogs_.shown.join(u'|').toStdString();
  EXPECT_EQ(commands.On("lab/w/command").size(), 2u);
  EXPECT_FALSE(form_->session().portOpen());
}

}  // namespace
}  // namespace kq
