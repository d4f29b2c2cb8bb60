/*
 * Builds the boxes and keeps track of them: Notice, Message and Error all go through Show, and the
 * list it fills lets CloseAll close those the user has not dismissed yet.
 */
#include "app/messageboxdialogs.h"

#include "app/layout.h"

namespace kq {

void MessageBoxDialogs::Show(QMessageBox::Icon icon, QWidget* owner, const QString& caption,
                             const QString& text) {
  auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  // A closed box deletes itself, which turns its QPointer null; dropping those here keeps the list
  // from growing with each message.
  open_.removeAll(nullptr);
  open_ << box;
  box->show();
}

void MessageBoxDialogs::Notice(const QString& text) {
  Show(QMessageBox::Information, nullptr, QStringLiteral("Notice"), text);
}

void MessageBoxDialogs::Message(const QString& text) {
  Show(QMessageBox::Information, owner_, QString::fromUtf8(layout::kTitle), text);
}

void MessageBoxDialogs::Error(const QString& text) {
  Show(QMessageBox::Critical, owner_, QString::fromUtf8(layout::kTitle), text);
}

void MessageBoxDialogs::CloseAll() {
  for (const QPointer<QMessageBox>& box : std::as_const(open_)) {
    if (box) box->close();
  }
  open_.clear();
}

}  // namespace kq
