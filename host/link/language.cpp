#include "link/language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

// Resources of a static library are not linked in unless asked for by name; the
// call has to stand outside any namespace.
static void LoadTranslationResources() { Q_INIT_RESOURCE(translations); }

namespace kq {
namespace {

struct Row {
  Language language;
  const char* setting;
  const char* translation;  // nullptr: the source texts
};

constexpr Row kLanguages[] = {
    {Language::kChinese, "zh_CN", nullptr},
    {Language::kEnglish, "en", ":/i18n/kq_en.qm"},
};

Language current = Language::kChinese;

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

std::optional<Language> LanguageFromSetting(const QString& text) {
  for (const Row& row : kLanguages) {
    if (text.trimmed().compare(QLatin1String(row.setting), Qt::CaseInsensitive) == 0)
      return row.language;
  }
  return std::nullopt;
}

QString LanguageSetting(Language language) {
  for (const Row& row : kLanguages) {
    if (row.language == language) return QString::fromLatin1(row.setting);
  }
  return QString::fromLatin1(kLanguages[0].setting);
}

bool UseLanguage(Language language) {
  if (language == current) return true;
  const Row* row = nullptr;
  for (const Row& r : kLanguages) {
    if (r.language == language) row = &r;
  }
  if (!row) return false;
  std::unique_ptr<QTranslator> next;
  if (row->translation) {
    LoadTranslationResources();
    next = std::make_unique<QTranslator>();
    if (!next->load(QString::fromLatin1(row->translation))) return false;
  }
  std::unique_ptr<QTranslator>& installed = Installed();
  // Each install and removal sends LanguageChange to every widget.
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed = std::move(next);
  if (installed) QCoreApplication::installTranslator(installed.get());
  current = language;
  return true;
}

Language CurrentLanguage() { return current; }

}  // namespace kq
