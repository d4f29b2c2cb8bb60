/*
 * Converts option values to the text the settings file holds and back, with one OptionText
 * overload and one OptionValue specialization per type, which PortSettingsFile::Set and ReadOption
 * pick by the key's type.
 */
#include "link/optionkeys.h"

#include "protocol/sensorunits.h"

namespace kq {

QString OptionText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

QString OptionText(LogFormat format) {
  return format == LogFormat::kCsv ? QStringLiteral("CSV") : QStringLiteral("TXT");
}

QString OptionText(const QString& text) { return text; }

QString OptionText(const SensorRanges& ranges) {
  return QString::fromStdString(RangesText(ranges));
}

QString OptionText(Language language) { return LanguageSetting(language); }

template <>
std::optional<bool> OptionValue<bool>(const QString& text) {
  // Compared untrimmed, so "1 " or "true" gives none and ReadOption takes the key's fallback.
  if (text == u"1") return true;
  if (text == u"0") return false;
  return std::nullopt;
}

template <>
std::optional<LogFormat> OptionValue<LogFormat>(const QString& text) {
  return LogFormatFromSetting(text);
}

template <>
std::optional<QString> OptionValue<QString>(const QString& text) {
  return text;
}

template <>
std::optional<SensorRanges> OptionValue<SensorRanges>(const QString& text) {
  // The empty fallback of Ranges also comes through here, and ReadOption dereferences the result
  // unchecked, so empty text must parse.
  return ParseRanges(text.trimmed().toStdString());
}

template <>
std::optional<Language> OptionValue<Language>(const QString& text) {
  return LanguageFromSetting(text);
}

}  // namespace kq
