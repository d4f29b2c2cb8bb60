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
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }
  LineSettingsText Settings(QString baud = "115200", QString bits = "8", int parity = 0,
                            int stop = 0) const {
    return {pty_.slavePath(), baud, bits, parity, stop};
  }
  PtyPair pty_;
  RecordingReporter reporter_;
  SerialSession session_{reporter_};
};

TEST_F(SerialSessionTest, OpenShowsItsStepsAndCloseReleases) {
  ASSERT_TRUE(session_.Open(Settings()));
  EXPECT_TRUE(session_.portOpen());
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
  EXPECT_FALSE(session_.Close());
  EXPECT_EQ(reporter_.statuses, QStringList{"未打开串口"});
  EXPECT_TRUE(reporter_.boxes.shown.isEmpty());
}

// What the device sees for each baud rate and stop-bit choice. A pty keeps
// baud rate and stop bits; word length and parity it forces to 8N (below).
TEST_F(SerialSessionTest, LineSettingsReachTheDevice) {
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
    const termios t = pty_.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), r.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.twoStop);
    session_.Close();
  }
}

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
    reporter_ = {};
    EXPECT_FALSE(session_.Open(Settings(r.baud, r.bits, r.parity, r.stop)));
    EXPECT_FALSE(session_.portOpen());
    EXPECT_EQ(reporter_.statuses.last(), "设置串口失败");
    EXPECT_EQ(reporter_.boxes.shown, r.boxes);
    ASSERT_TRUE(session_.Open(Settings()));
    session_.Close();
  }
}

TEST_F(SerialSessionTest, BusyOrMissingDeviceFailsToOpen) {
  RecordingReporter other;
  SerialSession holder(other);
  ASSERT_TRUE(holder.Open(Settings()));
  for (const QString& port : {pty_.slavePath(), QString("/dev/kq-no-such-port"), QString()}) {
    reporter_ = {};
    LineSettingsText s = Settings();
    s.port = port;
    EXPECT_FALSE(session_.Open(s)) << port.toStdString();
    EXPECT_EQ(reporter_.boxes.shown, QStringList{"Notice: 串口打开失败!"});
    EXPECT_EQ(reporter_.statuses, (QStringList{"连接中...", "串口打开失败"}));
  }
  holder.Close();
  EXPECT_TRUE(session_.Open(Settings()));
}

TEST_F(SerialSessionTest, AbandonKeepsTheStatusAndAllowsReopen) {
  ASSERT_TRUE(session_.Open(Settings()));
  const QString before = reporter_.statuses.last();
  session_.Abandon();
  EXPECT_FALSE(session_.portOpen());
  EXPECT_EQ(reporter_.statuses.last(), before);
  EXPECT_TRUE(session_.Open(Settings()));
}

}  // namespace
}  // namespace kq
