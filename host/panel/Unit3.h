// Help window Form3, the one the KQ10's help page names: a manual in Memo1.
#ifndef KQ_PANEL_UNIT3_H
#define KQ_PANEL_UNIT3_H

#include "panel/helpwindow.h"

namespace kq {

class TForm3 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm3(const ModelProfile& model, QWidget* parent = nullptr)
      : HelpWindow(model, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT3_H
