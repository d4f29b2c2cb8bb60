// The source a session is using now, as one ByteSource that stays put: the
// pump and the transmitter hold on to it while the session switches what is
// behind it (the serial port, or another source such as a recorded stream).
#ifndef KQ_LINK_ACTIVESOURCE_H
#define KQ_LINK_ACTIVESOURCE_H

#include "link/bytesource.h"

namespace kq {

class ActiveSource : public ByteSource {
  Q_OBJECT

 public:
  using ByteSource::ByteSource;

  // Sends what `source` reports on as this one's own; nullptr: nothing behind.
  void SetTarget(ByteSource* source) {
    if (source == target_) return;
    if (target_) disconnect(target_, nullptr, this, nullptr);
    target_ = source;
    if (!target_) return;
    connect(target_, &ByteSource::readyRead, this, &ByteSource::readyRead);
    connect(target_, &ByteSource::bytesWritten, this, &ByteSource::bytesWritten);
    connect(target_, &ByteSource::lost, this, &ByteSource::lost);
    connect(target_, &ByteSource::writeFailed, this, &ByteSource::writeFailed);
    connect(target_, &ByteSource::aboutToClose, this, &ByteSource::aboutToClose);
  }
  ByteSource* target() const { return target_; }

  void Close() override {
    if (target_) target_->Close();
  }
  bool IsOpen() const override { return target_ && target_->IsOpen(); }
  qint64 BytesAvailable() const override { return target_ ? target_->BytesAvailable() : 0; }
  qint64 Read(char* data, qint64 maxSize) override {
    return target_ ? target_->Read(data, maxSize) : -1;
  }
  void WatchForData() override {
    if (target_) target_->WatchForData();
  }
  bool TakesCommands() const override { return target_ && target_->TakesCommands(); }
  bool Write(const QByteArray& bytes) override { return target_ && target_->Write(bytes); }
  bool Flush() override { return target_ && target_->Flush(); }
  qint64 BytesToWrite() const override { return target_ ? target_->BytesToWrite() : 0; }
  bool HasRoom() const override { return !target_ || target_->HasRoom(); }
  int LineRate() const override { return target_ ? target_->LineRate() : 0; }

 private:
  ByteSource* target_ = nullptr;
};

}  // namespace kq

#endif  // KQ_LINK_ACTIVESOURCE_H
