#include "link/transmitter.h"

#include <QDeadlineTimer>

#include "link/reporter.h"
#include "link/serialsession.h"
#include "protocol/hextext.h"

namespace kq {

Transmitter::Transmitter(SerialSession& session, Reporter& reporter)
    : session_(session), reporter_(reporter) {}

int Transmitter::WriteTimeoutMs(qsizetype bytes, int baud) {
  // Eleven bit times per byte cover start, eight data, parity and stop; 2 s of
  // slack for a driver that starts late.
  const qint64 lineMs = baud > 0 ? (qint64(bytes) * 11 * 1000 + baud - 1) / baud : 0;
  return int(std::min<qint64>(lineMs + 2000, 600000));
}

bool Transmitter::Write(const QByteArray& bytes, qint64* written) {
  QSerialPort& port = session_.port();
  *written = 0;
  if (port.write(bytes) != bytes.size()) return false;
  port.flush();  // hand what the driver takes at once
  if (port.bytesToWrite() > 0) {
    reporter_.SetStatus(QStringLiteral("端口忙，正在等待..."));
    QDeadlineTimer deadline(WriteTimeoutMs(bytes.size(), port.baudRate()));
    while (port.bytesToWrite() > 0) {
      const qint64 left = deadline.remainingTime();
      if (left == 0 || !port.isOpen() || !port.waitForBytesWritten(int(left))) {
        if (port.bytesToWrite() > 0) return false;
      }
    }
  }
  *written = bytes.size();
  return true;
}

void Transmitter::SendHexText(const QString& text) {
  const std::vector<uint8_t> parsed = ParseHexText(text.toStdString());
  qint64 sent = 0;
  if (!parsed.empty()) {
    reporter_.SetStatus(QStringLiteral("正在发送数据"));
    // Sent whole and in order, however long; nothing is cut at the old buffer size.
    const QByteArray bytes(reinterpret_cast<const char*>(parsed.data()), qsizetype(parsed.size()));
    if (!session_.portOpen() || !Write(bytes, &sent)) {
      session_.port().clearError();
      reporter_.Message(QStringLiteral("发送数据出错"));
      session_.Abandon();
      return;
    }
  }
  txByteTotal_ = int32_t(uint32_t(txByteTotal_) + uint32_t(sent));
  if (showTotal) showTotal(txByteTotal_);
  reporter_.SetStatus(QStringLiteral("已经发送了Byte个数：") + QString::number(sent));
}

}  // namespace kq
