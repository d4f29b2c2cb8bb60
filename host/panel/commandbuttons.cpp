#include "panel/commandbuttons.h"

#include <QString>

#include "panel/panelcontext.h"

namespace kq {
namespace {

struct ButtonRow {
  CommandButton button;
  std::string_view kq630, kq620, kq10;  // empty: refused as no model
};

// KQ620 and KQ630 share the three-byte commands; KQ10 knows only the first two buttons.
constexpr ButtonRow kButtons[] = {
    {CommandButton::kBitBtn2, "A557FC", "A557FC", "A554"},
    {CommandButton::kBitBtn4, "A558FD", "A558FD", "A555"},
    {CommandButton::kBitBtn5, "A5751A", "A5751A", {}},
    {CommandButton::kBitBtn3, "A5852A", "A5852A", {}},
};

}  // namespace

std::string_view ButtonCommandText(CommandButton button, ModuleModel model) {
  for (const ButtonRow& row : kButtons) {
    if (row.button != button) continue;
    switch (model) {
      case ModuleModel::kKq630:
        return row.kq630;
      case ModuleModel::kKq620:
        return row.kq620;
      case ModuleModel::kKq10:
        return row.kq10;
      case ModuleModel::kNone:
        break;
    }
  }
  return {};
}

void CommandButtons::Click(CommandButton button) {
  if (!context_.BeginSend()) return;
  const std::string_view text = ButtonCommandText(button, context_.model());
  if (text.empty()) {
    context_.RefuseNoModel();
    return;
  }
  context_.Send(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

}  // namespace kq
