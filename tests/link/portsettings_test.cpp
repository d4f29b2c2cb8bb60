#include "link/portsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "link/inifile.h"

namespace kq {
namespace {

const PortSettingsText kDefaults{"/dev/ttyS0", "115200", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"};

class PortSettingsFileTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath("KQ Electronic/Basic_Set_620.ini"); }
  void WriteRaw(const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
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
  EXPECT_EQ(text,
            "[串口设置]\r\n端口号=/dev/pts/7\r\n波特率=9600\r\n数据位=7\r\n"
            "校验位=EVEN_PARITY\r\n停止位=TWOSTOPBITS\r\n型号=KQ630\r\n");
}

TEST_F(PortSettingsFileTest, MissingFolderIsCreatedAndDefaultsKept) {
  PortSettingsFile file(Path());
  const PortSettingsText loaded = file.Load(kDefaults);
  EXPECT_TRUE(QDir(QFileInfo(Path()).absolutePath()).exists());
  EXPECT_EQ(loaded.port, kDefaults.port);
  EXPECT_EQ(loaded.baudRate, kDefaults.baudRate);
}

struct MalformedCase {
  const char* name;
  QByteArray file;
  PortSettingsText expected;
};

TEST_F(PortSettingsFileTest, DamagedFilesLoadWhatTheyCan) {
  QStringEncoder gbk("GBK");
  const QByteArray gbkFile =
      gbk.encode(QStringLiteral("[串口设置]\r\n端口号=COM5\r\n波特率=57600\r\n"));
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
  WriteRaw("; notes\r\n[Window]\r\nleft=3\r\n\r\n[串口设置]\r\n波特率=9600\r\nextra=1\r\n");
  ASSERT_FALSE(
      PortSettingsFile(Path()).Save({"COM3", "115200", "8", "NO_PARITY", "ONESTOPBIT", "KQ620"}));
  const IniFile ini = IniFile::FromBytes(ReadRaw());
  EXPECT_EQ(ini.Value("Window", "left"), "3");
  EXPECT_EQ(ini.Value("串口设置", "extra"), "1");
  EXPECT_EQ(ini.Value("串口设置", "波特率"), "115200");
  EXPECT_EQ(ini.Value("串口设置", "端口号"), "COM3");
  EXPECT_TRUE(QString::fromUtf8(ReadRaw()).startsWith("; notes\r\n"));
}

TEST_F(PortSettingsFileTest, UnwritableFolderReportsAndLeavesTheOldFile) {
  if (geteuid() == 0) {
    // root writes anywhere; a path under a regular file can never be written.
    WriteRaw("x");
    const QString blocked = Path() + "/Basic_Set_620.ini";
    const auto error = PortSettingsFile(blocked).Save(kDefaults);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Unable to write to " + blocked);
    EXPECT_EQ(ReadRaw(), "x");
    return;
  }
  WriteRaw("[串口设置]\n端口号=COM1\n");
  const QString folder = QFileInfo(Path()).absolutePath();
  chmod(folder.toLocal8Bit().constData(), 0500);
  const auto error = PortSettingsFile(Path()).Save(kDefaults);
  chmod(folder.toLocal8Bit().constData(), 0700);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Unable to write to " + Path());
  EXPECT_EQ(ReadRaw(), "[串口设置]\n端口号=COM1\n");
}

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
