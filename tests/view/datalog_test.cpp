#include "view/datalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "fakeclock.h"
#include "recordingdialogs.h"

namespace kq {
namespace {

using Fields = std::array<QString, kLogFieldCount>;

using test::FakeClock;

const QByteArray kHeaderLine =
    "RoLL   Pitch    Yaw      ACC_X   ACC_Y   ACC_Z   GYR_X   GYR_Y   GYR_Z   MAG_X   MAG_Y   "
    "MAG_Z\r\n";
const QString kOff = QStringLiteral("TXT保存");
const QString kOn = QStringLiteral("停止");

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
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

// The descriptor this process holds on `path`, also once deleted, or -1.
int OpenDescriptorFor(const QString& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::weakly_canonical(path.toStdString());
  const fs::path deleted = target.string() + " (deleted)";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path link = fs::read_symlink(entry.path(), ec);
    if (link == target || link == deleted) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// While alive, this process may write files only up to `bytes`, as if the disk
// filled up there: a write across the limit stores its first part, the next fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qint64 bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a plain EFBIG instead of the default kill
    rlimit lower = saved_;
    lower.rlim_cur = std::min(static_cast<rlim_t>(bytes), saved_.rlim_max);
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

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
    log_.WriteLogRow(r.fields);
    expected += r.line;
    EXPECT_EQ(ReadAll(log_.fileName()), expected);
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

// Starting twice within a second, or onto a name already present, never replaces a file.
TEST_F(DataLogTest, ATakenNameGetsANumber) {
  QFile earlier(Path("2024.05.01-14.03.07.TXT"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier log\r\n");
  earlier.close();

  const QString names[] = {"2024.05.01-14.03.07-1.TXT", "2024.05.01-14.03.07-2.TXT",
                           "2024.05.01-14.03.07-3.TXT"};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    log_.BitBtn7Click();
    EXPECT_EQ(log_.fileName(), Path(name));
    log_.WriteLogRow(Fields{name});
    log_.BitBtn7Click();
    EXPECT_TRUE(ReadAll(Path(name)).startsWith(kHeaderLine + name.toLatin1()));
  }
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.TXT")), "earlier log\r\n");
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(DataLogTest, AFolderThatCannotHoldFilesGivesOneErrorAndStaysOff) {
  QFile plain(Path("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const struct {
    QString folder;
    int error;
  } rows[] = {{Path("plain"), ENOTDIR}, {Path("missing/deeper"), ENOENT}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder.toStdString());
    test::RecordingDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, r.folder);
    log.BitBtn7Click();
    EXPECT_EQ(dialogs.shown, QStringList{"Error: " + ErrnoText(r.error)});
    EXPECT_EQ(button_.text(), kOff);
    EXPECT_FALSE(log.logging());
    log.WriteLogRow(Fields{});  // the stream goes on
    EXPECT_EQ(dialogs.shown.size(), 1);
  }
}

TEST_F(DataLogTest, AFullDeviceFailsTheHeaderOnceAndSwitchesOff) {
  log_.StartLog(QStringLiteral("/dev/full"));
  for (int i = 0; i < 3; ++i) log_.WriteLogRow(Fields{});
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: " + ErrnoText(ENOSPC)});
  EXPECT_EQ(button_.text(), kOff);
  EXPECT_FALSE(log_.logging());
  EXPECT_EQ(log_.fileName(), QString());
}

// The message box may run an event loop, or return before it is closed; blocks
// that arrive meanwhile still call WriteLogRow, and must not raise a second box.
TEST_F(DataLogTest, BlocksArrivingDuringTheErrorBoxAddNoSecondBox) {
  struct ReenteringDialogs : test::RecordingDialogs {
    void Error(const QString& text) override {
      RecordingDialogs::Error(text);
      if (log != nullptr) log->WriteLogRow(Fields{QStringLiteral("during")});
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
         log.WriteLogRow(Fields{QStringLiteral("after")});
       },
       true},
      {"log and folder deleted",
       [](DataLog& log, const QString& folder) {
         log.BitBtn7Click();
         ASSERT_TRUE(QDir(folder).removeRecursively());
         log.WriteLogRow(Fields{QStringLiteral("after")});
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

// The disk fills up in the middle of a log: one message, the log is closed,
// and the next start works again.
TEST_F(DataLogTest, ARowThatCannotBeWrittenClosesTheLogWithOneMessage) {
  const Fields row{"1.00"};
  log_.BitBtn7Click();
  const QString path = log_.fileName();
  log_.WriteLogRow(row);
  const QByteArray written = ReadAll(path);

  const int fd = OpenDescriptorFor(path);
  ASSERT_GE(fd, 0);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_EQ(::dup2(full, fd), fd);
  ::close(full);

  for (int i = 0; i < 5; ++i) log_.WriteLogRow(row);
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: " + ErrnoText(ENOSPC)});
  EXPECT_EQ(button_.text(), kOff);
  EXPECT_FALSE(log_.logging());
  EXPECT_EQ(ReadAll(path), written);

  log_.BitBtn7Click();
  EXPECT_EQ(log_.fileName(), Path("2024.05.01-14.03.07-1.TXT"));
  log_.WriteLogRow(row);
  EXPECT_EQ(ReadAll(log_.fileName()), written);
  EXPECT_EQ(dialogs_.shown.size(), 1);
}

// A disk that fills up in the middle of a line: the file ends at the last whole
// line (the header counts as one), one message, logging off.
TEST_F(DataLogTest, AWriteCutShortLeavesOnlyWholeLines) {
  const Fields row{QStringLiteral("1.00")};
  const qint64 header = kHeaderLine.size();
  const QByteArray rowLine = LogLineOf(row);
  const qint64 line = rowLine.size();
  const struct {
    const char* what;
    qint64 limit;
    qint64 kept;
  } rows[] = {
      {"header cut after 40 bytes", 40, 0},
      {"first row cut after its first byte", header + 1, header},
      {"second row cut halfway", header + line + line / 2, header + line},
      {"disk full exactly at a line end", header + line, header + line},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QString folder = Path(r.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    button_.setText(kOff);
    test::RecordingDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, folder);
    {
      const FileSizeLimit limit(r.limit);
      ASSERT_TRUE(limit.ok());
      log.BitBtn7Click();
      for (int i = 0; i < 3; ++i) log.WriteLogRow(row);
    }
    const QByteArray whole = kHeaderLine + rowLine.repeated(2);
    EXPECT_EQ(ReadAll(QDir(folder).filePath("2024.05.01-14.03.07.TXT")).toStdString(),
              whole.left(r.kept).toStdString());
    EXPECT_EQ(dialogs.shown, QStringList{"Error: " + ErrnoText(EFBIG)});
    EXPECT_EQ(button_.text(), kOff);
    EXPECT_FALSE(log.logging());
  }
}

// Whatever holds the log's name, even a link to nowhere, the log takes the next number.
TEST_F(DataLogTest, AnyEntryWithTheNameGetsANumber) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<void(const fs::path& entry)> make;
  } rows[] = {
      {"dangling symbolic link",
       [](const fs::path& entry) { fs::create_symlink(entry.parent_path() / "nowhere", entry); }},
      {"symbolic link to itself", [](const fs::path& entry) { fs::create_symlink(entry, entry); }},
      {"directory", [](const fs::path& entry) { fs::create_directory(entry); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QDir folder(Path(r.what));
    ASSERT_TRUE(folder.mkpath("."));
    const fs::path entry = folder.filePath("2024.05.01-14.03.07.TXT").toStdString();
    r.make(entry);
    const fs::file_type type = fs::symlink_status(entry).type();
    button_.setText(kOff);
    test::RecordingDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, folder.path());
    log.BitBtn7Click();
    EXPECT_EQ(log.fileName(), folder.filePath("2024.05.01-14.03.07-1.TXT"));
    EXPECT_EQ(ReadAll(log.fileName()), kHeaderLine);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
    EXPECT_EQ(fs::symlink_status(entry).type(), type);
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry.parent_path() / "nowhere")));
  }
}

// Deleting the open log loses nothing that follows: the rows go on in a new file
// named by the clock, header first, and one box says where, once per deletion.
TEST_F(DataLogTest, ALogDeletedWhileLoggingGoesOnInANewFile) {
  const Fields before{QStringLiteral("1.00")}, after{QStringLiteral("2.00")};
  const QByteArray afterLine = LogLineOf(after);
  log_.BitBtn7Click();
  log_.WriteLogRow(before);

  const struct {
    const char* what;
    int second;
    QString next;
  } rows[] = {
      // The deleted name is free again, but a box naming it twice would puzzle.
      {"within the same second", 7, Path("2024.05.01-14.03.07-1.TXT")},
      {"later", 42, Path("2024.05.01-14.03.42.TXT")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    dialogs_.shown.clear();
    const QString deleted = log_.fileName();
    ASSERT_TRUE(QFile::remove(deleted));
    clock_.now.second = r.second;
    for (int i = 0; i < 3; ++i) log_.WriteLogRow(after);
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
  for (int i = 0; i < 3; ++i) log.WriteLogRow(Fields{});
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
    log->WriteLogRow(row);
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

}  // namespace
}  // namespace kq
