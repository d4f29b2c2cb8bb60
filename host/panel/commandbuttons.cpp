/*
 * A click passes two gates in turn, the port check and a non-empty command text, before anything
 * reaches the transmitter.
 */
#include "panel/commandbuttons.h"

#include <QString>
#include <string>

#include "panel/panelcontext.h"

namespace kq {

void CommandButtons::Click(CommandButton button) {
  if (!context_.BeginSend()) return;
  const std::string text = ButtonCommandText(button, context_.model());
  if (text.empty()) {
    context_.RefuseNoModel();
    return;
  }
  context_.Send(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

}  // namespace kq
