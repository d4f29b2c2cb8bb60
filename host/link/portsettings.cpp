#include "link/portsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <functional>

#include "link/inifile.h"

namespace kq {
namespace {

const QString kSection = QStringLiteral("串口设置");
const QString kKeyPort = QStringLiteral("端口号");
const QString kKeyBaud = QStringLiteral("波特率");
const QString kKeyDataBits = QStringLiteral("数据位");
const QString kKeyParity = QStringLiteral("校验位");
const QString kKeyStopBits = QStringLiteral("停止位");
const QString kKeyModel = QStringLiteral("型号");
const QString kOptions = QStringLiteral("Options");

#ifdef Q_OS_WIN
constexpr IniEncoding kFileEncoding = IniEncoding::kGbk;
#else
constexpr IniEncoding kFileEncoding = IniEncoding::kUtf8;
#endif

// A saved integer replaces the default only when it is a whole number.
QString IntegerOr(const IniFile& ini, const QString& key, const QString& fallback) {
  const auto def = ParseWholeNumber(fallback);
  QString result = def ? QString::number(*def) : fallback;
  if (const auto saved = ini.Value(kSection, key)) {
    if (const auto n = ParseWholeNumber(*saved)) result = QString::number(*n);
  }
  return result;
}

// The file as it is; an empty one when there is none. nullopt when it is there but
// cannot be read: writing over it would lose what it holds.
std::optional<IniFile> ReadIni(const QString& path) {
  QFile file(path);
  // A folder in the file's place is no file to lose; the write then fails as such.
  if (QFileInfo(path).isDir()) return IniFile();
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return IniFile::FromBytes(bytes);
  }
  if (file.exists()) return std::nullopt;
  return IniFile();
}

// Applies `edit` to the file as it is and replaces it atomically.
std::optional<QString> Update(const QString& path, const std::function<void(IniFile&)>& edit) {
  // Saves may run on another thread (SettingsSaver): two at once would each write what it
  // read, and the later would drop the other's key.
  static QMutex updating;
  const QMutexLocker lock(&updating);
  std::optional<IniFile> ini = ReadIni(path);
  if (!ini) return QStringLiteral("Unable to read %1").arg(QDir::toNativeSeparators(path));
  edit(*ini);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(ini->ToBytes(kFileEncoding)) < 0 ||
      !out.commit()) {
    return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path));
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ParseWholeNumber(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  int value = 0;
  if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    value = t.mid(2).toInt(&ok, 16);
  } else {
    value = t.toInt(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return value;
}

QString NotAnIntegerMessage(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

PortSettingsFile::PortSettingsFile(QString path) : path_(std::move(path)) {}

QString PortSettingsFile::DefaultPath() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:/Program Files/KQ Electronic/Basic_Set_620.ini");
#else
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/KQ Electronic/Basic_Set_620.ini");
#endif
}

PortSettingsText PortSettingsFile::Load(const PortSettingsText& defaults) const {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const IniFile ini = ReadIni(path_).value_or(IniFile());

  PortSettingsText out = defaults;
  out.port = ini.Value(kSection, kKeyPort).value_or(defaults.port);
  out.baudRate = IntegerOr(ini, kKeyBaud, defaults.baudRate);
  out.dataBits = IntegerOr(ini, kKeyDataBits, defaults.dataBits);
  out.parity = ini.Value(kSection, kKeyParity).value_or(defaults.parity);
  out.stopBits = ini.Value(kSection, kKeyStopBits).value_or(defaults.stopBits);
  return out;
}

std::optional<QString> PortSettingsFile::Save(const PortSettingsText& s) const {
  const struct {
    const QString& key;
    const QString& value;
  } entries[] = {{kKeyPort, s.port},     {kKeyBaud, s.baudRate},     {kKeyDataBits, s.dataBits},
                 {kKeyParity, s.parity}, {kKeyStopBits, s.stopBits}, {kKeyModel, s.model}};
  return Update(path_, [&entries](IniFile& ini) {
    for (const auto& e : entries) ini.SetValue(kSection, e.key, e.value);
  });
}

std::optional<QString> PortSettingsFile::Option(const QString& key) const {
  const std::optional<IniFile> ini = ReadIni(path_);
  return ini ? ini->Value(kOptions, key) : std::nullopt;
}

std::optional<QString> PortSettingsFile::SetOption(const QString& key, const QString& value) const {
  return Update(path_, [&](IniFile& ini) { ini.SetValue(kOptions, key, value); });
}

}  // namespace kq
