#include "link/logwriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "fakeclock.h"
#include "logfiles.h"
#include "protocol/frames.h"
#include "protocol/streamdecoder.h"

namespace kq {
namespace {

using test::ErrnoText;
using test::FakeClock;
using test::kCsvHeaderLine;
using test::kTxtHeaderLine;
using test::ReadAll;

// Sentences of a front end, in a form the tests can tell apart.
const LogMessages kMessages{
    QStringLiteral("no log in %1: %2"),
    QStringLiteral("%1 gone, on in %2"),
    QStringLiteral("%1 gone, stuck: %2"),
};

QByteArray Line(const std::string& row) { return QByteArray::fromStdString(row) + "\r\n"; }

// What a log tells, in order: "open" or "closed" at each change of file, "error: ..." for
// each message.
struct Told {
  explicit Told(LogWriter& log) {
    log.onFileChanged = [this, &log] { said << (log.open() ? "open" : "closed"); };
    log.onError = [this](const QString& why) { said << "error: " + why; };
  }
  QStringList Errors() const { return said.filter(QStringLiteral("error: ")); }
  QStringList said;
};

class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  FakeClock clock_;
  LogWriter log_{clock_, kMessages, dir_.path()};
  Told told_{log_};
};

// Starting twice within a second, or onto a name already present, never replaces a file.
TEST_F(LogWriterTest, ATakenNameGetsANumber) {
  QFile earlier(Path("2024.05.01-14.03.07.TXT"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier log\r\n");
  earlier.close();

  for (const QString name :
       {"2024.05.01-14.03.07-1.TXT", "2024.05.01-14.03.07-2.TXT", "2024.05.01-14.03.07-3.TXT"}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(log_.StartNew(), QString());
    EXPECT_EQ(log_.fileName(), Path(name));
    log_.WriteTxtRow(name.toStdString());
    // Unbuffered: the row is in the file before any close.
    EXPECT_EQ(ReadAll(Path(name)), kTxtHeaderLine + Line(name.toStdString()));
    EXPECT_EQ(log_.Close(), QString());
  }
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.TXT")), "earlier log\r\n");
  EXPECT_EQ(told_.said, QStringList({"open", "closed", "open", "closed", "open", "closed"}));
}

// Whatever holds the log's name, even a link to nowhere, the log takes the next number.
TEST_F(LogWriterTest, AnyEntryWithTheNameGetsANumber) {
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
    LogWriter log(clock_, kMessages, folder.path());
    EXPECT_EQ(log.StartNew(), QString());
    EXPECT_EQ(log.fileName(), folder.filePath("2024.05.01-14.03.07-1.TXT"));
    EXPECT_EQ(ReadAll(log.fileName()), kTxtHeaderLine);
    EXPECT_EQ(fs::symlink_status(entry).type(), type);
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry.parent_path() / "nowhere")));
  }
}

// A folder that cannot take the log: the front end's sentence names it, nothing opens.
TEST_F(LogWriterTest, AFolderThatCannotHoldTheLogIsNamed) {
  const QString folder = Path("missing/deeper");
  LogWriter log(clock_, kMessages, folder);
  log.SetFormat(LogFormat::kCsv);
  EXPECT_EQ(log.StartNew(), QStringLiteral("no log in %1: %2").arg(folder, ErrnoText(ENOENT)));
  EXPECT_FALSE(log.open());
  StreamDecoder(log).DecodeIncoming(BuildEulerFrame(0, 0, 0), ModuleModel::kKq620);
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// A name given as it is: refused when taken (nothing of what is there changes), or replaced.
TEST_F(LogWriterTest, AGivenNameIsTakenAsItIs) {
  namespace fs = std::filesystem;
  const QString taken = Path("taken.csv"), link = Path("link.csv"), fresh = Path("fresh.csv");
  const auto reset = [&] {
    QFile::remove(taken);
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  };
  fs::create_symlink(Path("target.csv").toStdString(), link.toStdString());
  const struct {
    const char* what;
    QString path;
    LogWriter::Existing existing;
    QString why;  // empty: the log opens there
    QByteArray content;
  } rows[] = {
      {"a free name", fresh, LogWriter::Existing::kRefuse, {}, kCsvHeaderLine},
      {"a file refused", taken, LogWriter::Existing::kRefuse, ErrnoText(EEXIST), "keep"},
      {"a link refused, its target not made", link, LogWriter::Existing::kRefuse, ErrnoText(EEXIST),
       "<missing>"},
      {"a missing folder", Path("missing/run.csv"), LogWriter::Existing::kRefuse, ErrnoText(ENOENT),
       "<missing>"},
      {"a file replaced", taken, LogWriter::Existing::kReplace, {}, kCsvHeaderLine},
      {"a full device", "/dev/full", LogWriter::Existing::kReplace, ErrnoText(ENOSPC), {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    reset();
    LogWriter log(clock_, kMessages);
    log.SetFormat(LogFormat::kCsv);
    EXPECT_EQ(log.StartAt(r.path, r.existing), r.why);
    EXPECT_EQ(log.open(), r.why.isEmpty());
    EXPECT_EQ(log.fileName(), r.why.isEmpty() ? r.path : QString());
    if (r.path != "/dev/full") {
      EXPECT_EQ(ReadAll(r.path), r.content);
    }
    EXPECT_EQ(log.Close(), QString());
  }
}

// The disk fills up in the middle of a log: one message after the log is closed, and the
// next start works again.
TEST_F(LogWriterTest, ARowThatCannotBeWrittenClosesTheLogWithOneMessage) {
  ASSERT_EQ(log_.StartNew(), QString());
  const QString path = log_.fileName();
  log_.WriteTxtRow("1.00");
  const QByteArray written = ReadAll(path);

  const int fd = test::OpenDescriptorFor(path);
  ASSERT_GE(fd, 0);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_EQ(::dup2(full, fd), fd);
  ::close(full);

  for (int i = 0; i < 5; ++i) log_.WriteTxtRow("1.00");
  EXPECT_EQ(told_.said, QStringList({"open", "closed", "error: " + ErrnoText(ENOSPC)}));
  EXPECT_FALSE(log_.open());
  EXPECT_EQ(log_.rowsWritten(), 1u);
  EXPECT_EQ(ReadAll(path), written);

  ASSERT_EQ(log_.StartNew(), QString());
  EXPECT_EQ(log_.fileName(), Path("2024.05.01-14.03.07-1.TXT"));
  log_.WriteTxtRow("1.00");
  EXPECT_EQ(ReadAll(log_.fileName()), written);
  EXPECT_EQ(told_.Errors().size(), 1);
}

// A disk that fills up in the middle of a line: the file ends at the last whole line (the
// header counts as one), one message, the log closed, the rows kept counted.
TEST_F(LogWriterTest, AWriteCutShortLeavesOnlyWholeLines) {
  const std::string row = "1.00 and the rest of a row";
  const qint64 header = kTxtHeaderLine.size();
  const qint64 line = Line(row).size();
  const struct {
    const char* what;
    qint64 limit;
    qint64 kept;
    uint64_t rows;
  } rows[] = {
      {"header cut after 40 bytes", 40, 0, 0},
      {"first row cut after its first byte", header + 1, header, 0},
      {"second row cut halfway", header + line + line / 2, header + line, 1},
      {"disk full exactly at a line end", header + line, header + line, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QString folder = Path(r.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    LogWriter log(clock_, kMessages, folder);
    Told told(log);
    {
      const test::FileSizeLimit limit(r.limit);
      ASSERT_TRUE(limit.ok());
      const QString why = log.StartNew();
      for (int i = 0; i < 3; ++i) log.WriteTxtRow(row);
      // A header cut short is the start's own message; a row's comes through onError.
      QStringList messages = told.Errors();
      if (!why.isEmpty()) messages << why;
      EXPECT_EQ(messages,
                QStringList{r.kept == 0 ? ErrnoText(EFBIG) : "error: " + ErrnoText(EFBIG)});
    }
    const QByteArray whole = kTxtHeaderLine + Line(row).repeated(2);
    EXPECT_EQ(ReadAll(QDir(folder).filePath("2024.05.01-14.03.07.TXT")).toStdString(),
              whole.left(r.kept).toStdString());
    EXPECT_FALSE(log.open());
    EXPECT_EQ(log.rowsWritten(), r.rows);
  }
}

// Deleting the open log loses nothing that follows: the rows go on in a new file, header
// first, and one message names both files, once per deletion. A log named by the clock takes
// the clock's name; a log under a given name counts on from it.
TEST_F(LogWriterTest, ALogDeletedWhileOpenGoesOnInANewFile) {
  const struct {
    const char* what;
    std::function<QString(LogWriter&)> start;
    std::vector<int> seconds;  // the clock at each deletion
    QStringList next;
  } rows[] = {
      {"by the clock, within the same second and later",
       [](LogWriter& log) { return log.StartNew(); },
       {7, 42},
       {"2024.05.01-14.03.07-1.TXT", "2024.05.01-14.03.42.TXT"}},
      {"under a given name",
       [this](LogWriter& log) {
         return log.StartAt(Path("run.txt"), LogWriter::Existing::kRefuse);
       },
       {7, 7, 8},
       {"run-1.txt", "run-2.txt", "run-3.txt"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    clock_.now.second = 7;
    LogWriter log(clock_, kMessages, dir_.path());
    Told told(log);
    ASSERT_EQ(r.start(log), QString());
    log.WriteTxtRow("before");
    for (qsizetype i = 0; i < r.next.size(); ++i) {
      told.said.clear();
      const QString deleted = log.fileName();
      const QString next = Path(r.next[i]);
      ASSERT_TRUE(QFile::remove(deleted));
      clock_.now.second = r.seconds[std::size_t(i)];
      for (int k = 0; k < 3; ++k) log.WriteTxtRow("after");
      EXPECT_EQ(told.said, QStringList({"open", "error: " + deleted + " gone, on in " + next}));
      EXPECT_EQ(log.fileName(), next);
      EXPECT_EQ(ReadAll(next), kTxtHeaderLine + Line("after").repeated(3));
      EXPECT_FALSE(QFile::exists(deleted));
      EXPECT_EQ(test::OpenDescriptorFor(deleted), -1);
    }
    EXPECT_EQ(log.rowsWritten(), uint64_t(1 + 3 * r.next.size()));
    EXPECT_EQ(log.Close(), QString());
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(Path(name));
  }
}

// The folder went with the file: nowhere to go on, so one message says both, and closed.
TEST_F(LogWriterTest, ALogDeletedWithItsFolderClosesWithOneMessage) {
  const QString folder = Path("gone");
  ASSERT_TRUE(QDir().mkpath(folder));
  LogWriter log(clock_, kMessages, folder);
  Told told(log);
  ASSERT_EQ(log.StartNew(), QString());
  const QString deleted = log.fileName();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  for (int i = 0; i < 3; ++i) log.WriteTxtRow("row");
  EXPECT_EQ(told.said, QStringList({"open", "closed",
                                    "error: " + deleted + " gone, stuck: " + ErrnoText(ENOENT)}));
  EXPECT_FALSE(log.open());
  EXPECT_EQ(test::OpenDescriptorFor(deleted), -1);
}

// The format and the folder set while a log is open apply from the next start on.
TEST_F(LogWriterTest, FormatAndFolderTakeEffectAtTheNextStart) {
  const QString other = Path("other");
  ASSERT_TRUE(QDir().mkpath(other));
  log_.SetRowSource([] { return std::string("1.00"); });
  ASSERT_EQ(log_.StartNew(), QString());
  log_.SetFormat(LogFormat::kCsv);
  log_.SetFolder(other);
  StreamDecoder(log_).DecodeIncoming(BuildEulerFrame(0, 0, 0), ModuleModel::kKq620);
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.TXT")), kTxtHeaderLine + Line("1.00"));
  EXPECT_EQ(log_.Close(), QString());

  ASSERT_EQ(log_.StartNew(), QString());
  EXPECT_EQ(log_.fileName(), QDir(other).filePath("2024.05.01-14.03.07.CSV"));
  log_.WriteTxtRow("1.00");  // a TXT row has no place in a CSV log
  log_.OnBlockEnd();         // nor the row source's
  EXPECT_EQ(ReadAll(log_.fileName()), kCsvHeaderLine);
  EXPECT_TRUE(told_.Errors().isEmpty());

  const struct {
    const char* text;
    std::optional<LogFormat> format;
  } settings[] = {{"TXT", LogFormat::kTxt}, {"CSV", LogFormat::kCsv}, {" csv ", LogFormat::kCsv},
                  {"Txt", LogFormat::kTxt}, {"", std::nullopt},       {"XLS", std::nullopt}};
  for (const auto& s : settings) {
    EXPECT_EQ(LogFormatFromSetting(QString::fromUtf8(s.text)), s.format) << s.text;
  }
}

// ---- CSV log ----

using Bytes = std::vector<uint8_t>;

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

// A CSV log fed by a real decoder, with a model text and the decoder's drop count handed to
// it as the window and kq-log hand them.
struct CsvRig {
  CsvRig(LogWriter& log, QString model) : decoder(log), modelText(std::move(model)) {
    log.SetFormat(LogFormat::kCsv);
    log.SetModelSource([this] { return modelText; });
    log.SetDroppedSource([this] {
      const DecoderCounters& c = decoder.counters;
      return c.sumFailures + c.shortFrames + c.tailFailures;
    });
    // The TXT row of the readouts: unused here.
    log.SetRowSource([] { return std::string("1,00"); });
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
// completes it, with the latest sensor values, the model text and the drops since start.
TEST_F(LogWriterTest, CsvRowsFollowTheEulerFrames) {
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
       "1,-2,3,4,5,-6,-7,8,9,KQ620,0,,,,,,,,,\r\n"
       "2024-05-01T14:03:07.010Z,0.010,0.01,0.02,0.03,1.0000,-0.5000,0.2500,0.0000,"
       "1,-2,3,4,5,-6,-7,8,9,KQ620,0,,,,,,,,,\r\n"
       "2024-05-01T14:03:08.250Z,1.250,-0.01,-0.02,-0.03,1.0000,-0.5000,0.2500,0.0000,"
       "1,-2,3,40,50,60,-7,8,9,KQ620,0,,,,,,,,,\r\n"},
      {"KQ630: a frame split across blocks, bad sums and a short frame counted",
       ModuleModel::kKq630,
       "KQ630",
       {{Cat({BadSum(BuildEulerFrame(1, 1, 1)), kShortEuler, Part(split, 0, 4)}), 100, start + 100},
        {Part(split, 4, 11), 200, start + 200},
        {Cat({BuildEulerFrame(0, 0, -18000), BadSum(BuildAccFrame(9, 9, 9))}), 300, start + 300},
        {BuildEulerFrame(0, 0, 0), 400, start + 400}},
       "2024-05-01T14:03:07.200Z,0.200,1.00,-2.00,3.00,,,,,"
       ",,,,,,,,,KQ630,2,,,,,,,,,\r\n"
       "2024-05-01T14:03:07.300Z,0.300,0.00,0.00,-180.00,,,,,"
       ",,,,,,,,,KQ630,2,,,,,,,,,\r\n"
       "2024-05-01T14:03:07.400Z,0.400,0.00,0.00,0.00,,,,,"
       ",,,,,,,,,KQ630,3,,,,,,,,,\r\n"},
      {"KQ10: a bad tail counted, angles in KQ10 order",
       ModuleModel::kKq10,
       "KQ10",
       {{Cat({Kq10(1, 2, 3, 0x54), Kq10(9000, -4500, 1)}), 50, start + 50},
        {Part(Kq10(-9000, 4500, -1), 0, 3), 60, start + 60},
        {Part(Kq10(-9000, 4500, -1), 3, 8), 70, start + 70}},
       "2024-05-01T14:03:07.050Z,0.050,-45.00,0.01,90.00,,,,,"
       ",,,,,,,,,KQ10,1,,,,,,,,,\r\n"
       "2024-05-01T14:03:07.070Z,0.070,45.00,-0.01,-90.00,,,,,"
       ",,,,,,,,,KQ10,1,,,,,,,,,\r\n"},
      {"wall clock set back an hour, then on by years: t keeps rising",
       ModuleModel::kKq620,
       "KQ620",
       {{BuildEulerFrame(1, 2, 3), 1000, start + 1000},
        {BuildEulerFrame(1, 2, 3), 1500, start + 1500 - 3'600'000},
        {BuildEulerFrame(1, 2, 3), 1600, 1797924600123}},
       "2024-05-01T14:03:08.000Z,1.000,0.01,0.02,0.03,,,,,"
       ",,,,,,,,,KQ620,0,,,,,,,,,\r\n"
       "2024-05-01T13:03:08.500Z,1.500,0.01,0.02,0.03,,,,,"
       ",,,,,,,,,KQ620,0,,,,,,,,,\r\n"
       "2026-12-22T07:30:00.123Z,1.600,0.01,0.02,0.03,,,,,"
       ",,,,,,,,,KQ620,0,,,,,,,,,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = Path(c.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    clock_.ms = monoStart;
    clock_.utcMs = start;
    LogWriter log(clock_, kMessages, folder);
    Told told(log);
    CsvRig rig(log, c.modelText);
    // Noise before the start is not this log's.
    rig.Feed(BadSum(BuildEulerFrame(0, 0, 0)), ModuleModel::kKq620);
    ASSERT_EQ(log.StartNew(), QString());
    ASSERT_EQ(log.fileName(), QDir(folder).filePath("2024.05.01-14.03.07.CSV"));
    for (const Block& b : c.blocks) {
      clock_.ms = monoStart + b.sinceStartMs;
      clock_.utcMs = b.utcMs;
      rig.Feed(b.bytes, c.model);
    }
    EXPECT_EQ(ReadAll(log.fileName()).toStdString(), (kCsvHeaderLine + c.rows).toStdString());
    EXPECT_EQ(log.rowsWritten(), uint64_t(c.rows.count('\n')));
    EXPECT_TRUE(told.Errors().isEmpty()) << told.said.join(u'|').toStdString();
  }
}

// Each row holds what has arrived by its Euler frame: a value no frame has given yet is an
// empty field, and a value in units needs its range, from the module's range frame first,
// else from the ranges the user gave; a range known from neither leaves its columns empty.
TEST_F(LogWriterTest, CsvRowsLeaveOutWhatHasNotArrived) {
  const Bytes blocks[] = {
      BuildEulerFrame(100, 200, 300),
      Cat({BuildAccFrame(2048, -2048, 0), BuildEulerFrame(1, 2, 3)}),
      Cat({BuildQuatFrame(10000, 0, 0, 0), BuildGyrFrame(328, 0, -328), BuildEulerFrame(4, 5, 6)}),
      Cat({BuildRangeFrame(std::vector<uint16_t>{16, 2000, 4900}), BuildMagFrame(100, 0, -1),
           BuildEulerFrame(7, 8, 9)}),
  };
  // The first columns of each row after its time columns, then its columns in units.
  const std::string angles[] = {"1.00,2.00,3.00,", "0.01,0.02,0.03,", "0.04,0.05,0.06,",
                                "0.07,0.08,0.09,"};
  const std::string heard[] = {
      ",,,,,,,,,,,,,KQ630,0,",
      ",,,,2048,-2048,0,,,,,,,KQ630,0,",
      "1.0000,0.0000,0.0000,0.0000,2048,-2048,0,328,0,-328,,,,KQ630,0,",
      "1.0000,0.0000,0.0000,0.0000,2048,-2048,0,328,0,-328,100,0,-1,KQ630,0,",
  };
  const struct {
    const char* what;
    SensorRanges given;  // by --ranges or Options/Ranges
    std::string units[4];
  } cases[] = {
      {"no ranges given: units only once the module sent its ranges",
       {},
       {",,,,,,,,", ",,,,,,,,", ",,,,,,,,",
        "1.00000,-1.00000,0.00000,20.01953,0.00000,-20.01953,14.95361,0.00000,-0.14954"}},
      {"ranges given, some unknown: the module's frame goes before them",
       {{8, 0, 4900}},
       {",,,,,,,,", "0.50000,-0.50000,0.00000,,,,,,", "0.50000,-0.50000,0.00000,,,,,,",
        "1.00000,-1.00000,0.00000,20.01953,0.00000,-20.01953,14.95361,0.00000,-0.14954"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = Path(c.what);
    ASSERT_TRUE(QDir().mkpath(folder));
    LogWriter log(clock_, kMessages, folder);
    CsvRig rig(log, QStringLiteral("KQ630"));
    log.SetRanges(c.given);
    ASSERT_EQ(log.StartNew(), QString());
    for (const Bytes& b : blocks) rig.Feed(b, ModuleModel::kKq630);
    QList<QByteArray> lines = ReadAll(log.fileName()).split('\n');
    ASSERT_EQ(lines.size(), 6);  // header, four rows, nothing after the last line end
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const QByteArray row = lines[qsizetype(i) + 1].chopped(1);  // the CR
      const QByteArray after = row.split(',').mid(2).join(',');
      EXPECT_EQ(after.toStdString(), angles[i] + heard[i] + c.units[i]);
    }
  }
}

// What a spreadsheet or pandas meets: Python's csv module reads the file back, every column
// but the time and the model is a number or empty (not arrived, or its range not known), the
// time is ISO 8601, the models come back whole; where pandas is installed, read_csv takes
// every column by its header name, each a number column.
TEST_F(LogWriterTest, CsvReadsBackInPython) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
  const CommaLocales commas;
  CsvRig rig(log_, QStringLiteral("KQ620"));
  ASSERT_EQ(log_.StartNew(), QString());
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
  EXPECT_EQ(log_.Close(), QString());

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
        elif value != '' or not name.startswith(('gyr', 'mag', 'acc_x (g)', 'acc_y (g)',
                                                  'acc_z (g)')):
            float(value)
try:
    import pandas
except ImportError:
    pandas = None
if pandas is not None:
    frame = pandas.read_csv(sys.argv[1], keep_default_na=False, na_values=[''])
    if list(frame.columns) != header or len(frame) != len(rows) - 1:
        sys.exit('pandas reads %r' % (frame.shape,))
    for name in header:
        if name != 'model' and not name.startswith('time') and frame[name].dtype.kind != 'f' \
                and frame[name].dtype.kind != 'i':
            sys.exit('pandas reads %s as %s' % (name, frame[name].dtype))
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
  EXPECT_TRUE(told_.Errors().isEmpty());
}

// A second at the line's fastest rate (8,378 Euler frames of 11 bytes) in the reads the pump
// makes (10,241 bytes, frames cut at their edges): every frame has its row, in order.
// Logging paused (the window's log button): the rows of a block are forgotten at its end,
// neither written nor counted as written.
TEST_F(LogWriterTest, RowsForgottenWhilePausedAreNotCounted) {
  struct Pausable : DecoderSink {
    explicit Pausable(LogWriter& l) : log(l) {}
    void OnFrames(const FrameRun& run) override { log.OnFrames(run); }
    void OnBlockEnd() override {
      if (paused) {
        log.DropPending();
      } else {
        log.OnBlockEnd();
      }
    }
    LogWriter& log;
    bool paused = true;
  } sink(log_);
  CsvRig rig(log_, "KQ620");
  rig.decoder.SetSink(sink);
  ASSERT_EQ(log_.StartNew(), QString());
  rig.Feed(Cat({BuildEulerFrame(1, 2, 3), BuildEulerFrame(4, 5, 6)}), ModuleModel::kKq620);
  sink.paused = false;
  rig.Feed(BuildEulerFrame(7, 8, 9), ModuleModel::kKq620);
  const QByteArray text = ReadAll(log_.fileName());
  EXPECT_EQ(text.count('\n'), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(",0.07,0.08,0.09,")) << text.toStdString();
  EXPECT_EQ(log_.rowsWritten(), 1u);
}

TEST_F(LogWriterTest, CsvKeepsEveryFrameAtTheLineLimit) {
  constexpr int kFrames = 8378;
  constexpr std::size_t kRead = 10241;
  Bytes stream;
  for (int i = 0; i < kFrames; ++i) {
    const Bytes frame = BuildEulerFrame(static_cast<int16_t>(i), 0, 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  CsvRig rig(log_, QStringLiteral("KQ620"));
  ASSERT_EQ(log_.StartNew(), QString());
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
    ASSERT_EQ(fields.size(), 29) << i;
    ASSERT_EQ(fields[2], QByteArray::number(i / 100.0, 'f', 2)) << i;
    const double t = fields[1].toDouble();
    ASSERT_GE(t, lastT) << i;
    lastT = t;
    ASSERT_EQ(fields[19], "0") << i;
  }
  EXPECT_EQ(log_.rowsWritten(), uint64_t(kFrames));
  EXPECT_TRUE(told_.Errors().isEmpty());
}

// Next to earlier logs a CSV log numbers as the TXT log does, by its own name.
TEST_F(LogWriterTest, ACsvLogTakesTheNextFreeName) {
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
    LogWriter log(clock_, kMessages, folder.path());
    log.SetFormat(LogFormat::kCsv);
    EXPECT_EQ(log.StartNew(), QString());
    EXPECT_EQ(log.fileName(), folder.filePath(r.name));
    EXPECT_EQ(ReadAll(log.fileName()), kCsvHeaderLine);
    for (const QString& name : r.existing) EXPECT_EQ(ReadAll(folder.filePath(name)), "earlier");
  }
}

// A CSV log deleted while open goes on in a new CSV file, header first; t and the drops go on
// counting from the first start.
TEST_F(LogWriterTest, ADeletedCsvLogGoesOnInANewCsvFile) {
  CsvRig rig(log_, QStringLiteral("KQ620"));
  ASSERT_EQ(log_.StartNew(), QString());
  const QString deleted = log_.fileName();
  rig.Feed(Cat({BadSum(BuildEulerFrame(0, 0, 0)), BuildEulerFrame(1, 2, 3)}), ModuleModel::kKq620);
  ASSERT_TRUE(QFile::remove(deleted));
  clock_.ms = 3000;
  clock_.utcMs += 2000;
  rig.Feed(BuildEulerFrame(4, 5, 6), ModuleModel::kKq620);
  const QString next = Path("2024.05.01-14.03.07-1.CSV");
  EXPECT_EQ(told_.Errors(), QStringList{"error: " + deleted + " gone, on in " + next});
  EXPECT_EQ(log_.fileName(), next);
  EXPECT_EQ(
      ReadAll(next).toStdString(),
      (kCsvHeaderLine + "2024-05-01T14:03:09.000Z,2.000,0.04,0.05,0.06,,,,,"
                        ",,,,,,,,,KQ620,1,,,,,,,,,\r\n")
          .toStdString());
}

// A disk that fills up inside a block's rows keeps the rows that fit whole.
TEST_F(LogWriterTest, ACsvBlockCutShortKeepsItsWholeRows) {
  CsvRig rig(log_, QStringLiteral("KQ620"));
  const Bytes block =
      Cat({BuildEulerFrame(1, 1, 1), BuildEulerFrame(2, 2, 2), BuildEulerFrame(3, 3, 3)});
  const QByteArray row1 =
      "2024-05-01T14:03:07.000Z,0.000,0.01,0.01,0.01,,,,,"
      ",,,,,,,,,KQ620,0,,,,,,,,,\r\n";
  {
    const test::FileSizeLimit limit(kCsvHeaderLine.size() + row1.size() * 3 / 2);
    ASSERT_TRUE(limit.ok());
    ASSERT_EQ(log_.StartNew(), QString());
    rig.Feed(block, ModuleModel::kKq620);
    rig.Feed(block, ModuleModel::kKq620);
  }
  EXPECT_EQ(ReadAll(Path("2024.05.01-14.03.07.CSV")).toStdString(),
            (kCsvHeaderLine + row1).toStdString());
  EXPECT_EQ(told_.Errors(), QStringList{"error: " + ErrnoText(EFBIG)});
  EXPECT_FALSE(log_.open());
  EXPECT_EQ(log_.rowsWritten(), 1u);
}

}  // namespace
}  // namespace kq
