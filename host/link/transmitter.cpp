#include "link/transmitter.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "link/reporter.h"
#include "link/serialsession.h"
#include "protocol/hextext.h"

namespace kq {
namespace {

QString Busy() { return QCoreApplication::translate("kq::Transmitter", "端口忙，正在等待..."); }

}  // namespace

Transmitter::Transmitter(SerialSession& session, Reporter& reporter, QObject* parent)
    : QObject(parent), session_(session), reporter_(reporter) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &Transmitter::OnDeadline);
  ByteSource& source = session_.source();
  connect(&source, &ByteSource::bytesWritten, this, &Transmitter::OnBytesWritten);
  // A vanished device is the session's to report; a refused write is ours.
  connect(&source, &ByteSource::writeFailed, this, [this] {
    if (busy()) Fail();
  });
  // Whatever ends the session (close, a vanished device, a failure) closes the source.
  connect(&source, &ByteSource::aboutToClose, this, &Transmitter::Drop);
}

int Transmitter::WriteTimeoutMs(qsizetype bytes, int baud, int slackMs) {
  // Eleven bit times per byte cover start, eight data, parity and stop. No cap
  // of its own: a long text at a low rate may take that long. Only the timer's
  // range (some 24 days) bounds it.
  const qint64 lineMs = baud > 0 ? (qint64(bytes) * 11 * 1000 + baud - 1) / baud : 0;
  return int(std::min<qint64>(lineMs + slackMs, std::numeric_limits<int>::max()));
}

bool Transmitter::BeginSend() {
  if (!session_.portOpen()) {
    reporter_.SetStatus(QCoreApplication::translate("kq::Transmitter", "未打开串口"));
    return false;
  }
  if (!session_.source().TakesCommands()) {
    reporter_.SetStatus(
        QCoreApplication::translate("kq::Transmitter", "正在回放文件，不能发送命令"));
    return false;
  }
  return true;
}

void Transmitter::SendHexText(const QString& text) {
  if (busy()) {
    // One write at a time; a send falling due meanwhile is not kept for later.
    reporter_.SetStatus(Busy());
    return;
  }
  const std::vector<uint8_t> parsed = ParseHexText(text.toStdString());
  if (parsed.empty()) {
    Finish(0);
    return;
  }
  reporter_.SetStatus(QCoreApplication::translate("kq::Transmitter", "正在发送数据"));
  // Sent whole and in order, however long.
  const QByteArray bytes(reinterpret_cast<const char*>(parsed.data()), qsizetype(parsed.size()));
  ByteSource& source = session_.source();
  if (!session_.portOpen() || !source.Write(bytes)) {
    Fail();
    return;
  }
  // A full driver queue is left to the source's own wait for room.
  if (source.HasRoom()) {
    const bool handed = source.Flush();  // hands what the driver takes at once
    if (!session_.portOpen()) return;    // the device went meanwhile; the session has said so
    if (!handed && source.BytesToWrite() > 0) {
      Fail();
      return;
    }
  }
  if (source.BytesToWrite() == 0) {
    Finish(bytes.size());
    return;
  }
  pending_ = bytes.size();
  reporter_.SetStatus(Busy());
  deadline_.start(WriteTimeoutMs(bytes.size(), source.LineRate(), slackMs_));
}

void Transmitter::OnBytesWritten() {
  if (!busy() || session_.source().BytesToWrite() > 0) return;
  const qint64 sent = pending_;
  deadline_.stop();
  pending_ = 0;
  Finish(sent);
}

void Transmitter::OnDeadline() {
  if (!busy()) return;
  if (session_.source().BytesToWrite() > 0) {
    Fail();
    return;
  }
  OnBytesWritten();  // all taken, only the report was still to come
}

void Transmitter::Fail() {
  deadline_.stop();
  pending_ = 0;
  // End the session before the box: nothing drains or reads behind it meanwhile.
  session_.Abandon();
  reporter_.Message(QCoreApplication::translate("kq::Transmitter", "发送数据出错"));
}

void Transmitter::Drop() {
  deadline_.stop();
  pending_ = 0;
}

void Transmitter::Finish(qint64 sent) {
  txByteTotal_ = int32_t(uint32_t(txByteTotal_) + uint32_t(sent));
  if (showTotal) showTotal(txByteTotal_);
  reporter_.SetStatus(
      QCoreApplication::translate("kq::Transmitter", "已经发送了Byte个数：%1").arg(sent));
}

}  // namespace kq
