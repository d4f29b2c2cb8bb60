// A small INI file editor that keeps every line it does not touch, so other
// tools' sections and comments in the same file survive our writes.
#ifndef KQ_LINK_INIFILE_H
#define KQ_LINK_INIFILE_H

#include <QString>
#include <QStringList>
#include <optional>

namespace kq {

enum class IniEncoding { kUtf8, kGbk };

class IniFile {
 public:
  // Parses text already decoded to Unicode. Lines that are neither a section
  // header nor key=value are kept verbatim and otherwise ignored.
  static IniFile FromText(const QString& text);
  // Reads bytes that may be UTF-8 (with or without BOM) or GBK.
  static IniFile FromBytes(const QByteArray& bytes);

  std::optional<QString> Value(const QString& section, const QString& key) const;
  // Replaces the key's value in place, or appends it to the section (created at the end).
  void SetValue(const QString& section, const QString& key, const QString& value);

  QString ToText() const;
  QByteArray ToBytes(IniEncoding encoding) const;

 private:
  int FindSection(const QString& section) const;  // index of the header line or -1
  int SectionEnd(int header) const;               // index after the section's last line
  int FindKey(int header, const QString& key) const;

  QStringList lines_;
};

}  // namespace kq

#endif  // KQ_LINK_INIFILE_H
