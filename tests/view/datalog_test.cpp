#include "view/datalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <vector>

#include "fakeclock.h"
#include "protocol/frames.h"
#include "protocol/streamdecoder.h"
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
      log.WriteLogRow(Fields{});  // the stream goes on
      log.OnEuler(LiveData{});
      log.OnBlockEnd();
      EXPECT_EQ(dialogs.shown.size(), 1);
    }
  }
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

// ---- CSV log ----

using Bytes = std::vector<uint8_t>;

const QByteArray kCsvHeaderLine =
    "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),q0 (unitless),q1 (unitless),"
    "q2 (unitless),q3 (unitless),acc_x (counts),acc_y (counts),acc_z (counts),gyr_x (counts),"
    "gyr_y (counts),gyr_z (counts),mag_x (counts),mag_y (counts),mag_z (counts),model,"
    "dropped (frames)\r\n";

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes BadSum(Bytes frame) {
  frame.back() = static_cast<uint8_t>(frame.back() ^ 0xFF);
  return frame;
}
Bytes Part(const Bytes& frame, std::size_t from, std::size_t to) {
  return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(from),
               frame.begin() + static_cast<std::ptrdiff_t>(std::min(to, frame.size())));
}
Bytes Kq10(int16_t yaw, int16_t roll, int16_t pitch, uint8_t tail = 0x55) {
  Kq10Frame f = BuildKq10Frame(yaw, roll, pitch);
  f.back() = tail;
  return Bytes(f.begin(), f.end());
}
// An FT_EULER frame with four data bytes: its sum is right, its angles are not all there.
const Bytes kShortEuler = BuildUploadFrame(0x45, Bytes{1, 2, 3, 4});

// The window's side of a CSV log: a real decoder feeding the log, the model box text and the
// decoder's drop count handed to the log as the window hands them.
struct CsvRig {
  CsvRig(DataLog& log, QString model) : decoder(log), modelText(std::move(model)) {
    log.SetFormat(LogFormat::kCsv);
    log.SetModelSource([this] { return modelText; });
    log.SetDroppedSource([this] {
      const DecoderCounters& c = decoder.counters;
      return c.sumFailures + c.shortFrames + c.tailFailures;
    });
    // The TXT row as the readouts give it, with the window's decimal comma: unused here.
    log.SetRowSource([] { return Fields{"1,00", "2,00", "3,00"}; });
  }
  void Feed(const Bytes& block, ModuleModel model) {
    decoder.DecodeIncoming(block, model, kGroupEuler);
  }
  StreamDecoder decoder;
  QString modelText;
};

// While alive, the C++ global locale and Qt's default locale both write decimal commas.
class CommaLocales {
 public:
  CommaLocales() : savedCpp_(std::locale::global(std::locale(std::locale::classic(), new Comma))) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~CommaLocales() {
    std::locale::global(savedCpp_);
    QLocale::setDefault(savedQt_);
  }
  CommaLocales(const CommaLocales&) = delete;
  CommaLocales& operator=(const CommaLocales&) = delete;

 private:
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::locale savedCpp_;
  QLocale savedQt_;
};

// Exact bytes of CSV logs fed through the decoder: one row per Euler frame, in the block that
// completes it, with the latest sensor values, the model box text and the drops since start.
TEST_F(DataLogTest, CsvRowsFollowTheEulerFrames) {
  const CommaLocales commas;
  struct Block {
    Bytes bytes;
    int64_t sinceStartMs;  // on the monotonic clock
    int64_t utcMs;
  };
  const int64_t start = 1714572187000;  // 2024-05-01T14:03:07.000Z
  const int64_t monoStart = 987'654'321;
  const Bytes split = BuildEulerFrame(100, -200, 300);
  const struct {
    const char* what;
    ModuleModel model;
    QString modelText;
    std::vector<Block> blocks;
    QByteArray rows;
  } cases[] = {
      {"KQ620: sensor frames, two Euler frames in a block, a block without one",
       ModuleModel::kKq620,
       "KQ620",
       {{Cat({BuildAccFrame(1, -2, 3), BuildGyrFrame(4, 5, -6), BuildMagFrame(-7, 8, 9),
              BuildQuatFrame(10000, -5000, 2500, 0), BuildEulerFrame(-500, 1234, 18000),
              BuildEulerFrame(1, 2, 3)}),
         10, start + 10},
        {BuildGyrFrame(40, 50, 60), 500, start + 500},
        {BuildEulerFrame(-1, -2, -3), 1250, start + 1250}},
       "2024-05-01T14:03:07.010Z,0.010,-5.00,12.34,180.00,1.0000,-0.5000,0.2500,0.0000,"
       "1,-2,3,4,5,-6,-7,8,9,KQ620,0\r\n"
       "2024-05-01T14:03:07.010Z,0.010,0.01,0.02,0.03,1.0000,-0.5000,0.2500,0.0000,"
       "1,-2,3,4,5,-6,-7,8,9,KQ620,0\r\n"
       "2024-05-01T14:03:08.250Z,1.250,-0.01,-0.02,-0.03,1.0000,-0.5000,0.2500,0.0000,"
       "1,-2,3,40,50,60,-7,8,9,KQ620,0\r\n"},
      {"KQ630: a frame split across blocks, bad sums and a short frame counted",
       ModuleModel::kKq630,
       "KQ630",
       {{Cat({BadSum(BuildEulerFrame(1, 1, 1)), kShortEuler, Part(split, 0, 4)}), 100, start + 100},
        {Part(split, 4, 11), 200, start + 200},
        {Cat({BuildEulerFrame(0, 0, -18000), BadSum(BuildAccFrame(9, 9, 9))}), 300, start + 300},
        {BuildEulerFrame(0, 0, 0), 400, start + 400}},
       "2024-05-01T14:03:07.200Z,0.200,1.00,-2.00,3.00,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ630,2\r\n"
       "2024-05-01T14:03:07.300Z,0.300,0.00,0.00,-180.00,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ630,2\r\n"
       "2024-05-01T14:03:07.400Z,0.400,0.00,0.00,0.00,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ630,3\r\n"},
      {"KQ10: a bad tail counted, angles in KQ10 order",
       ModuleModel::kKq10,
       "KQ10",
       {{Cat({Kq10(1, 2, 3, 0x54), Kq10(9000, -4500, 1)}), 50, start + 50},
        {Part(Kq10(-9000, 4500, -1), 0, 3), 60, start + 60},
        {Part(Kq10(-9000, 4500, -1), 3, 8), 70, start + 70}},
       "2024-05-01T14:03:07.050Z,0.050,-45.00,0.01,90.00,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ10,1\r\n"
       "2024-05-01T14:03:07.070Z,0.070,45.00,-0.01,-90.00,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ10,1\r\n"},
      {"wall clock set back an hour, then on by years: t keeps rising",
       ModuleModel::kKq620,
       "KQ620",
       {{BuildEulerFrame(1, 2, 3), 1000, start + 1000},
        {BuildEulerFrame(1, 2, 3), 1500, start + 1500 - 3'600'000},
        {BuildEulerFrame(1, 2, 3), 1600, 1797924600123}},
       "2024-05-01T14:03:08.000Z,1.000,0.01,0.02,0.03,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ620,0\r\n"
       "2024-05-01T13:03:08.500Z,1.500,0.01,0.02,0.03,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ620,0\r\n"
       "2026-12-22T07:30:00.123Z,1.600,0.01,0.02,0.03,0.0000,0.0000,0.0000,0.0000,"
       "0,0,0,0,0,0,0,0,0,KQ620,0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = Path(c.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    clock_.ms = monoStart;
    clock_.utcMs = start;
    button_.setText(kOff);
    test::RecordingDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, folder);
    CsvRig rig(log, c.modelText);
    // Noise before the start is not this log's.
    rig.Feed(BadSum(BuildEulerFrame(0, 0, 0)), ModuleModel::kKq620);
    log.BitBtn7Click();
    ASSERT_EQ(log.fileName(), QDir(folder).filePath("2024.05.01-14.03.07.CSV"));
    for (const Block& b : c.blocks) {
      clock_.ms = monoStart + b.sinceStartMs;
      clock_.utcMs = b.utcMs;
      rig.Feed(b.bytes, c.model);
    }
    EXPECT_EQ(ReadAll(log.fileName()).toStdString(), (kCsvHeaderLine + c.rows).toStdString());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'|').toStdString();
  }
}

// What a spreadsheet or pandas meets: Python's csv module reads the file back, every column
// but the time and the model is a number, the time is ISO 8601, the models come back whole.
TEST_F(DataLogTest, CsvReadsBackInPython) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
  const CommaLocales commas;
  CsvRig rig(log_, QStringLiteral("KQ620"));
  log_.BitBtn7Click();
  const QString models[] = {QStringLiteral("KQ620"), QStringLiteral("KQ,630"),
                            QStringLiteral("型号 \"十\"\n第二行"), QString()};
  for (const QString& model : models) {
    rig.modelText = model;
    clock_.ms += 1234;
    clock_.utcMs -= 86'400'000;
    rig.Feed(Cat({BuildAccFrame(-32768, 32767, 0), BuildQuatFrame(-10000, 1, -1, 7071),
                  BuildEulerFrame(-18000, -1, 32767), BadSum(BuildGyrFrame(0, 0, 0))}),
             ModuleModel::kKq620);
  }
  log_.BitBtn7Click();

  const char* script = R"py(
import csv, datetime, sys
with open(sys.argv[1], 'rb') as f:
    raw = f.read()
if raw.startswith(b'\xef\xbb\xbf'):
    sys.exit('starts with a BOM')
raw.decode('utf-8')
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
header = rows[0]
for row in rows[1:]:
    if len(row) != len(header):
        sys.exit('%d fields: %r' % (len(row), row))
    for name, value in zip(header, row):
        if name == 'model':
            continue
        if name.startswith('time'):
            datetime.datetime.strptime(value, '%Y-%m-%dT%H:%M:%S.%fZ')
        else:
            float(value)
print(len(rows) - 1)
print('|'.join(row[header.index('model')] for row in rows[1:]), end='')
)py";
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
  process.setProcessEnvironment(env);
  process.start(python,
                {QStringLiteral("-c"), QString::fromUtf8(script), Path("2024.05.01-14.03.07.CSV")});
  ASSERT_TRUE(process.waitForFinished(60'000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
  ASSERT_GE(out.size(), 2) << out.join(u'\n').toStdString();
  EXPECT_EQ(out[0], QStringLiteral("4"));
  EXPECT_EQ(out.mid(1).join(u'\n'), QStringLiteral("KQ620|KQ,630|型号 \"十\"\n第二行|"));
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join(u'|').toStdString();
}

// A second at the line's fastest rate (8,378 Euler frames of 11 bytes) in the reads the pump
// makes (10,241 bytes, frames cut at their edges): every frame has its row, in order.
TEST_F(DataLogTest, CsvKeepsEveryFrameAtTheLineLimit) {
  constexpr int kFrames = 8378;
  constexpr std::size_t kRead = 10241;
  Bytes stream;
  for (int i = 0; i < kFrames; ++i) {
    const Bytes frame = BuildEulerFrame(static_cast<int16_t>(i), 0, 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  CsvRig rig(log_, QStringLiteral("KQ620"));
  log_.BitBtn7Click();
  for (std::size_t at = 0; at < stream.size(); at += kRead) {
    clock_.ms += 111;
    rig.Feed(Part(stream, at, at + kRead), ModuleModel::kKq620);
  }
  const QList<QByteArray> lines = ReadAll(log_.fileName()).split('\n');
  ASSERT_EQ(lines.size(), kFrames + 2);  // header, rows, nothing after the last line end
  EXPECT_EQ(lines[0] + '\n', kCsvHeaderLine);
  EXPECT_TRUE(lines.back().isEmpty());
  double lastT = 0;
  for (int i = 0; i < kFrames; ++i) {
    const QList<QByteArray> fields = lines[i + 1].chopped(1).split(',');
    ASSERT_EQ(fields.size(), 20) << i;
    ASSERT_EQ(fields[2], QByteArray::number(i / 100.0, 'f', 2)) << i;
    const double t = fields[1].toDouble();
    ASSERT_GE(t, lastT) << i;
    lastT = t;
    ASSERT_EQ(fields[19], "0") << i;
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

// Next to earlier logs a CSV log numbers as the TXT log does, by its own name.
TEST_F(DataLogTest, ACsvLogTakesTheNextFreeName) {
  const struct {
    const char* what;
    QStringList existing;
    QString name;
  } rows[] = {
      {"a TXT log of the same second", {"2024.05.01-14.03.07.TXT"}, "2024.05.01-14.03.07.CSV"},
      {"a CSV log of the same second", {"2024.05.01-14.03.07.CSV"}, "2024.05.01-14.03.07-1.CSV"},
      {"two CSV logs",
       {"2024.05.01-14.03.07.CSV", "2024.05.01-14.03.07-1.CSV", "2024.05.01-14.03.07-2.TXT"},
       "2024.05.01-14.03.07-2.CSV"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QDir folder(Path(r.what));
    ASSERT_TRUE(folder.mkpath("."));
    for (const QString& name : r.existing) {
      QFile f(folder.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("earlier");
    }
    button_.setText(kOff);
    test::RecordingDialogs dialogs;
    DataLog log(&button_, dialogs, clock_, folder.path());
    log.SetFormat(LogFormat::kCsv);
    log.BitBtn7Click();
    EXPECT_EQ(log.fileName(), folder.filePath(r.name));
    EXPECT_EQ(ReadAll(log.fileName()), kCsvHeaderLine);
    for (const QString& name : r.existing) EXPECT_EQ(ReadAll(folder.filePath(name)), "earlier");
    EXPECT_TRUE(dialogs.shown.isEmpty());
  }
}

// The format and the folder set while a log is open apply from the next start on.
TEST_F(DataLogTest, FormatAndFolderTakeEffectAtTheNextStart) {
  const QString other = Path("other");
  ASSERT_TRUE(QDir().mkpath(other));
  const Fields row{QStringLiteral("1.00")};
  log_.SetRowSource([&row] { return row; });
  log_.BitBtn7Click();
  log_.SetFormat(LogFormat::kCsv);
  log_.SetFolder(other);
  log_.OnEuler(LiveData{});
  log_.OnBlockEnd();
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.TXT")), kHeaderLine + LogLineOf(row));
  log_.BitBtn7Click();

  log_.BitBtn7Click();
  EXPECT_EQ(log_.fileName(), QDir(other).filePath("2024.05.01-14.03.07.CSV"));
  log_.WriteLogRow(row);  // a TXT row has no place in a CSV log
  EXPECT_EQ(ReadAll(log_.fileName()), kCsvHeaderLine);
  EXPECT_TRUE(dialogs_.shown.isEmpty());

  const struct {
    const char* text;
    std::optional<LogFormat> format;
  } settings[] = {{"TXT", LogFormat::kTxt}, {"CSV", LogFormat::kCsv}, {" csv ", LogFormat::kCsv},
                  {"Txt", LogFormat::kTxt}, {"", std::nullopt},       {"XLS", std::nullopt}};
  for (const auto& s : settings) {
    EXPECT_EQ(LogFormatFromSetting(QString::fromUtf8(s.text)), s.format) << s.text;
  }
}

// A CSV log deleted while open goes on in a new CSV file, header first; t and the drops go on
// counting from the first start.
TEST_F(DataLogTest, ADeletedCsvLogGoesOnInANewCsvFile) {
  CsvRig rig(log_, QStringLiteral("KQ620"));
  log_.BitBtn7Click();
  const QString deleted = log_.fileName();
  rig.Feed(Cat({BadSum(BuildEulerFrame(0, 0, 0)), BuildEulerFrame(1, 2, 3)}), ModuleModel::kKq620);
  ASSERT_TRUE(QFile::remove(deleted));
  clock_.ms = 3000;
  clock_.utcMs += 2000;
  rig.Feed(BuildEulerFrame(4, 5, 6), ModuleModel::kKq620);
  const QString next = Path("2024.05.01-14.03.07-1.CSV");
  EXPECT_EQ(
      dialogs_.shown,
      QStringList{
          QStringLiteral("Error: 日志文件 %1 已被删除，之后的数据记录到 %2").arg(deleted, next)});
  EXPECT_EQ(log_.fileName(), next);
  EXPECT_EQ(
      ReadAll(next).toStdString(),
      (kCsvHeaderLine + "2024-05-01T14:03:09.000Z,2.000,0.04,0.05,0.06,0.0000,0.0000,0.0000,0.0000,"
                        "0,0,0,0,0,0,0,0,0,KQ620,1\r\n")
          .toStdString());
}

// A disk that fills up inside a block's rows keeps the rows that fit whole.
TEST_F(DataLogTest, ACsvBlockCutShortKeepsItsWholeRows) {
  CsvRig rig(log_, QStringLiteral("KQ620"));
  const Bytes block =
      Cat({BuildEulerFrame(1, 1, 1), BuildEulerFrame(2, 2, 2), BuildEulerFrame(3, 3, 3)});
  const QByteArray row1 =
      "2024-05-01T14:03:07.000Z,0.000,0.01,0.01,0.01,0.0000,0.0000,0.0000,0.0000,"
      "0,0,0,0,0,0,0,0,0,KQ620,0\r\n";
  {
    const FileSizeLimit limit(kCsvHeaderLine.size() + row1.size() * 3 / 2);
    ASSERT_TRUE(limit.ok());
    log_.BitBtn7Click();
    rig.Feed(block, ModuleModel::kKq620);
    rig.Feed(block, ModuleModel::kKq620);
  }
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.CSV")).toStdString(),
            (kCsvHeaderLine + row1).toStdString());
  EXPECT_EQ(dialogs_.shown, QStringList{"Error: " + ErrnoText(EFBIG)});
  EXPECT_FALSE(log_.logging());
}

}  // namespace
}  // namespace kq
