// What the command box holds. A line edit shapes and lays out its whole text on every paint
// (a cursor blink, twice a second) and every keystroke: for a pasted megabyte of hex that is
// half a second each time. A text longer than kShownChars is therefore kept here whole while
// the box shows its beginning and its length, read-only; the whole text is what is sent.
// Backspace or Delete in the box lets go of it, as of a selection, and so does any other
// text put into the box (a preset picked, a shorter text typed or set).
#ifndef KQ_APP_COMMANDTEXT_H
#define KQ_APP_COMMANDTEXT_H

#include <QObject>
#include <QString>

class QLineEdit;

namespace kq {

class CommandText : public QObject {
  Q_OBJECT

 public:
  // The longest text the box itself shows.
  static constexpr int kShownChars = 1024;

  explicit CommandText(QLineEdit* edit);

  // The command as typed or pasted, whole.
  QString text() const;
  // Whether the box shows the beginning of a longer text kept here.
  bool holding() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed(const QString& shown);
  void Hold(QString text);

  QLineEdit* edit_;
  QString held_;
  QString preview_;  // what the box shows while it holds held_
};

}  // namespace kq

#endif  // KQ_APP_COMMANDTEXT_H
