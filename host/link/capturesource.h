// A capture file as a byte source: its blocks come out at the recorded pace
// (or faster), so the window decodes a recorded run as it would a live one.
#ifndef KQ_LINK_CAPTURESOURCE_H
#define KQ_LINK_CAPTURESOURCE_H

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <deque>
#include <vector>

#include "link/bytesource.h"
#include "protocol/capture.h"
#include "protocol/recordingclock.h"
#include "protocol/replayschedule.h"

namespace kq {

class CaptureSource : public ByteSource {
  Q_OBJECT

 public:
  // As fast as the window takes the bytes.
  static constexpr double kFlatOut = ReplaySchedule::kFlatOut;
  // Bytes handed over per turn of the event loop when flat out, so the window
  // keeps answering while a long capture streams through.
  static constexpr qint64 kFlatOutChunk = 256 * 1024;

  explicit CaptureSource(QObject* parent = nullptr);
  ~CaptureSource() override;

  // Opens the file and reads its header; on failure returns the message
  // ("FILE: byte N: ...") and holds nothing.
  QString Open(const QString& path);
  const CaptureHeader& header() const { return reader_.header(); }

  // Speed against the recorded pace (1, 4, ...) or kFlatOut; takes effect at once.
  void SetSpeed(double speed);
  void SetPaused(bool paused);
  bool paused() const { return schedule_.paused(); }

  void Close() override;
  bool IsOpen() const override { return file_.isOpen(); }
  // Paused, nothing more is handed out, also of what was due before.
  qint64 BytesAvailable() const override { return paused() ? 0 : qint64(ready_.size() - readPos_); }
  // At most one recorded block per read, at every speed: the blocks decode as they were
  // received, so the TXT log (a row a block) is the live run's also flat out.
  qint64 Read(char* data, qint64 maxSize) override;
  // Where the block of the last read stands in the recording (the start before the first
  // read); each Open counts `replay` on.
  RecordedTime recordedTime() const { return {opens_, reader_.header().startUtcMs, lastReadUs_}; }

 signals:
  // The last block has been read out.
  void finished();
  // The file turned out corrupt or truncated part-way; the message names file and offset.
  // Comes once every whole record before the fault has been read out.
  void failed(const QString& message);

 private:
  void Release();
  // Moves the records that are due into ready_; false once nothing more will come.
  bool Fill();
  int64_t NowUs() const { return wall_.nsecsElapsed() / 1000; }
  void Schedule();
  // Ends the replay once ready_ is read out: finished, or failed with the fault.
  void End();
  CaptureStatus NextRecord();

  QFile file_;
  QString path_;
  CaptureReader reader_;
  QTimer tick_;
  QElapsedTimer wall_;
  ReplaySchedule schedule_;
  bool pending_ = false;  // record_ holds a record not yet due
  uint64_t pendingTimeUs_ = 0;
  std::vector<uint8_t> pendingBytes_;
  std::vector<uint8_t> ready_;
  std::size_t readPos_ = 0;
  // Where each record in ready_ ends, and its time: a read never crosses one.
  struct RecordEnd {
    std::size_t end;
    uint64_t timeUs;
  };
  std::deque<RecordEnd> recordEnds_;
  uint64_t lastReadUs_ = 0;
  uint64_t opens_ = 0;
  bool exhausted_ = false;  // the file has given its last record, or its fault
  QString fault_;           // the fault that stopped the file, told once ready_ is read out
  bool ended_ = false;
};

}  // namespace kq

#endif  // KQ_LINK_CAPTURESOURCE_H
