// The four fixed-command buttons under the command line. What a click sends depends on
// the model box at the moment of the click.
#ifndef KQ_PANEL_COMMANDBUTTONS_H
#define KQ_PANEL_COMMANDBUTTONS_H

#include <cstdint>
#include <string_view>

#include "protocol/modulemodel.h"

namespace kq {

class PanelContext;

enum class CommandButton : uint8_t { kBitBtn2, kBitBtn3, kBitBtn4, kBitBtn5 };

// The hex text the button sends for the model; empty when the model has none for it.
std::string_view ButtonCommandText(CommandButton button, ModuleModel model);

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
