// Help window Form2, the one the KQ630's help page names: a manual in Memo1.
#ifndef KQ_PANEL_UNIT2_H
#define KQ_PANEL_UNIT2_H

#include "panel/helpwindow.h"

namespace kq {

class TForm2 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm2(const ModelProfile& model, QWidget* parent = nullptr)
      : HelpWindow(model, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT2_H
