#include "link/capturesource.h"

#include <QDir>
#include <algorithm>
#include <utility>

namespace kq {
namespace {

constexpr qint64 kReadPiece = 64 * 1024;
// Longest wait between two looks at the clock while blocks are due later.
constexpr int kMaxWaitMs = 5;

}  // namespace

CaptureSource::CaptureSource(QObject* parent) : ByteSource(parent) {
  wall_.start();
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this, [this] {
    const bool more = !exhausted_ && Fill();
    if (BytesAvailable() > 0) emit readyRead();
    if (more) {
      Schedule();
    } else if (readPos_ < ready_.size()) {
      // The end, and a fault too, comes once the last bytes are taken: every whole record
      // before a fault is played. A pause holds them until it ends (SetPaused looks again).
      if (!paused()) tick_.start(kMaxWaitMs);
    } else {
      End();
    }
  });
}

void CaptureSource::End() {
  if (ended_) return;
  ended_ = true;
  // A copy: the receiver may close the source, which clears fault_.
  const QString fault = std::exchange(fault_, QString());
  if (fault.isEmpty()) {
    emit finished();
  } else {
    emit failed(fault);
  }
}

CaptureSource::~CaptureSource() { Release(); }

QString CaptureSource::Open(const QString& path) {
  Release();
  path_ = path;
  reader_ = CaptureReader();
  file_.setFileName(path);
  const std::string name = QDir::toNativeSeparators(path).toStdString();
  ended_ = false;
  if (!file_.open(QIODevice::ReadOnly)) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file_.errorString());
  }
  // The header first: a file that is no capture is refused before anything plays.
  for (;;) {
    const CaptureStatus s = NextRecord();
    if (s == CaptureStatus::kHeader) break;
    if (s == CaptureStatus::kError) {
      const QString why = QString::fromStdString(FormatCaptureError(name, reader_.error()));
      Release();
      return why;
    }
  }
  ended_ = false;
  ++opens_;
  lastReadUs_ = 0;
  const int64_t now = NowUs();
  const ReplaySchedule kept = schedule_;
  schedule_ = ReplaySchedule(0, now);
  schedule_.SetSpeed(kept.speed(), now);
  schedule_.SetPaused(kept.paused(), now);
  tick_.start(0);
  return {};
}

CaptureStatus CaptureSource::NextRecord() {
  for (;;) {
    const CaptureStatus s = reader_.Next();
    if (s != CaptureStatus::kNeedMore) return s;
    QByteArray piece = file_.read(kReadPiece);
    // An empty read is either a fault or the end of the file. The reader is told which, and the
    // next turn returns the status it makes of that.
    if (piece.isEmpty()) {
      if (file_.error() != QFileDevice::NoError) {
        reader_.Fail(file_.errorString().toStdString());
      } else {
        reader_.Finish();
      }
      continue;
    }
    reader_.Feed({reinterpret_cast<const uint8_t*>(piece.constData()), size_t(piece.size())});
  }
}

bool CaptureSource::Fill() {
  if (!file_.isOpen() || schedule_.paused()) return file_.isOpen();
  // What the pump has not taken yet is kept; only what was read goes.
  if (readPos_ > 0) {
    ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(readPos_));
    for (RecordEnd& r : recordEnds_) r.end -= readPos_;
    readPos_ = 0;
  }
  const int64_t now = NowUs();
  while (qint64(ready_.size()) < kFlatOutChunk) {
    if (!pending_) {
      const CaptureStatus s = NextRecord();
      if (s == CaptureStatus::kEnd || s == CaptureStatus::kError) {
        // The records before a fault are still in ready_; the rest cannot be played.
        exhausted_ = true;
        if (s == CaptureStatus::kError) {
          const std::string name = QDir::toNativeSeparators(path_).toStdString();
          fault_ = QString::fromStdString(FormatCaptureError(name, reader_.error()));
        }
        return false;
      }
      if (s != CaptureStatus::kRecord) continue;
      pendingTimeUs_ = reader_.record().timeUs;
      pendingBytes_.assign(reader_.record().bytes.begin(), reader_.record().bytes.end());
      pending_ = true;
    }
    if (!schedule_.Due(pendingTimeUs_, now)) break;
    ready_.insert(ready_.end(), pendingBytes_.begin(), pendingBytes_.end());
    recordEnds_.push_back({ready_.size(), pendingTimeUs_});
    pending_ = false;
  }
  return true;
}

void CaptureSource::Schedule() {
  if (schedule_.paused() || !file_.isOpen()) return;
  int64_t waitUs = 0;
  if (pending_)
    waitUs = std::min<int64_t>(kMaxWaitMs * 1000, schedule_.WaitUs(pendingTimeUs_, NowUs()));
  tick_.start(int(waitUs / 1000));
}

void CaptureSource::SetSpeed(double speed) {
  schedule_.SetSpeed(speed, NowUs());
  if (file_.isOpen()) Schedule();
}

void CaptureSource::SetPaused(bool paused) {
  if (paused == schedule_.paused()) return;
  schedule_.SetPaused(paused, NowUs());
  if (!paused && file_.isOpen()) Schedule();
}

qint64 CaptureSource::Read(char* data, qint64 maxSize) {
  while (!recordEnds_.empty() && recordEnds_.front().end <= readPos_) recordEnds_.pop_front();
  if (recordEnds_.empty() || paused()) return 0;
  lastReadUs_ = recordEnds_.front().timeUs;
  const qint64 n = std::min<qint64>(maxSize, qint64(recordEnds_.front().end - readPos_));
  std::copy_n(ready_.data() + readPos_, n, data);
  readPos_ += std::size_t(n);
  return n;
}

void CaptureSource::Close() {
  // Told while the file and ready_ are still there, so a listener can take the remaining bytes.
  if (file_.isOpen()) emit aboutToClose();
  Release();
}

void CaptureSource::Release() {
  tick_.stop();
  if (file_.isOpen()) file_.close();
  ready_.clear();
  recordEnds_.clear();
  readPos_ = 0;
  pending_ = false;
  pendingBytes_.clear();
  exhausted_ = false;
  fault_.clear();
}

}  // namespace kq
