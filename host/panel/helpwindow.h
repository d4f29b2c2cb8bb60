// What the three help windows share: one text box Memo1 holding a model's manual, and
// the window's place, size and border from one table. The windows have no logic.
#ifndef KQ_PANEL_HELPWINDOW_H
#define KQ_PANEL_HELPWINDOW_H

#include <QWidget>
#include <cstdint>

class QPlainTextEdit;

namespace kq {

// One per window, in the order of the table: Form2 (KQ630), Form3 (KQ10), Form4 (KQ620).
enum class HelpPage : uint8_t { kKq630, kKq10, kKq620 };

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  QPlainTextEdit* const Memo1;

 protected:
  HelpWindow(HelpPage page, QWidget* parent);
  void showEvent(QShowEvent* event) override;

 private:
  HelpPage page_;
  bool shownBefore_ = false;
};

}  // namespace kq

#endif  // KQ_PANEL_HELPWINDOW_H
