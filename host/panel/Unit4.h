// Help window Form4, the one the KQ620's help page names: a manual in Memo1.
#ifndef KQ_PANEL_UNIT4_H
#define KQ_PANEL_UNIT4_H

#include "panel/helpwindow.h"

namespace kq {

class TForm4 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm4(const ModelProfile& model, QWidget* parent = nullptr)
      : HelpWindow(model, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT4_H
