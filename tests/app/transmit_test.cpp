#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "formfixture.h"
#include "link/transmitter.h"

namespace kq {
namespace {

class Transmit : public test::FormFixture {
 protected:
  void SendLine(const QString& text) {
    form_->Control<QComboBox>("ComboBox7")->setEditText(text);
    form_->btnSendDataClick();
  }
};

TEST_F(Transmit, CommandLineSendsItsBytesWithStatusInOrder) {
  Open();
  SendLine("a5-45-ea ");
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
  EXPECT_EQ(statuses_.first(), "正在发送数据");
  EXPECT_EQ(statuses_.last(), "已经发送了Byte个数：3");
  SendLine("A5 45 EA");
  EXPECT_EQ(Text("Edit14"), "6");
  EXPECT_EQ(form_->statusText(), "已经发送了Byte个数：3");
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Transmit, RefusalsAndEmptyTexts) {
  SendLine("A5 45 EA");
  EXPECT_EQ(form_->statusText(), "未打开串口");
  Open();
  SendLine("");
  EXPECT_EQ(form_->statusText(), "缓冲区为空");
  SendLine("   ");
  EXPECT_EQ(form_->statusText(), "已经发送了Byte个数：0");
  EXPECT_EQ(Text("Edit14"), "0");
  EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(100)), QByteArray());
}

TEST_F(Transmit, LongTextsGoOutWholeAndInOrder) {
  Open();
  QString text;
  QByteArray expected;
  for (int i = 0; i < 6000; ++i) {
    text += QString::asprintf("%02X ", i & 0xFF);
    expected += char(i & 0xFF);
  }
  SendLine(text);
  EXPECT_EQ(pty_.Read(int(expected.size())), expected);
  EXPECT_EQ(Text("Edit14"), "6000");
}

TEST_F(Transmit, WriteThatNeverFinishesEndsTheSession) {
  // Nobody reads the other end: the pty fills and the write cannot complete.
  form_->Control<QComboBox>("ComboBox2")->setEditText("4000000");
  Open();
  const QString chunk = QString("00 ").repeated(200000);
  for (int i = 0; i < 5 && form_->session().portOpen(); ++i) SendLine(chunk);
  EXPECT_FALSE(form_->session().portOpen());
  EXPECT_EQ(dialogs_.shown, QStringList{"Message: 发送数据出错"});
  EXPECT_TRUE(form_->Control<QPushButton>("btnOpenCom")->isEnabled());
}

TEST(WriteTimeout, CoversTheLineTimePlusSlack) {
  EXPECT_EQ(Transmitter::WriteTimeoutMs(0, 115200), 2000);
  EXPECT_EQ(Transmitter::WriteTimeoutMs(9600, 9600), 2000 + 11000);
  EXPECT_GT(Transmitter::WriteTimeoutMs(5121, 2400), 2000 + 5121 * 11 * 1000 / 2400);
}

TEST_F(Transmit, AutomaticSendingFollowsTheBoxAndThePeriod) {
  auto* automatic = form_->Control<QCheckBox>("CheckBox14");
  form_->Control<QPlainTextEdit>("Memo3")->setPlainText("20");
  automatic->setChecked(true);
  EXPECT_TRUE(form_->Timer2.isActive());
  EXPECT_EQ(form_->Timer2.interval(), 20);
  Settle(70);
  EXPECT_EQ(form_->statusText(), "未打开串口");  // ticks while closed send nothing

  Open();
  Settle(70);
  EXPECT_GE(pty_.Read(6, std::chrono::milliseconds(500)).size(), 6);
  automatic->setChecked(false);
  Settle(70);
  EXPECT_FALSE(form_->Timer2.isActive());
  pty_.Read(1000, std::chrono::milliseconds(50));  // what was in flight
  Settle(70);
  EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(50)), QByteArray());
}

TEST_F(Transmit, BadPeriodIsReportedAndTheTimerUntouched) {
  form_->Control<QPlainTextEdit>("Memo3")->setPlainText("fast");
  form_->Control<QCheckBox>("CheckBox14")->setChecked(true);
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: 'fast' is not a valid integer value"});
  EXPECT_FALSE(form_->Timer2.isActive());
  form_->Control<QPlainTextEdit>("Memo3")->setPlainText("0");
  form_->Control<QCheckBox>("CheckBox14")->setChecked(false);
  EXPECT_FALSE(form_->Timer2.isActive());  // a period of 0 never fires
}

}  // namespace
}  // namespace kq
