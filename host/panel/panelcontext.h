// What the panel's sending handlers reach of the main window: its controls, the one
// way out to the module, the status bar and dialogs.
#ifndef KQ_PANEL_PANELCONTEXT_H
#define KQ_PANEL_PANELCONTEXT_H

#include <QString>

#include "panel/panelcontrols.h"
#include "protocol/modulemodel.h"

namespace kq {

class Reporter;
class Transmitter;

class PanelContext {
 public:
  PanelContext(const PanelControls& controls, Transmitter& transmitter, Reporter& reporter);

  // The first step of every sending handler (Transmitter::BeginSend).
  bool BeginSend();
  // The model box, read afresh.
  ModuleModel model() const;
  // "未输入型号" in the modal dialog; nothing is sent.
  void RefuseNoModel();
  void Send(const QString& hexText);

  const PanelControls& controls() const { return controls_; }
  Reporter& reporter() const { return reporter_; }

 private:
  PanelControls controls_;
  Transmitter& transmitter_;
  Reporter& reporter_;
};

}  // namespace kq

#endif  // KQ_PANEL_PANELCONTEXT_H
