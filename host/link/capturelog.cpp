/*
 * Writes a capture file: a header, then one record for each received block, stamped with the time
 * since the start. CaptureWriter encodes into a shared buffer, Write puts that on the disk, and
 * sync_ is told of every completed write and of the closing. A failed write ends the capture, and
 * blocks that come after it are dropped until the next Start.
 */
#include "link/capturelog.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

namespace kq {

CaptureHeader CaptureHeaderFor(const QString& model, const LineSettings& line, int64_t startUtcMs) {
  CaptureHeader h;
  h.model = model.toStdString();
  // A negative rate becomes 0; cast directly, -1 would turn into 4294967295.
  h.baudRate = uint32_t(std::max(line.baudRate, 0));
  h.dataBits = uint8_t(line.dataBits);
  switch (line.parity) {
    case QSerialPort::EvenParity:
      h.parity = CaptureParity::kEven;
      break;
    case QSerialPort::OddParity:
      h.parity = CaptureParity::kOdd;
      break;
    case QSerialPort::MarkParity:
      h.parity = CaptureParity::kMark;
      break;
    case QSerialPort::SpaceParity:
      h.parity = CaptureParity::kSpace;
      break;
    default:
      h.parity = CaptureParity::kNone;
      break;
  }
  switch (line.stopBits) {
    case QSerialPort::TwoStop:
      h.stopBits = CaptureStopBits::kTwo;
      break;
    case QSerialPort::OneAndHalfStop:
      h.stopBits = CaptureStopBits::kOneAndHalf;
      break;
    default:
      h.stopBits = CaptureStopBits::kOne;
      break;
  }
  h.startUtcMs = startUtcMs;
  return h;
}

QString CaptureLog::Start(const QString& path, const CaptureHeader& header) {
  Close();
  writer_ = CaptureWriter();
  buffer_.clear();
  // Encoded before the file is opened, so a refused header leaves no file behind.
  const std::string refused = writer_.AppendHeader(header, buffer_);
  if (!refused.empty()) return QString::fromStdString(refused);
  file_.setFileName(path);
  // NewOnly makes opening fail if the path exists; Unbuffered makes a full disk show in write()
  // itself, not at some later flush.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    return QCoreApplication::translate("kq::CaptureLog", "无法创建捕获文件 %1：%2")
        .arg(QDir::toNativeSeparators(path), file_.errorString());
  }
  clock_.start();
  if (!Write(buffer_)) return {};  // already told through onError
  return {};
}

void CaptureLog::Append(std::span<const uint8_t> bytes) {
  if (!file_.isOpen() || bytes.empty()) return;
  buffer_.clear();
  // Nanoseconds to whole microseconds: 2,500,900 becomes 2500.
  writer_.AppendRecord(uint64_t(clock_.nsecsElapsed() / 1000), bytes, buffer_);
  Write(buffer_);
}

bool CaptureLog::Write(const std::vector<uint8_t>& bytes) {
  const qint64 before = file_.pos();
  const char* data = reinterpret_cast<const char*>(bytes.data());
  // A write may take only part of the bytes, so the rest is offered again. If 60 of 100 bytes go
  // in at position 4096 and the next write fails, the file is cut back to 4096.
  for (qint64 done = 0; done < qint64(bytes.size());) {
    const qint64 n = file_.write(data + done, qint64(bytes.size()) - done);
    if (n <= 0) {
      // Built first, because closing the file clears its error text.
      const QString why = QCoreApplication::translate("kq::CaptureLog", "捕获文件 %1 写入失败：%2")
                              .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString());
      file_.resize(before);  // whole records only
      sync_.Close(file_.handle());
      file_.close();
      if (onError) onError(why);
      return false;
    }
    done += n;
  }
  sync_.Wrote(file_.handle());
  return true;
}

void CaptureLog::Close() {
  if (!file_.isOpen()) return;
  // Comes before the file's own close, after which the handle is no longer valid.
  sync_.Close(file_.handle());
  file_.close();
}

}  // namespace kq
