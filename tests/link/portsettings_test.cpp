/*
 * Pins down what the port settings file restores, what a write leaves untouched and how failures
 * are reported. Most tests put exact bytes on disk, run a PortSettingsFile on the same path and
 * compare the loaded values or the resulting bytes. Port settings and options share the file but
 * sit in separate sections, so a write to one must preserve the other. The writing calls return an
 * error text or nothing, which is why success is asserted as false. Permission bits do not stop
 * root, so two tests take another route when run as root.
 */
#include "link/portsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/inifile.h"

namespace kq {
namespace {

// Passed to Load as the values to fall back on. The first test saves a set that differs in all six
// fields, so a fallback there cannot pass for a restored value.
const PortSettingsText kDefaults{"/dev/ttyS0", "115200", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"};

// GoogleTest builds a new fixture for each test, so no file carries over from one test to the
// next. The subfolder in Path() does not exist at first; a test that needs it gets it from
// WriteRaw, from mkpath or from the code under test.
class PortSettingsFileTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath("KQ Electronic/Basic_Set_620.ini"); }
  // Replaces the whole file, so table rows can reuse one path. A failed assertion in here leaves
  // this helper but not the calling test.
  void WriteRaw(const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened gives the same empty array as an empty file, so compare with
  // non-empty bytes to prove that a file is there.
  QByteArray ReadRaw() const {
    QFile f(Path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
};

TEST_F(PortSettingsFileTest, SavedKeysComeBackAndTheModelDoesNot) {
  PortSettingsFile file(Path());
  const PortSettingsText saved{"/dev/pts/7", "9600", "7", "EVEN_PARITY", "TWOSTOPBITS", "KQ630"};
  ASSERT_FALSE(file.Save(saved));
  const PortSettingsText loaded = file.Load(kDefaults);
  EXPECT_EQ(loaded.port, "/dev/pts/7");
  EXPECT_EQ(loaded.baudRate, "9600");
  EXPECT_EQ(loaded.dataBits, "7");
  EXPECT_EQ(loaded.parity, "EVEN_PARITY");
  EXPECT_EQ(loaded.stopBits, "TWOSTOPBITS");
  EXPECT_EQ(loaded.model, "KQ620");  // start-up never restores the model

  // The section holds the six keys in order.
  const QString text = QString::fromUtf8(ReadRaw());
  // Compared as a whole to fix the key order and the CR LF endings of a new file. The model is
  // written although Load takes it from the fallback.
  EXPECT_EQ(text,
            "[串口设置]\r\n端口号=/dev/pts/7\r\n波特率=9600\r\n数据位=7\r\n"
            "校验位=EVEN_PARITY\r\n停止位=TWOSTOPBITS\r\n型号=KQ630\r\n");
}

// Nothing is written beforehand, so the folder found below was made by constructing the object or
// by Load.
TEST_F(PortSettingsFileTest, MissingFolderIsCreatedAndDefaultsKept) {
  PortSettingsFile file(Path());
  const PortSettingsText loaded = file.Load(kDefaults);
  EXPECT_TRUE(QDir(QFileInfo(Path()).absolutePath()).exists());
  EXPECT_EQ(loaded.port, kDefaults.port);
  EXPECT_EQ(loaded.baudRate, kDefaults.baudRate);
}

// The expected settings are spelled out in full: a field that the file does not supply usefully
// repeats the value from kDefaults.
struct MalformedCase {
  const char* name;
  QByteArray file;
  PortSettingsText expected;
};

TEST_F(PortSettingsFileTest, DamagedFilesLoadWhatTheyCan) {
  QStringEncoder gbk("GBK");
  const QByteArray gbkFile =
      gbk.encode(QStringLiteral("[串口设置]\r\n端口号=COM5\r\n波特率=57600\r\n"));
  // Each field falls back on its own, so one bad line does not cost the others. In the
  // broken-lines row the header without its bracket opens no section, and 38400 is still read
  // after the real one. 0x2580 is 8192 + 1280 + 128 = 9600, while 8.5 is no whole number and
  // leaves the data bits at 8.
  const MalformedCase cases[] = {
      {"empty", "", kDefaults},
      {"no section", "端口号=COM9\n", kDefaults},
      {"other section only", "[Other]\n端口号=COM9\n", kDefaults},
      {"broken lines kept out",
       "garbage line\n[串口设置\n[串口设置]\nnoequals\n波特率=38400\n=orphan\n",
       {"/dev/ttyS0", "38400", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"}},
      {"non-numbers fall back", "[串口设置]\n波特率=fast\n数据位=8.5\n", kDefaults},
      {"hex and blanks",
       "[串口设置]\n波特率 = 0x2580 \n数据位=  7\n",
       {"/dev/ttyS0", "9600", "7", "NO_PARITY", "ONESTOPBIT", "KQ620"}},
      {"CR LF and BOM",
       "\xEF\xBB\xBF[串口设置]\r\n校验位=ODD_PARITY\r\n",
       {"/dev/ttyS0", "115200", "8", "ODD_PARITY", "ONESTOPBIT", "KQ620"}},
      {"GBK from the Windows tools",
       gbkFile,
       {"COM5", "57600", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"}},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(c.file);
    const PortSettingsText got = PortSettingsFile(Path()).Load(kDefaults);
    EXPECT_EQ(got.port, c.expected.port);
    EXPECT_EQ(got.baudRate, c.expected.baudRate);
    EXPECT_EQ(got.dataBits, c.expected.dataBits);
    EXPECT_EQ(got.parity, c.expected.parity);
    EXPECT_EQ(got.stopBits, c.expected.stopBits);
  }
}

TEST_F(PortSettingsFileTest, SaveKeepsOtherSectionsAndLines) {
  // Save has to merge here: the baud rate is replaced, the five absent keys are added, and the
  // unknown key, the other section and the leading note stay.
  WriteRaw("; notes\r\n[Window]\r\nleft=3\r\n\r\n[串口设置]\r\n波特率=9600\r\nextra=1\r\n");
  ASSERT_FALSE(
      PortSettingsFile(Path()).Save({"COM3", "115200", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"}));
  // Read back through IniFile because Load does not return foreign keys such as extra.
  const IniFile ini = IniFile::FromBytes(ReadRaw());
  EXPECT_EQ(ini.Value("Window", "left"), "3");
  EXPECT_EQ(ini.Value("串口设置", "extra"), "1");
  EXPECT_EQ(ini.Value("串口设置", "波特率"), "115200");
  EXPECT_EQ(ini.Value("串口设置", "端口号"), "COM3");
  EXPECT_TRUE(QString::fromUtf8(ReadRaw()).startsWith("; notes\r\n"));
}

TEST_F(PortSettingsFileTest, UnwritableFolderReportsAndLeavesTheOldFile) {
  // Both writers go through the same atomic replace.
  const struct {
    const char* name;
    // Gives the error text, or nothing when the write succeeded.
    std::function<std::optional<QString>(const PortSettingsFile&)> write;
  } writers[] = {
      {"Save", [](const PortSettingsFile& f) { return f.Save(kDefaults); }},
      {"SetOption", [](const PortSettingsFile& f) { return f.SetOption("LogFolder", "/tmp"); }},
      {"Set", [](const PortSettingsFile& f) { return f.Set(kAutoReconnectOption, true); }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    if (geteuid() == 0) {
      // root writes anywhere; a path under a regular file can never be written.
      WriteRaw("x");
      const QString blocked = Path() + "/Basic_Set_620.ini";
      const auto error = w.write(PortSettingsFile(blocked));
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, "Unable to write to " + blocked);
      EXPECT_EQ(ReadRaw(), "x");
      continue;
    }
    WriteRaw("[串口设置]\n端口号=COM1\n");
    const QString folder = QFileInfo(Path()).absolutePath();
    // Takes away write permission on the folder, not on the file. The replacement needs to create
    // a new entry in the folder, so it must fail even though the old file itself is writable.
    chmod(folder.toLocal8Bit().constData(), 0500);
    const auto error = w.write(PortSettingsFile(Path()));
    // Restored before the assertions: a failing ASSERT_TRUE leaves the test at once, and the
    // temporary folder could not be emptied with the permission still missing.
    chmod(folder.toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Unable to write to " + Path());
    EXPECT_EQ(ReadRaw(), "[串口设置]\n端口号=COM1\n");
  }
}

TEST_F(PortSettingsFileTest, UnreadableFileIsNeverReplaced) {
  // Saving over a file we could not read would drop everything else it holds.
  if (geteuid() == 0) {
    // Root may open any file; this one opens but fails to read.
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    ASSERT_TRUE(QFile::link("/proc/self/mem", Path()));
  } else {
    WriteRaw("[Other]\nkeep=1\n");
    chmod(Path().toLocal8Bit().constData(), 0);
  }
  PortSettingsFile file(Path());
  // Both writers must read the existing file first and give up if that fails. Option and Load have
  // no way to report an error, so they answer as if nothing were saved.
  EXPECT_EQ(file.Save(kDefaults), "Unable to read " + Path());
  EXPECT_EQ(file.Set(kAutoReconnectOption, true), "Unable to read " + Path());
  EXPECT_EQ(file.Option("AutoReconnect"), std::nullopt);
  EXPECT_EQ(file.Load(kDefaults).port, kDefaults.port);
  if (geteuid() != 0) {
    // Made readable again so that the old bytes can be compared.
    chmod(Path().toLocal8Bit().constData(), 0600);
    EXPECT_EQ(ReadRaw(), "[Other]\nkeep=1\n");
  } else {
    // The content cannot be read here, so the link still being in place stands for the file not
    // having been replaced.
    EXPECT_EQ(QFileInfo(Path()).symLinkTarget(), "/proc/self/mem");
  }
}

// Lines and their bytes, with the line endings, for comparing files line by line.
QList<QByteArray> Lines(const QByteArray& bytes) {
  // The pieces joined together give the input again. A last line without a line feed is kept as it
  // is, so "a\nb" gives "a\n" and "b", and empty input gives no lines. Splitting on the byte also
  // works for GBK, where a line feed is not part of a two-byte character.
  QList<QByteArray> lines;
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype end = bytes.indexOf('\n', start);
    end = end < 0 ? bytes.size() : end + 1;
    lines.append(bytes.mid(start, end - start));
    start = end;
  }
  return lines;
}

// The file under test is the three parts joined. The section must begin with its header line,
// because the checks take its first line as the header.
struct ForeignFileCase {
  const char* name;
  QByteArray before;   // other sections around ours
  QByteArray section;  // our section as another writer left it
  QByteArray after;
};

TEST_F(PortSettingsFileTest, OtherWritersFilesRestoreAndSurviveASave) {
  QStringEncoder gbk("GBK");
  // The stated return type matters: encode returns an object that converts later and refers to its
  // input, here a temporary string. Converting to QByteArray inside the lambda happens while that
  // string still exists.
  auto g = [&gbk](const char* utf8) -> QByteArray { return gbk.encode(QString::fromUtf8(utf8)); };
  const QByteArray ours =
      "[串口设置]\r\n端口号=COM7\r\n波特率=57600\r\n数据位=7\r\n校验位=ODD_PARITY\r\n"
      "停止位=TWOSTOPBITS\r\n型号=KQ630\r\n";
  // The encoding cannot be settled once for the whole file. The first row has a byte that is
  // invalid UTF-8 outside our section, and the last has a GBK key inside a section whose header is
  // UTF-8. That last section also lacks the model, so Save has to add a line to it.
  const ForeignFileCase cases[] = {
      {"UTF-8 with one bad byte elsewhere", "[Window]\r\ntitle=caf\xE9 窗口\r\n", ours,
       "[备注]\r\n说明=中文说明\r\n"},
      {"GBK from the Windows tools", g("; 由旧版写入\r\n[窗口]\r\n标题=中文\r\n"),
       g(ours.constData()), g("[备注]\r\n说明=中文说明\r\n")},
      {"mixed, LF, BOM", "\xEF\xBB\xBF; notes\n[其他]\n" + g("名称=中文\n"),
       "[串口设置]\n端口号=COM7\n波特率=57600\n数据位=7\n" + g("校验位=ODD_PARITY\n") +
           "停止位=TWOSTOPBITS\n",
       "\n[Options]\nAutoReconnect=1\n"},
  };
  // Differs from the loaded values in every field, so a line left unchanged by Save would show.
  const PortSettingsText saved{"/dev/pts/3", "9600", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"};
  for (const ForeignFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(c.before + c.section + c.after);
    PortSettingsFile file(Path());
    const PortSettingsText loaded = file.Load(kDefaults);
    EXPECT_EQ(loaded.port, "COM7");
    EXPECT_EQ(loaded.baudRate, "57600");
    EXPECT_EQ(loaded.dataBits, "7");
    EXPECT_EQ(loaded.parity, "ODD_PARITY");
    EXPECT_EQ(loaded.stopBits, "TWOSTOPBITS");

    ASSERT_FALSE(file.Save(saved));
    const QByteArray out = ReadRaw();
    // Everything outside our section's entries is as it was, byte for byte.
    EXPECT_TRUE(out.startsWith(c.before + Lines(c.section).first()));
    // In the last row this part begins with a blank line, so the added model line has to go before
    // that blank line and not just before the next header.
    EXPECT_TRUE(out.endsWith(c.after));
    const QList<QByteArray> lines = Lines(out);
    EXPECT_EQ(lines.count(Lines(c.section).first()), 1);  // one section header, no second
    // The search text is UTF-8. In the GBK row it must not occur at all, or Save would have added
    // a second section beside the GBK one.
    EXPECT_EQ(out.count("[串口设置]"), c.section.startsWith("[串口设置]") ? 1 : 0);
    const PortSettingsText again = file.Load(kDefaults);
    EXPECT_EQ(again.port, saved.port);
    EXPECT_EQ(again.baudRate, saved.baudRate);
    EXPECT_EQ(again.parity, saved.parity);
    EXPECT_EQ(again.stopBits, saved.stopBits);
    EXPECT_EQ(IniFile::FromBytes(out).Value("串口设置", "型号"), "KQ620");
  }
}

TEST_F(PortSettingsFileTest, OptionsRoundTripAndKeepTheRest) {
  PortSettingsFile file(Path());
  EXPECT_EQ(file.Option("LogFolder"), std::nullopt);  // no file yet
  EXPECT_FALSE(file.Get(kAutoReconnectOption));

  ASSERT_FALSE(file.Set(kAutoReconnectOption, true));  // creates folder and file
  EXPECT_TRUE(file.Get(kAutoReconnectOption));
  EXPECT_EQ(ReadRaw(), "[Options]\r\nAutoReconnect=1\r\n");

  // The Options section comes last and the lines end in LF, so the expected result is this text
  // unchanged, followed by the options.
  const QByteArray rest = "; notes\n[串口设置]\n端口号=COM1\n[Other]\nname=caf\xE9\n";
  WriteRaw(rest + "[Options]\nAutoReconnect=1\n");
  ASSERT_FALSE(file.Set(kAutoReconnectOption, false));
  ASSERT_FALSE(file.Set(kLogFolderOption, QStringLiteral("/home/用户/日志")));
  ASSERT_FALSE(file.Set(kLogFormatOption, LogFormat::kCsv));
  ASSERT_FALSE(file.Set(kCaptureOption, true));
  // AutoReconnect changes in place; the new keys follow in the order they were set and take over
  // the LF endings of the file.
  EXPECT_EQ(ReadRaw(), rest +
                           "[Options]\nAutoReconnect=0\nLogFolder=/home/用户/日志\nLogFormat=CSV\n"
                           "Capture=1\n");
  EXPECT_FALSE(file.Get(kAutoReconnectOption));
  EXPECT_EQ(file.Get(kLogFolderOption), "/home/用户/日志");
  EXPECT_EQ(file.Get(kLogFormatOption), LogFormat::kCsv);
  EXPECT_TRUE(file.Get(kCaptureOption));
  EXPECT_EQ(file.Option("Missing"), std::nullopt);

  // The options and the port settings never disturb each other.
  ASSERT_FALSE(file.Save(kDefaults));
  EXPECT_EQ(file.Get(kLogFolderOption), "/home/用户/日志");
  // With empty fallbacks, the port can only have come from the file.
  EXPECT_EQ(file.Load({}).port, kDefaults.port);
}

// A typed key read from the file and written back as it reads; the value as text.
struct ThroughKey {
  // Hides the value type behind run, so that keys of different types fit in one table column. The
  // key is captured by copy because the stored function outlives the constructor's argument.
  template <typename T>
  ThroughKey(OptionKey<T> key)  // NOLINT: a table row names its key
      : name(key.entry().key), run([key](const PortSettingsFile& file) {
          const T value = file.Get(key);
          EXPECT_FALSE(file.Set(key, value));
          return OptionText(value);
        }) {}
  // A view, not a copy: the text of the key's entry has to outlive this row.
  std::string_view name;
  std::function<QString(const PortSettingsFile&)> run;
};

// Every key of the table: what it reads as with nothing saved and with a bad value, and that
// each value it can hold reads back as itself and is written in the bytes the file holds.
TEST_F(PortSettingsFileTest, EveryOptionKeyReadsItsDefaultAndRoundTrips) {
  // Ranges are taken or dropped as a whole: 16,0,4900 reads as empty instead of keeping its good
  // parts, yet parts may be left out, as in ",,4900".
  const struct {
    ThroughKey key;
    const char* fallback;             // with nothing saved, and for the bad value
    const char* bad;                  // does not read as the key's type; nullptr: none
    std::vector<const char*> values;  // as saved
  } cases[] = {
      {kAutoReconnectOption, "0", "true", {"1", "0"}},
      {kLogFormatOption, "TXT", "xml", {"CSV", "TXT"}},
      {kLogFolderOption, "", nullptr, {"/data/日志", "relative dir"}},
      {kCaptureOption, "0", "yes", {"1", "0"}},
      {kRangesOption, "", "16,0,4900", {"16,2000,4900", "16,2000", ",,4900"}},
      {kChartTimeAxisOption, "0", "yes", {"1", "0"}},
      {kLanguageOption, "zh_CN", "fr", {"en", "zh_CN"}},
  };
  // Ties the cases to the key table by count, so adding a key without a row here stops the test.
  ASSERT_EQ(std::size(cases), std::size(kOptionKeys)) << "a key of the table has no case here";
  for (const auto& c : cases) {
    const std::string key(c.key.name);
    SCOPED_TRACE(key);
    PortSettingsFile file(Path());
    // Needed for each row, because run also writes and the row before has left its file behind.
    QFile::remove(Path());
    EXPECT_EQ(c.key.run(file), c.fallback) << "nothing saved";
    if (c.bad) {
      WriteRaw(QByteArray("[Options]\n") + key.c_str() + "=" + c.bad + "\n");
      EXPECT_EQ(c.key.run(file), c.fallback) << c.bad;
    }
    for (const char* v : c.values) {
      const QByteArray saved = QByteArray("[Options]\n") + key.c_str() + "=" + v + "\n";
      WriteRaw(saved);
      // Covers both directions: run returns the value it read as text and has also saved it, so
      // the next line can compare the file.
      EXPECT_EQ(c.key.run(file), QString::fromUtf8(v));
      EXPECT_EQ(ReadRaw(), saved) << "a value written back as it reads changes no byte";
    }
  }
}

// The value must be exactly 1 once outer blanks are gone; 11, true and an empty value all read as
// off. The section counts too, though its name may be in lower case.
TEST_F(PortSettingsFileTest, SwitchesAreOnOnlyForOne) {
  const struct {
    const char* file;
    bool on;
  } cases[] = {{"[Options]\nAutoReconnect=1\n", true},   {"[options]\nautoreconnect = 1 \n", true},
               {"[Options]\nAutoReconnect=0\n", false},  {"[Options]\nAutoReconnect=true\n", false},
               {"[Options]\nAutoReconnect=\n", false},   {"[Other]\nAutoReconnect=1\n", false},
               {"[Options]\nAutoReconnect=11\n", false}, {"", false}};
  for (const auto& c : cases) {
    for (const OptionKey<bool>& key :
         {kAutoReconnectOption, kCaptureOption, kChartTimeAxisOption}) {
      QByteArray file(c.file);
      // Puts the tried key in place of either spelling, so the same rows serve all three switches.
      // In the lower-case row just the section name stays lower case.
      file.replace("AutoReconnect", key.entry().key).replace("autoreconnect", key.entry().key);
      WriteRaw(file);
      EXPECT_EQ(PortSettingsFile(Path()).Get(key), c.on) << file.constData();
    }
  }
}

// The whole text must be a number apart from outer blanks: 8.0 and 12a are refused, not cut to 8
// and 12, and 0x needs a digit after it. Negative numbers pass, so a caller that needs a range
// must check it.
TEST(ParseWholeNumber, AcceptsDecimalAndHexOnly) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"115200", 115200},    {" 8 ", 8},
               {"0x10", 16},          {"-5", -5},
               {"", std::nullopt},    {"8.0", std::nullopt},
               {"12a", std::nullopt}, {"0x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kq
