// The help windows, one per model, and when each comes into being, as the model's help page
// says: at start-up, hidden (Form3, then Form4), or at its first request, shown (Form2 and
// any model added later). All live as long as their owner.
#ifndef KQ_PANEL_HELPWINDOWS_H
#define KQ_PANEL_HELPWINDOWS_H

#include <map>
#include <memory>

#include "protocol/modulemodel.h"

namespace kq {

class HelpWindow;
struct ModelProfile;

class HelpWindows {
 public:
  HelpWindows();
  ~HelpWindows();
  HelpWindows(const HelpWindows&) = delete;
  HelpWindows& operator=(const HelpWindows&) = delete;

  // The windows made at start-up, in their order, hidden.
  void CreateStartupWindows();
  // Shows the model's window, without making it modal; no model, nothing happens.
  void ShowHelpWindow(ModuleModel model);

  // The model's window, or nullptr while it is not made.
  HelpWindow* window(ModuleModel model) const;

 private:
  HelpWindow& Existing(const ModelProfile& model);

  std::map<ModuleModel, std::unique_ptr<HelpWindow>> windows_;
};

}  // namespace kq

#endif  // KQ_PANEL_HELPWINDOWS_H
