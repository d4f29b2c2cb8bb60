// An editable drop-down box that says when its list is about to open, so the
// list can be read afresh (the port box lists the ports present right now).
#ifndef KQ_APP_DROPDOWNBOX_H
#define KQ_APP_DROPDOWNBOX_H

#include <QComboBox>

namespace kq {

class DropDownBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    emit aboutToShowPopup();
    QComboBox::showPopup();
  }

 signals:
  void aboutToShowPopup();
};

}  // namespace kq

#endif  // KQ_APP_DROPDOWNBOX_H
