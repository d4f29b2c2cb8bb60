// The program's own settings, section "Options" of the settings file: one table of keys, the
// kind of value each holds and what it reads as when it is missing or does not read as that
// kind. Every reader and writer goes through a typed key of the table (PortSettingsFile::Get,
// PortSettingsFile::Set), so a key's name and its rule stand in one place.
#ifndef KQ_LINK_OPTIONKEYS_H
#define KQ_LINK_OPTIONKEYS_H

#include <QString>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "link/language.h"
#include "link/logwriter.h"
#include "protocol/livedata.h"

namespace kq {

enum class OptionType : uint8_t {
  kSwitch,     // "1" is on, "0" off; anything else reads as the default
  kLogFormat,  // "TXT" or "CSV", in any case (LogFormatFromSetting)
  kText,       // any text
  kRanges,     // the sensors' full-scale ranges, "16,2000,4900" (ParseRanges)
  kLanguage,   // "zh_CN" or "en" (LanguageFromSetting)
};

struct OptionKeyRow {
  const char* key;
  OptionType type;
  const char* fallback;  // as the file would hold it
};

inline constexpr OptionKeyRow kOptionKeys[] = {
    {"AutoReconnect", OptionType::kSwitch, "0"},
    {"LogFormat", OptionType::kLogFormat, "TXT"},
    {"LogFolder", OptionType::kText, ""},  // empty: the log's own default folder
    {"Capture", OptionType::kSwitch, "0"},
    {"Ranges", OptionType::kRanges, ""},  // empty: known only from the module's range frame
    {"ChartTimeAxis", OptionType::kSwitch, "0"},  // 1: the chart's bottom axis in seconds
    {"Language", OptionType::kLanguage, "zh_CN"},  // the window's texts
};

template <typename T>
constexpr OptionType OptionTypeOf();
template <>
constexpr OptionType OptionTypeOf<bool>() {
  return OptionType::kSwitch;
}
template <>
constexpr OptionType OptionTypeOf<LogFormat>() {
  return OptionType::kLogFormat;
}
template <>
constexpr OptionType OptionTypeOf<QString>() {
  return OptionType::kText;
}
template <>
constexpr OptionType OptionTypeOf<SensorRanges>() {
  return OptionType::kRanges;
}
template <>
constexpr OptionType OptionTypeOf<Language>() {
  return OptionType::kLanguage;
}

// A row of the table, read as T. A name the table lacks, or a row of another type, does not
// compile.
template <typename T>
struct OptionKey {
  consteval explicit OptionKey(std::string_view name) : row(RowOf(name)) {}
  const OptionKeyRow& entry() const { return kOptionKeys[row]; }
  QString name() const { return QString::fromLatin1(entry().key); }
  std::size_t row;

 private:
  static consteval std::size_t RowOf(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kOptionKeys); ++i) {
      if (std::string_view(kOptionKeys[i].key) != name) continue;
      if (kOptionKeys[i].type != OptionTypeOf<T>()) throw "the option holds another type";
      return i;
    }
    throw "no such option";
  }
};

inline constexpr OptionKey<bool> kAutoReconnectOption{"AutoReconnect"};
inline constexpr OptionKey<LogFormat> kLogFormatOption{"LogFormat"};
inline constexpr OptionKey<QString> kLogFolderOption{"LogFolder"};
inline constexpr OptionKey<bool> kCaptureOption{"Capture"};
inline constexpr OptionKey<SensorRanges> kRangesOption{"Ranges"};
inline constexpr OptionKey<bool> kChartTimeAxisOption{"ChartTimeAxis"};
inline constexpr OptionKey<Language> kLanguageOption{"Language"};

// The text a value is saved as, and what a saved text reads as (none: not a value of the type).
QString OptionText(bool on);
QString OptionText(LogFormat format);
QString OptionText(const QString& text);
QString OptionText(const SensorRanges& ranges);
QString OptionText(Language language);
template <typename T>
std::optional<T> OptionValue(const QString& text);
template <>
std::optional<bool> OptionValue<bool>(const QString& text);
template <>
std::optional<LogFormat> OptionValue<LogFormat>(const QString& text);
template <>
std::optional<QString> OptionValue<QString>(const QString& text);
template <>
std::optional<SensorRanges> OptionValue<SensorRanges>(const QString& text);
template <>
std::optional<Language> OptionValue<Language>(const QString& text);

// What the key reads as for a saved text: its default when there is none or it does not read.
template <typename T>
T ReadOption(OptionKey<T> key, const std::optional<QString>& saved) {
  if (saved) {
    if (std::optional<T> value = OptionValue<T>(*saved)) return *value;
  }
  return *OptionValue<T>(QString::fromLatin1(key.entry().fallback));
}

}  // namespace kq

#endif  // KQ_LINK_OPTIONKEYS_H
