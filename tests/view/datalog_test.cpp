#include "view/datalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "fakeclock.h"
#include "logfiles.h"
#include "protocol/frames.h"
#include "protocol/readouttexts.h"
#include "protocol/streamdecoder.h"
#include "recordingdialogs.h"

// The log button over the log file: the caption is the flag, failures are boxes in the
// window's words. The file rules themselves are tested on the writer (tests/link).
namespace kq {
namespace {

using Fields = std::array<QString, kLogFieldCount>;

using test::ErrnoText;
using test::FakeClock;
using test::OpenDescriptorFor;
using test::ReadAll;

const QByteArray& kHeaderLine = test::kTxtHeaderLine;
const QString kOff = QStringLiteral("TXT保存");
const QString kOn = QStringLiteral("停止");

// A block's end while the readouts show `fields`: the log writes its TXT row, if any.
void EndBlock(DataLog& log, const Fields& fields) {
  ReadoutTexts::Fields texts;
  for (std::size_t i = 0; i < kLogFieldCount; ++i) texts[i] = fields[i].toStdString();
  log.SetRowSource([row = ReadoutTexts(".", texts).Row()] { return row; });
  log.OnBlockEnd();
}

// A row as the log writes it, for fields of up to 12 characters.
QByteArray LogLineOf(const Fields& fields) {
  QByteArray line;
  for (std::size_t i = 0; i + 1 < kLogFieldCount; ++i) {
    const QByteArray text = fields[i].toLatin1();
    line += text + QByteArray(13 - text.size(), ' ');
  }
  return line + fields.back().toLatin1() + "\r\n";
}

class DataLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  QPushButton button_{kOff};
  test::RecordingDialogs dialogs_;
  FakeClock clock_;
  DataLog log_{&button_, dialogs_, clock_, dir_.path()};
};

TEST_F(DataLogTest, StartNamesTheFileByTheClockAndWritesTheHeader) {
  log_.BitBtn7Click();
  EXPECT_EQ(button_.text(), kOn);
  EXPECT_TRUE(log_.logging());
  const QString path = Path("2024.05.01-14.03.07.TXT");
  EXPECT_EQ(log_.fileName(), path);
  EXPECT_EQ(ReadAll(path), kHeaderLine);

  log_.BitBtn7Click();
  EXPECT_EQ(button_.text(), kOff);
  EXPECT_FALSE(log_.logging());
  EXPECT_EQ(OpenDescriptorFor(path), -1);
  EXPECT_EQ(ReadAll(path), kHeaderLine);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(DataLogTest, WithoutFolderTheFileGoesToTheCurrentDirectory) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  clock_.now = {2031, 12, 9, 8, 0, 59};
  {
    DataLog here(&button_, dialogs_, clock_);
    here.BitBtn7Click();
    here.BitBtn7Click();
  }
  QDir::setCurrent(before);
  EXPECT_EQ(ReadAll(Path("2031.12.09-08.00.59.TXT")), kHeaderLine);
}

// Each row is in the file as soon as it is written, before any close.
TEST_F(DataLogTest, RowsAreExactAndReachTheFileOneByOne) {
  const QString zero = QStringLiteral("0");
  const QString initialAngle = QStringLiteral("       0.00");
  const QString initialCount = QStringLiteral("     0");
  const QString pad12(12, u' ');
  const struct {
    const char* what;
    Fields fields;
    QByteArray line;
  } rows[] = {
      {"decoded angles, zero sensors",
       {"-5.00", "12.34", "180.00", zero, zero, zero, zero, zero, zero, zero, zero, zero},
       "-5.00" + QByteArray(8, ' ') + "12.34" + QByteArray(8, ' ') + "180.00" + QByteArray(7, ' ') +
           QByteArray("0" + QByteArray(12, ' ')).repeated(8) + "0\r\n"},
      {"initial box texts",
       {initialAngle, initialAngle, initialAngle, initialCount, initialCount, initialCount,
        initialCount, initialCount, initialCount, initialCount, initialCount, initialCount},
       QByteArray("       0.00  ").repeated(3) + QByteArray("     0       ").repeated(8) +
           "     0\r\n"},
      {"12, 13 and 20 characters, empty, long last field",
       {"123456789012", "1234567890123", "12345678901234567890", "", "-32768", "32767", "1", "-1",
        "2", "3", "4", "12345678901234"},
       "123456789012 1234567890123 12345678901234567890 " + QByteArray(13, ' ') + "-32768" +
           QByteArray(7, ' ') + "32767" + QByteArray(8, ' ') + "1" + QByteArray(12, ' ') + "-1" +
           QByteArray(11, ' ') + "2" + QByteArray(12, ' ') + "3" + QByteArray(12, ' ') + "4" +
           QByteArray(12, ' ') + "12345678901234\r\n"},
  };
  log_.BitBtn7Click();
  QByteArray expected = kHeaderLine;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EndBlock(log_, r.fields);
    expected += r.line;
    EXPECT_EQ(ReadAll(log_.fileName()), expected);
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

// One box names the folder and why, in either format; the log stays off.
TEST_F(DataLogTest, AFolderThatCannotHoldFilesGivesOneErrorAndStaysOff) {
  QFile plain(Path("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString readOnly = Path("read-only");
  ASSERT_TRUE(QDir().mkpath(readOnly));
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
  struct Row {
    QString folder;
    int error;
  };
  std::vector<Row> rows = {{Path("plain"), ENOTDIR}, {Path("missing/deeper"), ENOENT}};
  // Permissions bind everyone but root.
  if (::geteuid() != 0) rows.push_back({readOnly, EACCES});
  for (const LogFormat format : {LogFormat::kTxt, LogFormat::kCsv}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.folder.toStdString());
      test::RecordingDialogs dialogs;
      DataLog log(&button_, dialogs, clock_, r.folder);
      log.SetFormat(format);
      log.BitBtn7Click();
      EXPECT_EQ(dialogs.shown,
                QStringList{QStringLiteral("Error: 无法在文件夹 %1 中创建日志文件：%2")
                                .arg(r.folder, ErrnoText(r.error))});
      EXPECT_EQ(button_.text(), kOff);
      EXPECT_FALSE(log.logging());
      EndBlock(log, Fields{});  // the stream goes on
      StreamDecoder(log).DecodeIncoming(BuildEulerFrame(0, 0, 0), ModuleModel::kKq620);
      EXPECT_EQ(dialogs.shown.size(), 1);
    }
  }
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DataLogTest, AFullDeviceFailsTheHeaderOnceAndSwitchesOff) {
  log_.StartLog(QStringLiteral("/dev/full"));
  for (int i = 0; i < 3; ++i) EndBlock(log_, Fields{});
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: " + ErrnoText(ENOSPC)});
  EXPECT_EQ(button_.text(), kOff);
  EXPECT_FALSE(log_.logging());
  EXPECT_EQ(log_.fileName(), QString());
}

// The message box may run an event loop, or return before it is closed; blocks
// that arrive meanwhile still end blocks, and must not raise a second box.
TEST_F(DataLogTest, BlocksArrivingDuringTheErrorBoxAddNoSecondBox) {
  struct ReenteringDialogs : test::RecordingDialogs {
    void Error(const QString& text) override {
      RecordingDialogs::Error(text);
      if (log != nullptr) EndBlock(*log, Fields{QStringLiteral("during")});
    }
    DataLog* log = nullptr;
  };
  const struct {
    const char* what;
    std::function<void(DataLog&, const QString& folder)> cause;
    bool stillLogging;
  } rows[] = {
      {"full device", [](DataLog& log, const QString&) { log.StartLog("/dev/full"); }, false},
      {"log deleted",
       [](DataLog& log, const QString&) {
         log.BitBtn7Click();
         ASSERT_TRUE(QFile::remove(log.fileName()));
         EndBlock(log, Fields{QStringLiteral("after")});
       },
       true},
      {"log and folder deleted",
       [](DataLog& log, const QString& folder) {
         log.BitBtn7Click();
         ASSERT_TRUE(QDir(folder).removeRecursively());
         EndBlock(log, Fields{QStringLiteral("after")});
       },
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QString folder = Path(r.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    button_.setText(kOff);
    ReenteringDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, folder);
    dialogs.log = &log;
    r.cause(log, folder);
    EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join(u'|').toStdString();
    EXPECT_EQ(log.logging(), r.stillLogging);
    if (r.stillLogging) {
      const QByteArray text = ReadAll(log.fileName());
      EXPECT_TRUE(text.startsWith(kHeaderLine + "after ")) << text.toStdString();
      EXPECT_TRUE(text.contains("\r\nduring ")) << text.toStdString();
    }
  }
}

// Deleting the open log loses nothing that follows (logwriter_test.cpp has the rule): one
// box in the window's words says where the rows go on, and logging stays on.
TEST_F(DataLogTest, ALogDeletedWhileLoggingGoesOnInANewFile) {
  const Fields before{QStringLiteral("1.00")}, after{QStringLiteral("2.00")};
  const QByteArray afterLine = LogLineOf(after);
  log_.BitBtn7Click();
  EndBlock(log_, before);

  const struct {
    const char* what;
    int second;
    QString next;
  } rows[] = {
      {"within the same second", 7, Path("2024.05.01-14.03.07-1.TXT")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    dialogs_.shown.clear();
    const QString deleted = log_.fileName();
    ASSERT_TRUE(QFile::remove(deleted));
    clock_.now.second = r.second;
    for (int i = 0; i < 3; ++i) EndBlock(log_, after);
    EXPECT_EQ(dialogs_.shown,
              QStringList{QStringLiteral("Error: 日志文件 %1 已被删除，之后的数据记录到 %2")
                              .arg(deleted, r.next)});
    EXPECT_TRUE(log_.logging());
    EXPECT_EQ(log_.fileName(), r.next);
    EXPECT_EQ(ReadAll(r.next), kHeaderLine + afterLine.repeated(3));
    EXPECT_FALSE(QFile::exists(deleted));
    EXPECT_EQ(OpenDescriptorFor(deleted), -1);
  }
}

// The folder went with the file: nowhere to go on, so one box says both, and off.
TEST_F(DataLogTest, ALogDeletedWithItsFolderSwitchesOffWithOneMessage) {
  const QString folder = Path("gone");
  ASSERT_TRUE(QDir().mkpath(folder));
  DataLog log(&button_, dialogs_, clock_, folder);
  log.BitBtn7Click();
  const QString deleted = log.fileName();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  for (int i = 0; i < 3; ++i) EndBlock(log, Fields{});
  EXPECT_EQ(dialogs_.shown,
            QStringList{QStringLiteral("Error: 日志文件 %1 已被删除，无法新建日志文件：%2")
                            .arg(deleted, ErrnoText(ENOENT))});
  EXPECT_EQ(button_.text(), kOff);
  EXPECT_FALSE(log.logging());
  EXPECT_EQ(OpenDescriptorFor(deleted), -1);
}

// A log still open at program end is closed, by Close() or by the destructor.
TEST_F(DataLogTest, ProgramEndClosesAnOpenLog) {
  const Fields row{"7.00"};
  for (const bool explicitClose : {true, false}) {
    SCOPED_TRACE(explicitClose ? "Close()" : "destructor");
    clock_.now.second = explicitClose ? 1 : 2;
    auto log = std::make_unique<DataLog>(&button_, dialogs_, clock_, dir_.path());
    log->BitBtn7Click();
    const QString path = log->fileName();
    EndBlock(*log, row);
    if (explicitClose) {
      log->Close();
      EXPECT_EQ(button_.text(), kOff);
      EXPECT_FALSE(log->logging());
    }
    log.reset();
    EXPECT_EQ(OpenDescriptorFor(path), -1);
    EXPECT_TRUE(ReadAll(path).startsWith(kHeaderLine + "7.00 "));
    button_.setText(kOff);
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

// The CSV log through the button: the model and drop sources the window hands over reach
// the rows, a block's rows go in at its end, and with the caption off nothing is written.
TEST_F(DataLogTest, CsvRowsTakeTheWindowsSources) {
  StreamDecoder decoder(log_);
  log_.SetFormat(LogFormat::kCsv);
  log_.SetModelSource([] { return QStringLiteral("KQ630"); });
  log_.SetDroppedSource([&decoder] { return decoder.counters.sumFailures; });
  log_.BitBtn7Click();
  ASSERT_EQ(log_.fileName(), Path("2024.05.01-14.03.07.CSV"));
  std::vector<uint8_t> block = BuildEulerFrame(-500, 1234, 18000);
  block.back() ^= 0xFF;  // a wrong sum, counted
  const std::vector<uint8_t> good = BuildEulerFrame(1, 2, 3);
  block.insert(block.end(), good.begin(), good.end());
  decoder.DecodeIncoming(block, ModuleModel::kKq630);
  const QByteArray row =
      "2024-05-01T14:03:07.000Z,0.000,0.01,0.02,0.03,,,,,"
      ",,,,,,,,,KQ630,1,,,,,,,,,\r\n";
  EXPECT_EQ(ReadAll(log_.fileName()), test::kCsvHeaderLine + row);

  button_.setText(kOff);  // the caption says off: the rows of the block are dropped
  decoder.DecodeIncoming(good, ModuleModel::kKq630);
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.CSV")), test::kCsvHeaderLine + row);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

}  // namespace
}  // namespace kq
