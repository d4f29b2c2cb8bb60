/*
 * Splits an INI file into lines, looks entries up in their decoded text and joins the lines again.
 * FromBytes keeps for each line the raw bytes and up to two readings; Value and SetValue find the
 * section header first, then search for the key up to the next header. SetValue marks the lines it
 * writes as changed, and ToBytes encodes just those, copying the raw bytes of the rest.
 */
#include "link/inifile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kq {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// Stateless makes a character cut off at the end of the line an error. The conversion to QString
// does the decoding, so hasError has to be asked after it. A codec the platform lacks gives no
// reading.
std::optional<QString> DecodeAs(QStringDecoder&& decoder, const QByteArray& bytes) {
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QString> Utf8(const QByteArray& bytes) {
  return DecodeAs(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless), bytes);
}

// Lines written by the Windows tools are in the Chinese code page.
std::optional<QString> Gbk(const QByteArray& bytes) {
  return DecodeAs(QStringDecoder("GBK", QStringDecoder::Flag::Stateless), bytes);
}

QByteArray Encode(const QString& text, IniEncoding encoding) {
  if (encoding == IniEncoding::kGbk) {
    QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
    if (gbk.isValid()) {
      // "模" alone is C4 A3 in GBK, which is also valid UTF-8, so it is written in UTF-8; "模型" adds
      // D0 CD, which is not, and stays GBK. Plain ASCII falls through too, with the same bytes
      // either way.
      const QByteArray bytes = gbk.encode(text);
      // Only bytes no reader could take for UTF-8, and that hold every character.
      if (!gbk.hasError() && !Utf8(bytes) && Gbk(bytes) == text) return bytes;
    }
  }
  return text.toUtf8();
}

std::optional<QString> SectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
    return t.mid(1, t.size() - 2).trimmed();
  return std::nullopt;
}

std::optional<QString> KeyOf(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  // A line starting with '=' has no key, and a comment line is skipped even when it holds '='.
  if (eq <= 0 || line.trimmed().startsWith(u';')) return std::nullopt;
  return line.left(eq).trimmed();
}

bool Terminated(const QByteArray& ending) { return ending.endsWith('\n'); }

bool Names(const std::optional<QString>& name, const QString& wanted) {
  return name && name->compare(wanted, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniFile IniFile::FromBytes(const QByteArray& bytes) {
  IniFile ini;
  QByteArray body = bytes;
  if (body.startsWith(kBom)) {
    ini.bom_ = true;
    body.remove(0, 3);
  }
  struct Read {
    std::optional<QString> utf8, gbk;
  };
  std::vector<Read> reads;
  int utf8Only = 0;
  int gbkOnly = 0;
  qsizetype start = 0;
  while (start < body.size()) {
    const qsizetype end = body.indexOf('\n', start);
    Line line;
    if (end < 0) {
      line.bytes = body.mid(start);
      start = body.size();
    } else {
      line.bytes = body.mid(start, end - start);
      line.ending = "\n";
      start = end + 1;
    }
    if (line.bytes.endsWith('\r')) {
      line.bytes.chop(1);
      line.ending.prepend('\r');
    }
    const Read r{Utf8(line.bytes), Gbk(line.bytes)};
    // Only a line that one encoding alone accepts votes. ASCII fits both and says nothing; with
    // three GBK-only lines and one UTF-8-only line, GBK is read first.
    utf8Only += r.utf8 && !r.gbk;
    gbkOnly += r.gbk && !r.utf8;
    reads.push_back(r);
    ini.lines_.push_back(std::move(line));
  }
  const bool gbkFirst = gbkOnly > utf8Only;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const Read& r = reads[i];
    QList<QString>& readings = ini.lines_[i].readings;
    const auto& first = gbkFirst ? r.gbk : r.utf8;
    const auto& second = gbkFirst ? r.utf8 : r.gbk;
    if (first) readings.append(*first);
    if (second && second != first) readings.append(*second);
  }
  for (const Line& l : ini.lines_) {
    if (Terminated(l.ending)) {
      ini.newLine_ = l.ending;
      break;
    }
  }
  return ini;
}

int IniFile::FindSection(const QString& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    for (const QString& r : lines_[i].readings) {
      if (Names(SectionName(r), section)) return static_cast<int>(i);
    }
  }
  return -1;
}

int IniFile::SectionEnd(int header) const {
  // An undecodable header still ends the section before it.
  auto isHeader = [](const Line& l) {
    if (!l.readings.isEmpty()) return SectionName(l.readings.front()).has_value();
    const QByteArray t = l.bytes.trimmed();
    return t.size() >= 2 && t.startsWith('[') && t.endsWith(']');
  };
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < lines_.size() && !isHeader(lines_[i])) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(int header, const QString& key, QString* reading) const {
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    for (const QString& r : lines_[static_cast<std::size_t>(i)].readings) {
      if (!Names(KeyOf(r), key)) continue;
      if (reading) *reading = r;
      return i;
    }
  }
  return -1;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  const int header = FindSection(section);
  if (header < 0) return std::nullopt;
  QString line;
  if (FindKey(header, key, &line) < 0) return std::nullopt;
  // The split is at the first '=', so "a=b=c" gives "b=c"; "a=" gives an empty string, which
  // differs from no entry.
  return line.mid(line.indexOf(u'=') + 1).trimmed();
}

void IniFile::Insert(int index, const QString& text) {
  const auto at = static_cast<std::size_t>(index);
  // Without this, text added after a last line that has no line break would join that line.
  if (at == lines_.size() && !lines_.empty() && !Terminated(lines_.back().ending))
    lines_.back().ending = newLine_;
  lines_.insert(lines_.begin() + index, Line{{}, newLine_, {text}, true});
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
  // A line break inside the value would end the entry and forge the next line.
  QString flat = value;
  flat.replace(u'\r', u' ').replace(u'\n', u' ');
  const QString entry = key + u'=' + flat;

  const int header = FindSection(section);
  if (header < 0) {
    Insert(static_cast<int>(lines_.size()), u'[' + section + u']');
    Insert(static_cast<int>(lines_.size()), entry);
    return;
  }
  const int at = FindKey(header, key);
  if (at >= 0) {
    if (Value(section, key) == flat) return;
    Line& l = lines_[static_cast<std::size_t>(at)];
    // The line keeps its own ending; its old bytes stay but are no longer written.
    l.readings = {entry};
    l.changed = true;
    return;
  }
  // With the header at 0, entries at 1 and 2 and a blank line at 3, end goes from 4 to 3 and the
  // entry lands before the blank.
  int end = SectionEnd(header);
  // A line that could not be decoded has no readings and counts as not blank, so a new entry goes
  // after it.
  auto blank = [this](int i) {
    const QList<QString>& r = lines_[static_cast<std::size_t>(i)].readings;
    return !r.isEmpty() && r.front().trimmed().isEmpty();
  };
  while (end > header + 1 && blank(end - 1)) --end;
  Insert(end, entry);
}

QByteArray IniFile::ToBytes(IniEncoding encoding) const {
  QByteArray out = bom_ ? QByteArray(kBom) : QByteArray();
  for (const Line& l : lines_) {
    out += l.changed ? Encode(l.readings.front(), encoding) : l.bytes;
    out += l.ending;
  }
  return out;
}

}  // namespace kq
