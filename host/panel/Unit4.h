// Help window of the KQ620: its manual in Memo1.
#ifndef KQ_PANEL_UNIT4_H
#define KQ_PANEL_UNIT4_H

#include "panel/helpwindow.h"

namespace kq {

class TForm4 : public HelpWindow {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr) : HelpWindow(HelpPage::kKq620, parent) {}
};

}  // namespace kq

#endif  // KQ_PANEL_UNIT4_H
