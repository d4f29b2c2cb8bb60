// The help windows of the three models and when each comes into being: Form3 and Form4
// at start-up, hidden; Form2 at its first request, shown. All live as long as their owner.
#ifndef KQ_PANEL_HELPWINDOWS_H
#define KQ_PANEL_HELPWINDOWS_H

#include <memory>

#include "protocol/modulemodel.h"

namespace kq {

class TForm2;
class TForm3;
class TForm4;

class HelpWindows {
 public:
  HelpWindows();
  ~HelpWindows();
  HelpWindows(const HelpWindows&) = delete;
  HelpWindows& operator=(const HelpWindows&) = delete;

  // Form3, then Form4, both hidden.
  void CreateStartupWindows();
  // Shows the model's window, without making it modal; no model, nothing happens.
  void ShowHelpWindow(ModuleModel model);

  TForm2* form2() const { return form2_.get(); }
  TForm3* form3() const { return form3_.get(); }
  TForm4* form4() const { return form4_.get(); }

 private:
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm3> form3_;
  std::unique_ptr<TForm4> form4_;
};

}  // namespace kq

#endif  // KQ_PANEL_HELPWINDOWS_H
