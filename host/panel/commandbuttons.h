// The four fixed-command buttons under the command line. What a click sends is the model
// profile's command for the button, looked up at the moment of the click.
#ifndef KQ_PANEL_COMMANDBUTTONS_H
#define KQ_PANEL_COMMANDBUTTONS_H

#include "protocol/modelprofile.h"

namespace kq {

class PanelContext;

class CommandButtons {
 public:
  explicit CommandButtons(PanelContext& context) : context_(context) {}

  // Port check, then the model's command; "未输入型号" when there is none.
  void Click(CommandButton button);

 private:
  PanelContext& context_;
};

}  // namespace kq

#endif  // KQ_PANEL_COMMANDBUTTONS_H
