// Texts of the window's controls through Qt's translation system. A control keeps the source
// text (Chinese, UTF-8) and the context it is looked up in, so that a change of language shows
// every text anew without the code that set it; the lookup happens when a text is set, never
// while the window draws.
#ifndef KQ_VIEW_UITEXT_H
#define KQ_VIEW_UITEXT_H

#include <QByteArray>
#include <QString>

class QAction;
class QComboBox;
class QWidget;

namespace kq {

// `source` translated in `context`.
QString UiText(const char* context, const char* source);

// Shows `source` on a label, button, check box or group box, and keeps it.
void ShowText(QWidget* w, const char* context, const char* source);
// The same for a menu's entry; a menu under the root of Retranslate shows it anew.
void ShowText(QAction* a, const char* context, const char* source);
// The source text `w` shows (empty when none was kept).
QByteArray SourceText(const QWidget* w);

// The control's tooltip, `source` translated, then `suffix` as it is (bytes, names).
void ShowTip(QWidget* w, const char* context, const char* source, const QString& suffix = {});

// Adds an item that follows the language.
void AddItem(QComboBox* box, const char* context, const char* source);

// Everything kept under `root` (root included), shown again in the current language.
void Retranslate(QWidget* root);

}  // namespace kq

#endif  // KQ_VIEW_UITEXT_H
