/*
 * Creates help windows on demand and keeps them in a map keyed by model. Start-up creation and a
 * user's request both go through Existing, so a window made early is the one shown later. The
 * window name in the profile, matched against kForms, decides which class is built.
 */
#include "panel/helpwindows.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"
#include "protocol/modelprofile.h"

namespace kq {
namespace {

template <typename Form>
std::unique_ptr<HelpWindow> Make(const ModelProfile& model) {
  return std::make_unique<Form>(model);
}

// The window classes of the named windows; any other window is a plain HelpWindow.
constexpr struct {
  std::string_view window;
  std::unique_ptr<HelpWindow> (*make)(const ModelProfile&);
} kForms[] = {{"Form2", Make<TForm2>}, {"Form3", Make<TForm3>}, {"Form4", Make<TForm4>}};

std::unique_ptr<HelpWindow> MakeWindow(const ModelProfile& model) {
  for (const auto& form : kForms) {
    if (form.window == model.help.window) return form.make(model);
  }
  return Make<HelpWindow>(model);
}

void BringUp(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

HelpWindows::HelpWindows() = default;
// Defined here, where HelpWindow is a complete type: the map's unique_ptr needs that to delete it.
HelpWindows::~HelpWindows() = default;

HelpWindow& HelpWindows::Existing(const ModelProfile& model) {
  // operator[] inserts a null pointer for a model not seen yet; the next line fills it.
  std::unique_ptr<HelpWindow>& window = windows_[model.model];
  if (!window) window = MakeWindow(model);
  return *window;
}

void HelpWindows::CreateStartupWindows() {
  std::vector<const ModelProfile*> early;
  for (const ModelProfile& p : ModelProfiles()) {
    // An order of 0 leaves the window to its first request; orders 2 and 1 are built as 1, then 2.
    if (p.help.startupOrder > 0) early.push_back(&p);
  }
  std::ranges::sort(early, {}, [](const ModelProfile* p) { return p->help.startupOrder; });
  for (const ModelProfile* p : early) Existing(*p);
}

void HelpWindows::ShowHelpWindow(ModuleModel model) {
  if (const ModelProfile* p = ProfileOf(model)) BringUp(Existing(*p));
}

HelpWindow* HelpWindows::window(ModuleModel model) const {
  const auto it = windows_.find(model);
  return it != windows_.end() ? it->second.get() : nullptr;
}

}  // namespace kq
