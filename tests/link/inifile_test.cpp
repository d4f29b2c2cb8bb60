/*
 * Table tests for an INI reader and writer whose files may mix UTF-8 and GBK from line to line.
 * The read table parses raw bytes and looks up one key per row. The write table applies edits,
 * serialises once, compares the bytes exactly, then parses the result again to see that the edits
 * survive. Parsing is told no encoding, so a line has to be recognised from its bytes and, where
 * those fit both encodings, from the rest of the file.
 */
#include "link/inifile.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <vector>

namespace kq {
namespace {

// encode() returns a proxy that converts when it becomes a QByteArray, here on return while the
// encoder still exists.
QByteArray Gbk(const char* utf8) {
  QStringEncoder gbk("GBK");
  return gbk.encode(QString::fromUtf8(utf8));
}

struct ReadCase {
  const char* name;
  QByteArray file;
  const char* section;
  const char* key;
  // nullopt means the lookup must find no such key.
  std::optional<QString> value;
};

TEST(IniFile, EachLineIsReadInItsOwnEncoding) {
  // The ambiguous rows rest on 停止位, whose GBK bytes CD A3 D6 B9 CE BB are also three valid
  // two-byte UTF-8 sequences. Under LogFolder the same bytes must read as 停止位 when other lines are
  // plainly GBK, but as those three UTF-8 characters when a header is plainly UTF-8. As a key they
  // must be found by name even below a UTF-8 header. B4 30 fits neither encoding: 30 is no GBK
  // trail byte and B4 cannot start a UTF-8 character.
  const ReadCase cases[] = {
      {"UTF-8 key after a bad byte elsewhere",
       "[A]\r\nname=caf\xE9\r\n[串口设置]\r\n端口号=COM4\r\n", "串口设置", "端口号", "COM4"},
      {"GBK from the Windows tools", Gbk("[串口设置]\r\n端口号=COM5\r\n"), "串口设置", "端口号",
       "COM5"},
      {"GBK value in a UTF-8 section", "[串口设置]\r\n端口号=COM1\r\n" + Gbk("型号=中文\r\n"),
       "串口设置", "型号", "中文"},
      {"UTF-8 value in a GBK section", Gbk("[串口设置]\r\n") + "型号=中文\r\n", "串口设置", "型号",
       "中文"},
      // "停止位" in GBK happens to be valid UTF-8 as well.
      {"GBK that also passes as UTF-8", Gbk("[串口设置]\r\n停止位=TWOSTOPBITS\r\n"), "串口设置",
       "停止位", "TWOSTOPBITS"},
      {"lone GBK line that also passes as UTF-8", "[串口设置]\r\n" + Gbk("停止位=ONESTOPBIT\r\n"),
       "串口设置", "停止位", "ONESTOPBIT"},
      {"GBK file reads its ambiguous values as GBK",
       Gbk("[其他]\r\n说明=中文\r\n[Options]\r\nLogFolder=停止位\r\n"), "Options", "LogFolder",
       "停止位"},
      {"UTF-8 file reads its ambiguous values as UTF-8",
       "[说明]\r\n[Options]\r\n" + Gbk("LogFolder=停止位\r\n"), "Options", "LogFolder",
       QString::fromUtf8(Gbk("停止位"))},
      {"BOM", "\xEF\xBB\xBF[串口设置]\r\n端口号=COM2\r\n", "串口设置", "端口号", "COM2"},
      {"LF endings", "[Options]\nAutoReconnect=1\n", "Options", "AutoReconnect", "1"},
      {"no final line ending", "[Options]\nAutoReconnect=1", "Options", "AutoReconnect", "1"},
      {"names ignore case", "[options]\r\nautoreconnect = 1 \r\n", "Options", "AutoReconnect", "1"},
      {"comment is no key", "[串口设置]\r\n;端口号=COM9\r\n", "串口设置", "端口号", std::nullopt},
      {"first of two sections", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k", "1"},
      // Bytes neither encoding accepts still start a section of their own.
      {"keys under an undecodable header", "[串口设置]\r\n[\xB4\x30]\r\n端口号=COM9\r\n",
       "串口设置", "端口号", std::nullopt},
      {"undecodable key line", "[串口设置]\r\n\xB4\x30=1\r\n端口号=COM6\r\n", "串口设置", "端口号",
       "COM6"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IniFile::FromBytes(c.file).Value(QString::fromUtf8(c.section), c.key), c.value);
  }
}

struct Edit {
  const char* section;
  const char* key;
  const char* value;
};

struct WriteCase {
  const char* name;
  QByteArray file;
  std::vector<Edit> edits;
  // A preference for the lines that are set: UTF-8 is expected anyway where GBK lacks a character
  // or its bytes would be read back as UTF-8.
  IniEncoding encoding;
  QByteArray expected;
};

TEST(IniFile, WritesOnlyTheLinesItSets) {
  // Stays GBK in the expected bytes even though the lines set before it go out as UTF-8.
  const QByteArray gbkOther = Gbk("[其他]\r\n说明=中文说明\r\n");
  // Line endings are settled line by line: in the mixed row the replaced line keeps its \r\n while
  // the added one gets the \n of the first line, and an empty file starts with \r\n. A changed
  // value rewrites its whole line, so odd spacing and a trailing remark go; setting the value
  // already there leaves the bytes alone, even under kGbk.
  const WriteCase cases[] = {
      {"bad byte in another section stays",
       "[A]\r\nname=caf\xE9\r\n[串口设置]\r\n端口号=COM1\r\n",
       {{"串口设置", "端口号", "COM3"}},
       IniEncoding::kUtf8,
       "[A]\r\nname=caf\xE9\r\n[串口设置]\r\n端口号=COM3\r\n"},
      {"GBK section is reused, not repeated",
       Gbk("[串口设置]\r\n端口号=COM5\r\n") + gbkOther,
       {{"串口设置", "端口号", "COM3"}, {"串口设置", "型号", "KQ620"}},
       IniEncoding::kUtf8,
       Gbk("[串口设置]\r\n") + "端口号=COM3\r\n型号=KQ620\r\n" + gbkOther},
      {"ambiguous GBK key is replaced, not repeated",
       Gbk("[串口设置]\r\n停止位=ONESTOPBIT\r\n"),
       {{"串口设置", "停止位", "TWOSTOPBITS"}},
       IniEncoding::kUtf8,
       Gbk("[串口设置]\r\n") + "停止位=TWOSTOPBITS\r\n"},
      {"GBK that would pass as UTF-8 goes out as UTF-8",
       "[A]\r\n",
       {{"A", "k", "停止位"}},
       IniEncoding::kGbk,
       "[A]\r\nk=停止位\r\n"},
      {"GBK where the platform writes GBK",
       Gbk("[串口设置]\r\n端口号=COM5\r\n"),
       {{"串口设置", "端口号", "中文"}},
       IniEncoding::kGbk,
       Gbk("[串口设置]\r\n端口号=中文\r\n")},
      {"a character GBK lacks goes out as UTF-8",
       "[A]\r\n",
       {{"A", "k", "😀"}},
       IniEncoding::kGbk,
       "[A]\r\nk=😀\r\n"},
      {"BOM kept",
       "\xEF\xBB\xBF[串口设置]\r\n端口号=COM1\r\n",
       {{"串口设置", "端口号", "COM2"}},
       IniEncoding::kUtf8,
       "\xEF\xBB\xBF[串口设置]\r\n端口号=COM2\r\n"},
      {"LF file gets LF lines",
       "[A]\nx=1\n[串口设置]\n端口号=COM1\n",
       {{"串口设置", "波特率", "9600"}, {"Options", "AutoReconnect", "1"}},
       IniEncoding::kUtf8,
       "[A]\nx=1\n[串口设置]\n端口号=COM1\n波特率=9600\n[Options]\nAutoReconnect=1\n"},
      {"mixed endings keep their own",
       "[串口设置]\n端口号=COM1\r\n",
       {{"串口设置", "端口号", "COM2"}, {"串口设置", "型号", "KQ630"}},
       IniEncoding::kUtf8,
       "[串口设置]\n端口号=COM2\r\n型号=KQ630\n"},
      {"unterminated last line is ended first",
       "[串口设置]\n端口号=COM1",
       {{"串口设置", "波特率", "9600"}},
       IniEncoding::kUtf8,
       "[串口设置]\n端口号=COM1\n波特率=9600\n"},
      {"new file",
       "",
       {{"Options", "AutoReconnect", "0"}},
       IniEncoding::kUtf8,
       "[Options]\r\nAutoReconnect=0\r\n"},
      {"comments and look-alikes kept",
       "; notes\r\n[串口设置]\r\n;端口号=old\r\n  端口号 = COM1 ; typed\r\n",
       {{"串口设置", "端口号", "COM2"}},
       IniEncoding::kUtf8,
       "; notes\r\n[串口设置]\r\n;端口号=old\r\n端口号=COM2\r\n"},
      {"same value keeps the line as written",
       "[串口设置]\r\n 端口号 = COM1\r\n",
       {{"串口设置", "端口号", "COM1"}},
       IniEncoding::kGbk,
       "[串口设置]\r\n 端口号 = COM1\r\n"},
      {"new key before the blank separator",
       "[串口设置]\r\n端口号=COM1\r\n\r\n[A]\r\nx=1\r\n",
       {{"串口设置", "型号", "KQ620"}},
       IniEncoding::kUtf8,
       "[串口设置]\r\n端口号=COM1\r\n型号=KQ620\r\n\r\n[A]\r\nx=1\r\n"},
      {"new key stays out of an undecodable section",
       "[串口设置]\r\n[\xB4\x30]\r\n波特率=1\r\n",
       {{"串口设置", "波特率", "9600"}},
       IniEncoding::kUtf8,
       "[串口设置]\r\n波特率=9600\r\n[\xB4\x30]\r\n波特率=1\r\n"},
      {"line break in a value cannot add a key",
       "[A]\r\n",
       {{"A", "k", "a\r\nforged=1"}},
       IniEncoding::kUtf8,
       "[A]\r\nk=a  forged=1\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini = IniFile::FromBytes(c.file);
    // Edits build up in order on one object, and the encoding is given only once they are all in.
    for (const Edit& e : c.edits) ini.SetValue(QString::fromUtf8(e.section), e.key, e.value);
    const QByteArray out = ini.ToBytes(c.encoding);
    EXPECT_EQ(out, c.expected);
    // What was set reads back from the written bytes.
    const IniFile back = IniFile::FromBytes(out);
    for (const Edit& e : c.edits) {
      QString value = QString::fromUtf8(e.value);
      // Each break character is expected as one space, so a\r\nforged=1 becomes a, two spaces,
      // forged=1 on a single line. Value() also drops outer spaces, hence the trimmed() below.
      value.replace(u'\r', u' ').replace(u'\n', u' ');
      EXPECT_EQ(back.Value(QString::fromUtf8(e.section), e.key), value.trimmed()) << e.key;
    }
  }
}

}  // namespace
}  // namespace kq
