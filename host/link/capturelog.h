// Writes every received block, with its arrival time, to a capture file: the
// record a user sends to a colleague or attaches to a bug report. The format
// is in docs/capture-format.md.
#ifndef KQ_LINK_CAPTURELOG_H
#define KQ_LINK_CAPTURELOG_H

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <functional>
#include <span>
#include <vector>

#include "link/disksync.h"
#include "link/serialsource.h"
#include "protocol/capture.h"

namespace kq {

// The header of a capture of the line `line` carrying `model`, started at `startUtcMs`.
CaptureHeader CaptureHeaderFor(const QString& model, const LineSettings& line, int64_t startUtcMs);

class CaptureLog {
 public:
  // Creates `path` (never replacing a file) and writes the header; the message
  // for the user on failure, empty on success.
  QString Start(const QString& path, const CaptureHeader& header);
  // One received block, stamped with the time since Start. A failed write is
  // told once through onError and ends the capture; the file keeps whole records.
  void Append(std::span<const uint8_t> bytes);
  void Close();

  bool capturing() const { return file_.isOpen(); }
  QString fileName() const { return file_.isOpen() ? file_.fileName() : QString(); }
  std::function<void(const QString&)> onError;

 private:
  bool Write(const std::vector<uint8_t>& bytes);

  QFile file_;
  DiskSync sync_;  // the records reach the disk within about a second
  CaptureWriter writer_;
  QElapsedTimer clock_;
  std::vector<uint8_t> buffer_;
};

}  // namespace kq

#endif  // KQ_LINK_CAPTURELOG_H
