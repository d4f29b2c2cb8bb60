// The one way out to the module: a hex text becomes bytes, is written to the
// open port and counted. Writes never block the event loop: what the driver
// does not take at once drains in the background, one write at a time.
#ifndef KQ_LINK_TRANSMITTER_H
#define KQ_LINK_TRANSMITTER_H

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace kq {

class Reporter;
class SerialSession;

class Transmitter : public QObject {
  Q_OBJECT

 public:
  // Time a driver may take beyond the bytes' own time on the wire.
  static constexpr int kWriteSlackMs = 2000;

  Transmitter(SerialSession& session, Reporter& reporter, QObject* parent = nullptr);

  // Parses and sends text with its status texts; call only with the port open.
  // Returns at once. When the driver takes every byte now, the send is complete
  // (count and status shown) on return; otherwise it completes as the bytes
  // drain. While a write is pending, a further send is refused with
  // "端口忙，正在等待...". A write that fails or does not finish in time shows
  // "发送数据出错" and ends the session; a session that ends by itself drops
  // the pending write without a word.
  void SendHexText(const QString& text);
  // The first step of every sender: false, with "未打开串口" in the status bar,
  // while no port is open.
  bool BeginSend();

  // A write is draining; SendHexText refuses until it is done.
  bool busy() const { return pending_ > 0; }

  int32_t txByteTotal() const { return txByteTotal_; }
  void ClearTotal() { txByteTotal_ = 0; }
  // Shows the total after each send (the window puts it in Edit14).
  std::function<void(int32_t)> showTotal;

  // The slack of the write deadline (tests shorten it).
  void SetWriteSlackMs(int ms) { slackMs_ = ms; }

  // Longest wait for the line to take `bytes` at `baud`: their time on the wire plus slack.
  static int WriteTimeoutMs(qsizetype bytes, int baud, int slackMs = kWriteSlackMs);

 private:
  void OnBytesWritten();
  void OnDeadline();
  void Fail();
  void Drop();
  void Finish(qint64 sent);

  SerialSession& session_;
  Reporter& reporter_;
  QTimer deadline_;
  qint64 pending_ = 0;  // bytes of the write in flight; 0 when idle
  int slackMs_ = kWriteSlackMs;
  int32_t txByteTotal_ = 0;
};

}  // namespace kq

#endif  // KQ_LINK_TRANSMITTER_H
