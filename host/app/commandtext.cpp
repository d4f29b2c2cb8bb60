#include "app/commandtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kq {
namespace {

// Characters of a held text shown before its length.
constexpr int kPreviewChars = 96;

}  // namespace

CommandText::CommandText(QLineEdit* edit) : QObject(edit), edit_(edit) {
  connect(edit_, &QLineEdit::textChanged, this, &CommandText::Changed);
  edit_->installEventFilter(this);
}

bool CommandText::holding() const { return !held_.isEmpty() && edit_->text() == preview_; }

QString CommandText::text() const { return holding() ? held_ : edit_->text(); }

void CommandText::Changed(const QString& shown) {
  if (shown.size() > kShownChars) {
    Hold(shown);
    return;
  }
  // Anything else put into the box lets go of the held text; the box clearing and showing
  // the preview again (the model's presets refilled) keeps it.
  edit_->setReadOnly(holding());
}

void CommandText::Hold(QString text) {
  held_ = std::move(text);
  preview_ = held_.left(kPreviewChars) + tr(" …（共 %1 个字符，发送时全部发送）").arg(held_.size());
  edit_->setText(preview_);
  edit_->setCursorPosition(0);
  edit_->setReadOnly(true);
}

bool CommandText::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (holding() && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)) {
    edit_->clear();
    return true;
  }
  if (key->matches(QKeySequence::Paste) && !edit_->isReadOnly()) {
    // A long paste is held before the box lays it out even once.
    const QString pasted = QGuiApplication::clipboard()->text();
    const QString now = edit_->text();
    const int from = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    const int cut = edit_->hasSelectedText() ? int(edit_->selectedText().size()) : 0;
    if (now.size() - cut + pasted.size() <= kShownChars) return false;
    Hold(now.left(from) + pasted + now.mid(from + cut));
    return true;
  }
  return false;
}

}  // namespace kq
