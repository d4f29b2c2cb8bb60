/*
 * Drives SerialSession over a pseudo-terminal in place of a serial device and records the status
 * lines and message boxes it produces. The tests open and close the session, read the line
 * settings back from the terminal and compare the texts in order. A rule that returns throughout
 * is that a failed or ended session holds no port, which is shown by opening the same device
 * again. Two tests need no device: they check the tables behind the list entries and the wording
 * of open failures.
 */
#include "link/serialsession.h"

#include <gtest/gtest.h>

#include "ptypair.h"
#include "recordingdialogs.h"

namespace kq {
namespace {

using test::PtyPair;
using test::RecordingReporter;

class SerialSessionTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test works on a terminal that was
  // not made.
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }
  // The defaults are a combination the pseudo-terminal accepts, 8 data bits without parity, so a
  // test names only what it changes.
  LineSettingsText Settings(QString baud = "115200", QString bits = "8", int parity = 0,
                            int stop = 0) const {
    return {pty_.slavePath(), baud, bits, parity, stop};
  }
  PtyPair pty_;
  // Has to be declared before session_, which is built with it and keeps reporting to it. Members
  // are destroyed in reverse order, so the session goes first.
  RecordingReporter reporter_;
  SerialSession session_{reporter_};
};

TEST_F(SerialSessionTest, OpenShowsItsStepsAndCloseReleases) {
  ASSERT_TRUE(session_.Open(Settings()));
  EXPECT_TRUE(session_.portOpen());
  // The complete list is compared, so an extra, missing or reordered status fails the test.
  const QStringList opened{"连接中...", "已同端口 " + pty_.slavePath() + " 连接！",
                           "正在接收数据..."};
  EXPECT_EQ(reporter_.statuses, opened);
  EXPECT_TRUE(reporter_.boxes.shown.isEmpty());

  EXPECT_TRUE(session_.Close());
  EXPECT_FALSE(session_.portOpen());
  EXPECT_EQ(reporter_.statuses.last(), "串口已经关闭");
  // Released: it opens again.
  EXPECT_TRUE(session_.Open(Settings()));
}

TEST_F(SerialSessionTest, CloseWithoutPortOnlySaysSo) {
  // Closing without an open port returns false and is only a status line, not a message box.
  EXPECT_FALSE(session_.Close());
  EXPECT_EQ(reporter_.statuses, QStringList{"未打开串口"});
  EXPECT_TRUE(reporter_.boxes.shown.isEmpty());
}

// What the device sees for each baud rate and stop-bit choice. A pty keeps
// baud rate and stop bits; word length and parity it forces to 8N (below).
TEST_F(SerialSessionTest, LineSettingsReachTheDevice) {
  // The bits are text as a user might type it: "0x8" and " 8" must both come out as 8 data bits.
  const struct {
    const char* baud;
    const char* bits;
    int stop;
    speed_t speed;
    bool twoStop;
  } rows[] = {
      {"115200", "8", 0, B115200, false}, {"9600", "8", 1, B9600, true},
      {"2400", "8", 0, B2400, false},     {"4800", "8", 1, B4800, true},
      {"19200", "8", 0, B19200, false},   {"38400", "0x8", 1, B38400, true},
      {"57600", " 8", 0, B57600, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.baud);
    ASSERT_TRUE(session_.Open(Settings(r.baud, r.bits, 0, r.stop)));
    // Read from the terminal itself while the port is open, so it shows what reached the driver
    // and not what the session remembers.
    const termios t = pty_.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), r.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.twoStop);
    session_.Close();
  }
}

// The numbers are positions in a list, with -1 for no selection. Stop bits do not follow their
// size: entry 1 is two stop bits and entry 2 is one and a half.
TEST(LineSettingsTables, EntriesMapToDriverValues) {
  EXPECT_EQ(ParityForEntry(0), QSerialPort::NoParity);
  EXPECT_EQ(ParityForEntry(1), QSerialPort::EvenParity);
  EXPECT_EQ(ParityForEntry(2), QSerialPort::OddParity);
  EXPECT_EQ(ParityForEntry(3), QSerialPort::MarkParity);  // the empty entry
  EXPECT_EQ(ParityForEntry(-1), std::nullopt);
  EXPECT_EQ(ParityForEntry(4), std::nullopt);
  EXPECT_EQ(StopBitsForEntry(0), QSerialPort::OneStop);
  EXPECT_EQ(StopBitsForEntry(1), QSerialPort::TwoStop);
  EXPECT_EQ(StopBitsForEntry(2), QSerialPort::OneAndHalfStop);
  EXPECT_EQ(StopBitsForEntry(-1), std::nullopt);
}

// Refused settings hold nothing: the next good open succeeds.
TEST_F(SerialSessionTest, RefusedSettingsHoldNoPort) {
  // Only text that is not a number brings up a box. Numbers that are read but not usable, such as
  // a baud rate of 0, end with the status line alone.
  const struct {
    const char* baud;
    const char* bits;
    int parity, stop;
    QStringList boxes;
  } rows[] = {
      {"115200", "4", 0, 0, {}},  // no UART word is 4 bits
      {"115200", "9", 0, 0, {}},
      {"115200", "7", 0, 0, {}},   // refused by the pty itself
      {"115200", "8", 1, 0, {}},   // likewise parity
      {"115200", "8", -1, 0, {}},  // no parity entry selected
      {"115200", "8", 0, -1, {}},
      {"115200", "8", 0, 2, {}},  // 1.5 stop bits: not on this platform's ttys
      {"0", "8", 0, 0, {}},
      {"", "8", 0, 0, {"Error: '' is not a valid integer value"}},
      {"115200", "eight", 0, 0, {"Error: 'eight' is not a valid integer value"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.baud) + "/" + r.bits + " " + std::to_string(r.parity) + " " +
                 std::to_string(r.stop));
    // Assigning to the same object clears the records while the session goes on reporting to it.
    reporter_ = {};
    EXPECT_FALSE(session_.Open(Settings(r.baud, r.bits, r.parity, r.stop)));
    EXPECT_FALSE(session_.portOpen());
    EXPECT_EQ(reporter_.statuses.last(), "设置串口失败");
    EXPECT_EQ(reporter_.boxes.shown, r.boxes);
    // Would fail if the refused attempt had left the device open.
    ASSERT_TRUE(session_.Open(Settings()));
    session_.Close();
  }
}

TEST_F(SerialSessionTest, BusyOrMissingDeviceFailsToOpenAndSaysWhy) {
  RecordingReporter other;
  SerialSession holder(other);
  // Keeps the terminal in use, so the first case meets a busy device. It must stay open until the
  // loop is done.
  ASSERT_TRUE(holder.Open(Settings()));
  const struct {
    QString port;
    QString reason;  // the second line of the box begins with it
  } cases[] = {
      {pty_.slavePath(), pty_.slavePath() + ": "},
      {"/dev/kq-no-such-port", "/dev/kq-no-such-port: "},
      {"", "没有填写端口号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port.toStdString());
    reporter_ = {};
    LineSettingsText s = Settings();
    s.port = c.port;
    EXPECT_FALSE(session_.Open(s));
    ASSERT_EQ(reporter_.boxes.shown.size(), 1);
    const QStringList lines = reporter_.boxes.shown[0].split(u'\n');
    EXPECT_EQ(lines[0], "Notice: 串口打开失败!");
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(c.reason)) << lines[1].toStdString();
    // For an empty port name the expected reason is already the whole message, so nothing more
    // needs to follow it.
    if (!c.port.isEmpty()) {
      EXPECT_GT(lines[1].size(), c.reason.size()) << "the system's own words follow";
    }
    EXPECT_EQ(reporter_.statuses, (QStringList{"连接中...", "串口打开失败"}));
  }
  holder.Close();
  // The same device opens once the holder has let go, so the earlier failure came from its being
  // busy.
  EXPECT_TRUE(session_.Open(Settings()));
}

TEST(OpenFailureReasonTest, NamesTheDeviceGroupWhenTheRightIsMissing) {
  using E = QSerialPort::SerialPortError;
  // Nothing is opened here: the reason is put together from the arguments alone. All rows pass the
  // same system text, which must come first whatever the error is. If access is denied, the text
  // names the group, or dialout if none is known, and must not claim that the port is in use. If
  // access is allowed, it is the other way round.
  const struct {
    E error;
    DeviceAccess access;
    QString group;
    QString mustContain, mustNotContain;
  } cases[] = {
      {E::PermissionError, DeviceAccess::kDenied, "uucp", "组 uucp", "占用"},
      {E::PermissionError, DeviceAccess::kDenied, "", "dialout", "占用"},
      {E::PermissionError, DeviceAccess::kAllowed, "dialout", "占用", "组"},
      {E::DeviceNotFoundError, DeviceAccess::kMissing, "", "No such file", "组"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mustContain.toStdString());
    const QString why =
        OpenFailureReason(c.error, "No such file or directory", "/dev/ttyUSB0", c.access, c.group);
    EXPECT_TRUE(why.startsWith("/dev/ttyUSB0: No such file or directory")) << why.toStdString();
    EXPECT_TRUE(why.contains(c.mustContain)) << why.toStdString();
    EXPECT_FALSE(why.contains(c.mustNotContain)) << why.toStdString();
  }
}

TEST_F(SerialSessionTest, AbandonSaysTheSessionEndedAndAllowsReopen) {
  ASSERT_TRUE(session_.Open(Settings()));
  int ended = 0;
  QObject::connect(&session_, &SerialSession::ended, [&] { ++ended; });
  session_.Abandon();
  EXPECT_FALSE(session_.portOpen());
  EXPECT_EQ(reporter_.statuses.last(), "串口已经关闭");
  EXPECT_EQ(ended, 1);
  // No port is open any more, so a second call must not send the signal again.
  session_.Abandon();
  EXPECT_EQ(ended, 1) << "told once";
  EXPECT_TRUE(session_.Open(Settings()));
}

}  // namespace
}  // namespace kq
