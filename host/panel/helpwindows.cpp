#include "panel/helpwindows.h"

#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"

namespace kq {
namespace {

template <typename Form>
Form& Existing(std::unique_ptr<Form>& form) {
  if (!form) form = std::make_unique<Form>();
  return *form;
}

void BringUp(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

HelpWindows::HelpWindows() = default;
HelpWindows::~HelpWindows() = default;

void HelpWindows::CreateStartupWindows() {
  Existing(form3_);
  Existing(form4_);
}

void HelpWindows::ShowHelpWindow(ModuleModel model) {
  switch (model) {
    case ModuleModel::kKq10:
      BringUp(Existing(form3_));
      break;
    case ModuleModel::kKq630:
      BringUp(Existing(form2_));
      break;
    case ModuleModel::kKq620:
      BringUp(Existing(form4_));
      break;
    case ModuleModel::kNone:
      break;
  }
}

}  // namespace kq
