// What each control of the main window is for, shown when the pointer rests on it. The
// command buttons under the command line take theirs from the model profile, with the bytes
// they send.
#ifndef KQ_APP_TOOLTIPS_H
#define KQ_APP_TOOLTIPS_H

class QWidget;

namespace kq {

void ShowTooltips(QWidget& form);

}  // namespace kq

#endif  // KQ_APP_TOOLTIPS_H
