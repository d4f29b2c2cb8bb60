#include "link/portsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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
  IniFile ini;
  QFile file(path_);
  if (file.open(QIODevice::ReadOnly)) ini = IniFile::FromBytes(file.readAll());

  PortSettingsText out = defaults;
  out.port = ini.Value(kSection, kKeyPort).value_or(defaults.port);
  out.baudRate = IntegerOr(ini, kKeyBaud, defaults.baudRate);
  out.dataBits = IntegerOr(ini, kKeyDataBits, defaults.dataBits);
  out.parity = ini.Value(kSection, kKeyParity).value_or(defaults.parity);
  out.stopBits = ini.Value(kSection, kKeyStopBits).value_or(defaults.stopBits);
  return out;
}

std::optional<QString> PortSettingsFile::Save(const PortSettingsText& s) const {
  IniFile ini;
  QFile existing(path_);
  if (existing.open(QIODevice::ReadOnly)) ini = IniFile::FromBytes(existing.readAll());
  existing.close();

  ini.SetValue(kSection, kKeyPort, s.port);
  ini.SetValue(kSection, kKeyBaud, s.baudRate);
  ini.SetValue(kSection, kKeyDataBits, s.dataBits);
  ini.SetValue(kSection, kKeyParity, s.parity);
  ini.SetValue(kSection, kKeyStopBits, s.stopBits);
  ini.SetValue(kSection, kKeyModel, s.model);

  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly) || out.write(ini.ToBytes(kFileEncoding)) < 0 ||
      !out.commit()) {
    return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path_));
  }
  return std::nullopt;
}

}  // namespace kq
