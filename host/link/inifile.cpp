#include "link/inifile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kq {
namespace {

std::optional<QString> SectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
    return t.mid(1, t.size() - 2).trimmed();
  return std::nullopt;
}

std::optional<QString> KeyOf(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq <= 0 || line.trimmed().startsWith(u';')) return std::nullopt;
  return line.left(eq).trimmed();
}

}  // namespace

IniFile IniFile::FromText(const QString& text) {
  IniFile ini;
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ini.lines_ = normalised.split(u'\n');
  if (!ini.lines_.isEmpty() && ini.lines_.last().isEmpty()) ini.lines_.removeLast();
  return ini;
}

IniFile IniFile::FromBytes(const QByteArray& bytes) {
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(body);
  if (utf8.hasError()) {
    // Files written by the Windows tools are in the Chinese code page.
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) text = gbk.decode(body);
  }
  return FromText(text);
}

int IniFile::FindSection(const QString& section) const {
  for (int i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (name && name->compare(section, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

int IniFile::SectionEnd(int header) const {
  int i = header + 1;
  while (i < lines_.size() && !SectionName(lines_[i])) ++i;
  return i;
}

int IniFile::FindKey(int header, const QString& key) const {
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const auto k = KeyOf(lines_[i]);
    if (k && k->compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  const int header = FindSection(section);
  if (header < 0) return std::nullopt;
  const int line = FindKey(header, key);
  if (line < 0) return std::nullopt;
  const QString& l = lines_[line];
  return l.mid(l.indexOf(u'=') + 1).trimmed();
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
  const QString entry = key + u'=' + value;
  int header = FindSection(section);
  if (header < 0) {
    lines_.append(u'[' + section + u']');
    lines_.append(entry);
    return;
  }
  const int line = FindKey(header, key);
  if (line >= 0) {
    lines_[line] = entry;
    return;
  }
  int end = SectionEnd(header);
  while (end > header + 1 && lines_[end - 1].trimmed().isEmpty()) --end;  // before blank separators
  lines_.insert(end, entry);
}

QString IniFile::ToText() const {
  QString text;
  for (const QString& l : lines_) text += l + QStringLiteral("\r\n");
  return text;
}

QByteArray IniFile::ToBytes(IniEncoding encoding) const {
  if (encoding == IniEncoding::kGbk) {
    QStringEncoder gbk("GBK");
    if (gbk.isValid()) return gbk.encode(ToText());
  }
  return ToText().toUtf8();
}

}  // namespace kq
