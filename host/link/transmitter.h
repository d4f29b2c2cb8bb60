// The one way out to the module: a hex text becomes bytes, is written to the
// open port and counted.
#ifndef KQ_LINK_TRANSMITTER_H
#define KQ_LINK_TRANSMITTER_H

#include <QString>
#include <cstdint>
#include <functional>

namespace kq {

class Reporter;
class SerialSession;

class Transmitter {
 public:
  Transmitter(SerialSession& session, Reporter& reporter);

  // Parses and sends text with its status texts; call only with the port open.
  // A write that fails or does not finish in time shows "发送数据出错" and ends the session.
  void SendHexText(const QString& text);

  int32_t txByteTotal() const { return txByteTotal_; }
  void ClearTotal() { txByteTotal_ = 0; }
  // Shows the total after each send (the window puts it in Edit14).
  std::function<void(int32_t)> showTotal;

  // Longest wait for the line to take `bytes` at `baud`: their time on the wire plus slack.
  static int WriteTimeoutMs(qsizetype bytes, int baud);

 private:
  bool Write(const QByteArray& bytes, qint64* written);

  SerialSession& session_;
  Reporter& reporter_;
  int32_t txByteTotal_ = 0;
};

}  // namespace kq

#endif  // KQ_LINK_TRANSMITTER_H
