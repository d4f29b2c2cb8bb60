#include "app/messageboxdialogs.h"

#include <QMessageBox>

#include "app/layout.h"

namespace kq {

void MessageBoxDialogs::Notice(const QString& text) {
  QMessageBox::information(nullptr, QStringLiteral("Notice"), text);
}

void MessageBoxDialogs::Message(const QString& text) {
  QMessageBox::information(owner_, QString::fromUtf8(layout::kTitle), text);
}

void MessageBoxDialogs::Error(const QString& text) {
  QMessageBox::critical(owner_, QString::fromUtf8(layout::kTitle), text);
}

}  // namespace kq
