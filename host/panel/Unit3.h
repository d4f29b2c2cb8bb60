// Help window of the KQ10: its manual in Memo1.
#ifndef KQ_PANEL_UNIT3_H
#define KQ_PANEL_UNIT3_H

#include "panel/helpwindow.h"

namespace kq {

class TForm3 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr) : HelpWindow(HelpPage::kKq10, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT3_H
