/*
 * Replays a capture file on a timer. Open reads as far as the header and starts the first tick; a
 * tick lets Fill move due records into ready_, announces them with readyRead, and Schedule sets
 * the next one. Read only advances readPos_, and the next Fill drops what was taken. Recorded time
 * is playedUs_ plus the scaled time since clock_ last restarted.
 */
#include "link/capturesource.h"

#include <QDir>
#include <algorithm>

namespace kq {
namespace {

constexpr qint64 kReadPiece = 64 * 1024;
// Longest wait between two looks at the clock while blocks are due later.
constexpr int kMaxWaitMs = 5;

}  // namespace

CaptureSource::CaptureSource(QObject* parent) : ByteSource(parent) {
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this, [this] {
    const bool more = !ended_ && Fill();
    if (BytesAvailable() > 0) emit readyRead();
    if (more) {
      Schedule();
    } else if (BytesAvailable() > 0) {
      tick_.start(kMaxWaitMs);  // the end comes once the last bytes are taken
    } else if (!ended_) {
      // Set before the signal, so that finished goes out once per opening. Fill also sets it on a
      // corrupt file, so finished does not follow failed.
      ended_ = true;
      emit finished();
    }
  });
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
  playedUs_ = 0;
  clock_.start();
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

uint64_t CaptureSource::ElapsedUs() const {
  if (paused_) return playedUs_;
  // At speed 4, 3 ms on the clock add 12000 us of recorded time.
  const double wall = double(clock_.nsecsElapsed()) / 1000.0;
  return playedUs_ + uint64_t(wall * speed_);
}

bool CaptureSource::Fill() {
  // A paused open file returns true, so the tick does not take the pause for the end.
  if (!file_.isOpen() || paused_) return file_.isOpen();
  // What the pump has not taken yet is kept; only what was read goes.
  if (readPos_ > 0) {
    ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(readPos_));
    for (std::size_t& end : recordEnds_) end -= readPos_;
    readPos_ = 0;
  }
  const bool flatOut = speed_ == kFlatOut;
  const uint64_t now = flatOut ? UINT64_MAX : ElapsedUs();
  // Bytes not yet taken count too, so a slow reader holds back further reading of the file. The
  // limit is checked before a record is added, so the last one may go past it.
  while (qint64(ready_.size()) < kFlatOutChunk) {
    if (!pending_) {
      const CaptureStatus s = NextRecord();
      if (s == CaptureStatus::kEnd) return false;
      if (s == CaptureStatus::kError) {
        // What came before the fault has been played; the rest cannot be.
        ended_ = true;
        const std::string name = QDir::toNativeSeparators(path_).toStdString();
        emit failed(QString::fromStdString(FormatCaptureError(name, reader_.error())));
        return false;
      }
      if (s != CaptureStatus::kRecord) continue;
      pendingTimeUs_ = reader_.record().timeUs;
      pendingBytes_.assign(reader_.record().bytes.begin(), reader_.record().bytes.end());
      pending_ = true;
    }
    if (pendingTimeUs_ > now) break;
    ready_.insert(ready_.end(), pendingBytes_.begin(), pendingBytes_.end());
    recordEnds_.push_back(ready_.size());
    pending_ = false;
  }
  return true;
}

void CaptureSource::Schedule() {
  if (paused_ || !file_.isOpen()) return;
  int waitMs = 0;
  if (speed_ != kFlatOut && pending_) {
    const uint64_t now = ElapsedUs();
    if (pendingTimeUs_ > now) {
      // With 8000 us to go, speed 4 gives 2 ms; speed 1 gives 8 ms, cut to 5.
      const double us = double(pendingTimeUs_ - now) / speed_;
      waitMs = int(std::min<double>(kMaxWaitMs, us / 1000.0));
    }
  }
  tick_.start(waitMs);
}

void CaptureSource::SetSpeed(double speed) {
  // Taken before speed_ changes, because the time since the last restart was played at the old
  // speed.
  playedUs_ = ElapsedUs();
  clock_.restart();
  speed_ = speed < 0 ? 1 : speed;
  if (file_.isOpen()) Schedule();
}

void CaptureSource::SetPaused(bool paused) {
  if (paused == paused_) return;
  playedUs_ = ElapsedUs();
  paused_ = paused;
  clock_.restart();
  if (!paused_ && file_.isOpen()) Schedule();
}

qint64 CaptureSource::Read(char* data, qint64 maxSize) {
  while (!recordEnds_.empty() && recordEnds_.front() <= readPos_) recordEnds_.pop_front();
  // Flat out, blocks run together as a port gives them when the reader is behind.
  const bool whole = speed_ != kFlatOut && !recordEnds_.empty();
  const std::size_t end = whole ? recordEnds_.front() : ready_.size();
  // A paced block of 250 bytes read with maxSize 100 comes out as 100, 100 and 50.
  const qint64 n = std::min<qint64>(maxSize, qint64(end - readPos_));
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
}

}  // namespace kq
