/*
 * Arrow-button clicks and Up or Down keys caught in the bound edit box both end in StepBy, so the
 * two routes share one clamping rule and one write-back.
 */
#include "panel/updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace kq {

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    // A click leaves the keyboard focus in the edit box.
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void UpDown::SetAssociate(QLineEdit* edit) {
  if (edit_) edit_->removeEventFilter(this);
  edit_ = edit;
  if (edit_) edit_->installEventFilter(this);
}

// min must not exceed max, as std::clamp requires; the box keeps its old text until the next step.
void UpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  position_ = std::clamp(position_, min_, max_);
}

void UpDown::StepBy(int steps) {
  // The box may have been typed into since the last step; its number wins.
  if (edit_) {
    bool ok = false;
    const int typed = edit_->text().trimmed().toInt(&ok);
    // Text that is no integer leaves the last position in force. With 0 to 100, a typed 250
    // becomes 100, and a step down then gives 99.
    if (ok) position_ = std::clamp(typed, min_, max_);
  }
  position_ = std::clamp(position_ + steps, min_, max_);
  if (edit_) edit_->setText(QString::number(position_));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      StepBy(key == Qt::Key_Up ? 1 : -1);
      // Consumes the key, so the edit box does not handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
  QWidget::resizeEvent(event);
}

}  // namespace kq
