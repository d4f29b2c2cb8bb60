// An up-down spinner bound to an edit box: each step reads the box's number,
// moves it by one within the range and writes it back as plain digits.
#ifndef KQ_PANEL_UPDOWN_H
#define KQ_PANEL_UPDOWN_H

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kq {

class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent = nullptr);

  // The edit box it writes; its Up and Down keys step too.
  void SetAssociate(QLineEdit* edit);
  void SetRange(int min, int max);
  int position() const { return position_; }
  int minimum() const { return min_; }
  int maximum() const { return max_; }

  void StepBy(int steps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
  QLineEdit* edit_ = nullptr;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

}  // namespace kq

#endif  // KQ_PANEL_UPDOWN_H
