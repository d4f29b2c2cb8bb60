#include "panel/panelcontext.h"

#include <QCoreApplication>

#include "link/reporter.h"
#include "link/transmitter.h"
#include "panel/modelpanel.h"

namespace kq {

// Copies the widget pointers but refers to transmitter and reporter, so all of them must outlive
// this object.
PanelContext::PanelContext(const PanelControls& controls, Transmitter& transmitter,
                           Reporter& reporter)
    : controls_(controls), transmitter_(transmitter), reporter_(reporter) {}

bool PanelContext::BeginSend() { return transmitter_.BeginSend(); }

ModuleModel PanelContext::model() const { return ModuleModelOf(controls_.modelBox); }

void PanelContext::RefuseNoModel() {
  reporter_.Message(QCoreApplication::translate("kq::PanelContext", "未输入型号"));
}

void PanelContext::Send(const QString& hexText) { transmitter_.SendHexText(hexText); }

}  // namespace kq
