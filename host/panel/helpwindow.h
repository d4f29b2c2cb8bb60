// A help window: one text box Memo1 holding a model's manual, the window's place, size and
// border from one table of window layouts. The windows have no logic.
#ifndef KQ_PANEL_HELPWINDOW_H
#define KQ_PANEL_HELPWINDOW_H

#include <QWidget>
#include <string_view>

class QPlainTextEdit;

namespace kq {

struct ModelProfile;
struct HelpWindowLayout;

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // The window the model's help page names, with that model's manual.
  explicit HelpWindow(const ModelProfile& model, QWidget* parent = nullptr);

  QPlainTextEdit* const Memo1;

 protected:
  void showEvent(QShowEvent* event) override;
  // A new language shows the manual written in it; edits to the text end there.
  void changeEvent(QEvent* event) override;

 private:
  void ShowManual();

  const HelpWindowLayout& layout_;
  const std::string_view manual_;
  bool shownBefore_ = false;
};

}  // namespace kq

#endif  // KQ_PANEL_HELPWINDOW_H
