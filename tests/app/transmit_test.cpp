/*
 * Sends text from the window's command box through its transmitter to a pseudo-terminal, and
 * checks the result at both ends: the bytes read from the master side, and the status line, sent
 * count and dialogs on the form. A short command is over when the click handler returns. One
 * larger than the pty can queue stays pending, and then ends by being read, missing its deadline,
 * being closed or losing its device. The remaining tests cover the deadline arithmetic and the
 * timer that repeats the send. Tests that wait on a pending write run the event loop, since
 * completion and failure arrive there.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <limits>

#include "app/commandtext.h"
#include "formfixture.h"
#include "link/transmitter.h"
#include "panel/modelpanel.h"

namespace kq {
namespace {

constexpr char kBusy[] = "端口忙，正在等待...";
// The number is that of the last send alone; the running total is in Edit14.
QString SentStatus(qsizetype n) { return "已经发送了Byte个数：" + QString::number(n); }

// Window tests with helpers to send a line, to build a write too large to finish unread, and to
// empty the pty between two sessions of one test.
class Transmit : public test::FormFixture {
 protected:
  // Sets the text in one step, without key events, and calls the click handler directly. On return
  // the write may still be pending, so callers that send much check tx().busy().
  void SendLine(const QString& text) {
    test::Find<QComboBox>(*form_, "ComboBox7")->setEditText(text);
    form_->btnSendDataClick();
  }
  Transmitter& tx() { return form_->transmitter(); }
  // A fast line, so a short slack makes a short deadline for `kBig` bytes.
  void OpenFast() {
    // The rate has to be in the box before Open(), which starts the session with it.
    test::Find<QComboBox>(*form_, "ComboBox2")->setEditText("4000000");
    Open();
  }
  // More than a pty queue holds (some 20 KB): the write stays pending while nobody reads.
  static constexpr int kBig = 200000;
  static QString BigText() { return QString("5A ").repeated(kBig); }
  // 200000 bytes at 4000000 baud take 200000 * 11000 / 4000000 = 550 ms, and the slack of 100
  // makes 650 ms. The tests that rely on this set the same slack on the transmitter before
  // sending.
  static int FastDeadlineMs() { return Transmitter::WriteTimeoutMs(kBig, 4000000, 100); }
  // Whatever an earlier session left in the pty.
  void DrainMaster() {
    // Reads until 100 ms pass with nothing new. Without this, leftover 5A bytes would come ahead
    // of the next command and spoil its comparison.
    while (!pty_.Read(1 << 20, std::chrono::milliseconds(100)).isEmpty()) {
    }
  }
};

TEST_F(Transmit, CommandLineSendsItsBytesWithStatusInOrder) {
  Open();
  // Lower case, dashes and a trailing blank are accepted: this gives the same three bytes as "A5
  // 45 EA".
  SendLine("a5-45-ea ");
  // A short command is complete when the handler returns.
  EXPECT_FALSE(tx().busy());
  EXPECT_EQ(statuses_, (QStringList{"正在发送数据", SentStatus(3)}));
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
  SendLine("A5 45 EA");
  // The total adds up over sends, 3 + 3 = 6, while the status still says 3.
  EXPECT_EQ(Text("Edit14"), "6");
  EXPECT_EQ(form_->statusText(), SentStatus(3));
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Transmit, RefusalsAndEmptyTexts) {
  SendLine("A5 45 EA");
  EXPECT_EQ(form_->statusText(), "未打开串口");
  Open();
  SendLine("");
  EXPECT_EQ(form_->statusText(), "缓冲区为空");
  // Blanks are not an empty text: they parse to no bytes, so this counts as a send of 0 and leaves
  // both the total and the line untouched.
  SendLine("   ");
  EXPECT_EQ(form_->statusText(), SentStatus(0));
  EXPECT_EQ(Text("Edit14"), "0");
  EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(100)), QByteArray());
}

TEST_F(Transmit, LongTextsGoOutWholeAndInOrder) {
  Open();
  QString text;
  QByteArray expected;
  for (int i = 0; i < 6000; ++i) {
    // The values count up and wrap at 256, so a lost or swapped piece shows as a break in the
    // sequence.
    text += QString::asprintf("%02X ", i & 0xFF);
    expected += char(i & 0xFF);
  }
  SendLine(text);
  EXPECT_EQ(pty_.Read(int(expected.size())), expected);
  EXPECT_TRUE(Until([&] { return !tx().busy(); }));
  EXPECT_EQ(Text("Edit14"), "6000");
}

TEST_F(Transmit, PastedMegabyteGoesOutWhole) {
  Open();
  // 1048576 / 9 + 1 = 116509 groups of nine characters, just over 1 MiB of text even after the
  // last blank is trimmed; they stand for 349527 bytes.
  const int repeats = (1 << 20) / 9 + 1;
  const QString text = QString("A5 45 EA ").repeated(repeats).trimmed();
  const QByteArray expected = QByteArray("\xA5\x45\xEA", 3).repeated(repeats);
  QGuiApplication::clipboard()->setText(text);
  QLineEdit* line = test::Find<QComboBox>(*form_, "ComboBox7")->lineEdit();
  line->clear();
  line->paste();
  // A QLineEdit by default cuts its text at 32767 characters, far below this one, so the whole
  // text has to be asked of the form and not of the line.
  ASSERT_EQ(form_->commandText(), text);  // nothing cut by the box

  form_->btnSendDataClick();
  const QByteArray got = pty_.Read(int(expected.size()), std::chrono::seconds(60));
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);  // every byte, in order
  EXPECT_EQ(uint8_t(got.back()), 0xEA);
  EXPECT_TRUE(Until([&] { return !tx().busy(); }));
  EXPECT_EQ(form_->statusText(), SentStatus(expected.size()));
  EXPECT_EQ(Text("Edit14"), QString::number(expected.size()));
  EXPECT_EQ(Received(0), QByteArray());
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

// What the box lays out on a paint or a keystroke is bounded whatever it holds: a text longer
// than it shows is kept whole beside it, however it came in, and sent whole; Backspace, a
// preset or a new text lets go of it.
TEST_F(Transmit, TheCommandBoxShowsABoundedTextWhateverItHolds) {
  Open();
  auto* box = test::Find<QComboBox>(*form_, "ComboBox7");
  QLineEdit* line = box->lineEdit();
  const QString big = QString("A5 45 EA ").repeated(116509).trimmed();  // 349,527 bytes
  const QByteArray bytes = QByteArray("\xA5\x45\xEA", 3).repeated(116509);
  const struct {
    const char* how;
    std::function<void()> put;
  } ways[] = {
      {"set", [&] { box->setEditText(big); }},
      {"pasted with the keys",
       [&] {
         QGuiApplication::clipboard()->setText(big);
         line->clear();
         QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
       }},
      {"pasted into a short text",
       [&] {
         // The first group's "A5 " is already in the line and the clipboard holds the rest, so a
         // paste at the end must join the two into exactly `big`.
         QGuiApplication::clipboard()->setText(big.mid(3));
         line->setText("A5 ");
         line->end(false);
         QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
       }},
  };
  // The ways run in turn on one box, so the later ones also show that a long text already held is
  // replaced and not added to.
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    w.put();
    EXPECT_EQ(form_->commandText(), big);
    EXPECT_LE(line->text().size(), CommandText::kShownChars);
    EXPECT_TRUE(line->text().startsWith("A5 45 EA"));
    // The line shows only part of the text, so it must not be edited while the whole is kept
    // elsewhere.
    EXPECT_TRUE(line->isReadOnly());
    // The model's presets refilled keep it.
    ApplyModelProfile(form_->ui().panel);
    EXPECT_EQ(form_->commandText(), big);
    form_->btnSendDataClick();
    EXPECT_EQ(pty_.Read(int(bytes.size()), std::chrono::seconds(30)), bytes);
    EXPECT_TRUE(Until([&] { return !tx().busy(); }));
    EXPECT_EQ(form_->statusText(), SentStatus(bytes.size()));
  }
  // One Backspace drops the whole long text, not its last character, and makes the line editable
  // again.
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(form_->commandText(), "");
  EXPECT_FALSE(line->isReadOnly());
  box->setEditText(big);
  box->setCurrentIndex(0);  // a preset picked
  EXPECT_EQ(form_->commandText(), box->itemText(0));
  EXPECT_FALSE(line->isReadOnly());
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Transmit, PendingWriteLeavesTheWindowRunningAndRefusesASecondSend) {
  Open();
  int ticks = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
  other.start(5);

  // 200000 bytes against a queue of some 20 KB: the handler returns with most of them still
  // waiting.
  SendLine(BigText());
  ASSERT_TRUE(tx().busy());
  EXPECT_EQ(statuses_, (QStringList{"正在发送数据", kBusy}));
  EXPECT_TRUE(Until([&] { return ticks >= 5; }));  // the event loop runs while bytes wait
  EXPECT_TRUE(tx().busy());

  SendLine("A5 45 EA");  // not queued, not started
  EXPECT_EQ(form_->statusText(), kBusy);
  EXPECT_EQ(Text("Edit14").trimmed(), "0");

  // Reading makes room, which lets the pending write go on to its end.
  EXPECT_EQ(Received(kBig), QByteArray(kBig, '\x5A'));  // and not the refused command
  EXPECT_TRUE(Until([&] { return !tx().busy(); }));
  EXPECT_EQ(form_->statusText(), SentStatus(kBig));
  EXPECT_EQ(statuses_.last(), SentStatus(kBig));
  EXPECT_EQ(Text("Edit14"), QString::number(kBig));
  EXPECT_TRUE(dialogs_.shown.isEmpty());

  SendLine("A5 45 EA");  // ready again
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
  EXPECT_EQ(Text("Edit14"), QString::number(kBig + 3));
}

TEST_F(Transmit, FullDriverQueueWaitsForRoomRatherThanFailing) {
  // Sends that each fit until the queue is exactly full; the next finds no room.
  Open();
  const QString chunk = QString("00 ").repeated(512);
  int sent = 0;
  // Nobody reads, so the queue fills by 512 bytes a send until one has to wait. The limit of 1000
  // only keeps the loop finite should that never happen.
  while (!tx().busy() && sent < 1000) {
    SendLine(chunk);
    ++sent;
  }
  ASSERT_TRUE(tx().busy());
  EXPECT_TRUE(form_->session().portOpen());
  // `sent` includes the send that had to wait, so its 512 bytes must arrive too.
  EXPECT_EQ(Received(sent * 512), QByteArray(sent * 512, '\0'));
  EXPECT_TRUE(Until([&] { return !tx().busy(); }));
  EXPECT_EQ(Text("Edit14"), QString::number(sent * 512));
  EXPECT_EQ(form_->statusText(), SentStatus(512));
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Transmit, WriteThatMissesItsDeadlineEndsTheSessionOnce) {
  OpenFast();
  tx().SetWriteSlackMs(100);
  SendLine(BigText());  // nobody reads the other end
  ASSERT_TRUE(tx().busy());
  EXPECT_TRUE(Until([&] { return !form_->session().portOpen(); }, 10000));
  // Time for a second box to turn up, if the failure were reported twice.
  Settle(300);
  EXPECT_EQ(dialogs_.shown, QStringList{"Message: 发送数据出错"});
  EXPECT_FALSE(tx().busy());
  // A failed write adds nothing to the total, even though the pty had already taken some of its
  // bytes.
  EXPECT_EQ(Text("Edit14").trimmed(), "0");  // counts unchanged
  EXPECT_TRUE(test::Find<QPushButton>(*form_, "btnOpenCom")->isEnabled());

  DrainMaster();
  Open();
  SendLine("A5 45 EA");
  EXPECT_EQ(form_->statusText(), SentStatus(3));
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
}

TEST_F(Transmit, ClosingDuringAPendingWriteDropsItQuietly) {
  OpenFast();
  tx().SetWriteSlackMs(100);
  SendLine(BigText());
  ASSERT_TRUE(tx().busy());
  form_->btnCloseComClick();
  EXPECT_FALSE(tx().busy());
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
  // 650 ms of deadline plus 300: a timer left running by the dropped write would have fired by
  // now.
  Settle(FastDeadlineMs() + 300);  // past the deadline: no box
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  EXPECT_EQ(form_->statusText(), "串口已经关闭");

  DrainMaster();
  Open();
  SendLine("A5 45 EA");
  EXPECT_FALSE(tx().busy());
  EXPECT_EQ(form_->statusText(), SentStatus(3));
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
}

TEST_F(Transmit, VanishedDeviceDuringAPendingWriteIsTheSessionsToReport) {
  Open();
  SendLine(BigText());
  ASSERT_TRUE(tx().busy());
  pty_.CloseMaster();
  EXPECT_TRUE(Until([&] { return !form_->session().portOpen(); }));
  EXPECT_FALSE(tx().busy());
  Settle(100);
  // The read side notices the loss and shows the only box; the dropped write must not add "发送数据出错"
  // to it.
  EXPECT_EQ(dialogs_.shown, QStringList{"Notice: ReadFile Error!"});
}

// The time is bytes * 11000 / baud in ms, rounded up, plus a slack of 2000 unless one is given.
// 9600 bytes at 9600 baud give 11000 + 2000.
TEST(WriteTimeout, CoversTheLineTimePlusSlack) {
  EXPECT_EQ(Transmitter::WriteTimeoutMs(0, 115200), 2000);
  EXPECT_EQ(Transmitter::WriteTimeoutMs(9600, 9600), 2000 + 11000);
  // The division on the right truncates 23471.25 to 23471, so the result is greater only if the
  // line time is rounded up.
  EXPECT_GT(Transmitter::WriteTimeoutMs(5121, 2400), 2000 + 5121 * 11 * 1000 / 2400);
  EXPECT_EQ(Transmitter::WriteTimeoutMs(960, 9600, 50), 50 + 1100);
  // A long text at a low rate may take its hours; only the timer's range bounds it.
  EXPECT_EQ(Transmitter::WriteTimeoutMs(1 << 20, 300),
            2000 + (qint64(1 << 20) * 11000 + 299) / 300);
  // The line time here is far beyond an int, so the result must stop at the largest one and not
  // wrap round.
  EXPECT_EQ(Transmitter::WriteTimeoutMs(qsizetype(1) << 40, 50), std::numeric_limits<int>::max());
}

TEST_F(Transmit, AutomaticSendingFollowsTheBoxAndThePeriod) {
  auto* automatic = test::Find<QCheckBox>(*form_, "CheckBox14");
  test::Find<QPlainTextEdit>(*form_, "Memo3")->setPlainText("20");
  // The period is taken from Memo3 when the box is checked, so the text has to be set first.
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
  // Emptied first, so that a byte read after the next wait could only come from a tick after the
  // box was unchecked.
  pty_.Read(1000, std::chrono::milliseconds(50));  // what was in flight
  Settle(70);
  EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(50)), QByteArray());
}

TEST_F(Transmit, BadPeriodIsReportedAndTheTimerUntouched) {
  test::Find<QPlainTextEdit>(*form_, "Memo3")->setPlainText("fast");
  test::Find<QCheckBox>(*form_, "CheckBox14")->setChecked(true);
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: 'fast' is not a valid integer value"});
  EXPECT_FALSE(form_->Timer2.isActive());
  test::Find<QPlainTextEdit>(*form_, "Memo3")->setPlainText("0");
  test::Find<QCheckBox>(*form_, "CheckBox14")->setChecked(false);
  EXPECT_FALSE(form_->Timer2.isActive());  // a period of 0 never fires
}

}  // namespace
}  // namespace kq
