// A small INI file editor that keeps every line it does not touch byte for byte, so
// other tools' sections, comments and encodings in the same file survive our writes.
#ifndef KQ_LINK_INIFILE_H
#define KQ_LINK_INIFILE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace kq {

enum class IniEncoding { kUtf8, kGbk };

class IniFile {
 public:
  // Each line is decoded on its own, in every one of UTF-8 and GBK that accepts its
  // bytes. Short GBK text is often valid UTF-8 too; such a line is read first as
  // what the file's unambiguous lines mostly are (UTF-8 on a tie). A line neither
  // accepts keeps its place; it just never matches a section or key.
  static IniFile FromBytes(const QByteArray& bytes);

  // A section or key matches when any reading of its line names it, without regard
  // to case; the first match wins, and the value comes from the reading that matched.
  std::optional<QString> Value(const QString& section, const QString& key) const;
  // Replaces the key's line in place, or adds it at the end of the section (after
  // its last entry, before blank separators); the section is added at the end of the
  // file only when no section of that name exists. A value that already reads back
  // the same leaves its line untouched.
  void SetValue(const QString& section, const QString& key, const QString& value);

  // Untouched lines come out as they were read; only lines set here are encoded,
  // in `encoding` where that text reads back the same, else in UTF-8.
  QByteArray ToBytes(IniEncoding encoding) const;

 private:
  struct Line {
    QByteArray bytes;         // as read, without the line ending
    QByteArray ending;        // "\r\n", "\n", or what ended the last line
    QList<QString> readings;  // most likely first; none when neither encoding fits
    bool changed = false;     // readings.front() is ours and is encoded on write
  };

  int FindSection(const QString& section) const;  // index of the header line or -1
  int SectionEnd(int header) const;               // index after the section's last line
  // Index of the key's line or -1; `reading` receives the reading that matched.
  int FindKey(int header, const QString& key, QString* reading = nullptr) const;
  void Insert(int index, const QString& text);

  std::vector<Line> lines_;
  bool bom_ = false;
  QByteArray newLine_ = "\r\n";  // for added lines: the file's own ending
};

}  // namespace kq

#endif  // KQ_LINK_INIFILE_H
