// The language of every text the user sees. Chinese is the source of every text and the
// default; English is a translation compiled into the program, put in place or taken away
// here, after which Qt tells every widget to show its texts anew.
#ifndef KQ_LINK_LANGUAGE_H
#define KQ_LINK_LANGUAGE_H

#include <QString>
#include <cstdint>
#include <optional>

namespace kq {

enum class Language : uint8_t { kChinese, kEnglish };

// As the settings file and `--lang` give it: "zh_CN" or "en" (letter case aside).
std::optional<Language> LanguageFromSetting(const QString& text);
QString LanguageSetting(Language language);

// Needs a QCoreApplication. Returns false (and keeps the current language) when the
// translation cannot be loaded.
bool UseLanguage(Language language);
Language CurrentLanguage();

}  // namespace kq

#endif  // KQ_LINK_LANGUAGE_H
