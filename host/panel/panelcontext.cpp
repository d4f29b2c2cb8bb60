#include "panel/panelcontext.h"

#include "link/reporter.h"
#include "link/serialsession.h"
#include "link/transmitter.h"
#include "panel/modelpanel.h"
#include "protocol/streamdecoder.h"

namespace kq {

PanelContext::PanelContext(QWidget& form, SerialSession& session, Transmitter& transmitter,
                           Reporter& reporter, StreamDecoder& decoder)
    : form_(form),
      session_(session),
      transmitter_(transmitter),
      reporter_(reporter),
      decoder_(decoder) {}

bool PanelContext::BeginSend() {
  if (!session_.portOpen()) {
    reporter_.SetStatus(QStringLiteral("未打开串口"));
    return false;
  }
  return true;
}

ModuleModel PanelContext::model() const { return CurrentModuleModel(&form_); }

void PanelContext::RefuseNoModel() { reporter_.Message(QStringLiteral("未输入型号")); }

void PanelContext::Send(const QString& hexText) { transmitter_.SendHexText(hexText); }

}  // namespace kq
