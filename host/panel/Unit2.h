// Help window of the KQ630: its manual in Memo1.
#ifndef KQ_PANEL_UNIT2_H
#define KQ_PANEL_UNIT2_H

#include "panel/helpwindow.h"

namespace kq {

class TForm2 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr) : HelpWindow(HelpPage::kKq630, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT2_H
