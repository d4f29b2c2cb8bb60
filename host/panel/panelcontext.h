// What the panel's sending handlers reach of the main window: the open port, the one
// way out, the status bar and dialogs, and the decoder's pending chart group.
#ifndef KQ_PANEL_PANELCONTEXT_H
#define KQ_PANEL_PANELCONTEXT_H

#include <QString>

#include "protocol/modulemodel.h"

class QWidget;

namespace kq {

class Reporter;
class SerialSession;
class StreamDecoder;
class Transmitter;

class PanelContext {
 public:
  PanelContext(QWidget& form, SerialSession& session, Transmitter& transmitter, Reporter& reporter,
               StreamDecoder& decoder);

  // The first steps of every sending handler: with no port open, "未打开串口" in the
  // status bar and false; otherwise the pending chart group is dropped and true.
  bool BeginSend();
  // The model box, read afresh.
  ModuleModel model() const;
  // "未输入型号" in the modal dialog; nothing is sent.
  void RefuseNoModel();
  void Send(const QString& hexText);

  QWidget& form() const { return form_; }
  Reporter& reporter() const { return reporter_; }

 private:
  QWidget& form_;
  SerialSession& session_;
  Transmitter& transmitter_;
  Reporter& reporter_;
  StreamDecoder& decoder_;
};

}  // namespace kq

#endif  // KQ_PANEL_PANELCONTEXT_H
