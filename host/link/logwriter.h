// The data log file, without a window: one file, a header line, then rows. The TXT log
// writes one row of the twelve readout texts per received block; the CSV log one row per
// Euler frame (csvrow.h), a block's rows in one write. Rows are written whole and no file
// is ever replaced. The window's log button and kq-log both write through this class.
#ifndef KQ_LINK_LOGWRITER_H
#define KQ_LINK_LOGWRITER_H

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/disksync.h"
#include "protocol/decodersink.h"

namespace kq {

class Clock;

enum class LogFormat : uint8_t { kTxt, kCsv };

// The format a settings value names: "TXT" or "CSV", in any case, spaces around ignored;
// none for anything else.
std::optional<LogFormat> LogFormatFromSetting(const QString& text);

// Any directory entry holds the name, also a symbolic link that leads nowhere.
bool NameTaken(const QString& path);
// "dir/run.csv" numbered n: "dir/run-n.csv" (n 0: the name itself); a name without a
// suffix takes the number last. The rule by which no file is ever replaced.
QString Numbered(const QString& path, int n);

// The sentences the log reports in, in the front end's language; %1 and %2 as named.
struct LogMessages {
  QString cannotCreateIn;     // %1 the folder, %2 the system's reason
  QString deletedGoesOnIn;    // %1 the deleted log, %2 the file the rows go to now
  QString deletedCannotGoOn;  // %1 the deleted log, %2 why no new file could be made
};

class LogWriter : public DecoderSink {
 public:
  // How StartAt treats a name that is taken.
  enum class Existing : uint8_t { kReplace, kRefuse };

  // An empty folder means the program's current directory.
  LogWriter(const Clock& clock, LogMessages messages, QString folder = QString());
  // Closes an open log quietly.
  ~LogWriter() override;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Both take effect at the next start; an open log keeps its format and folder.
  void SetFormat(LogFormat format) { format_ = format; }
  LogFormat format() const { return format_; }
  void SetFolder(QString folder) { folder_ = std::move(folder); }
  const QString& folder() const { return folder_; }

  // Each start returns the message for the user, empty when the log is open and its header
  // written. A failed header closes the file again (it keeps the whole lines it got).
  //
  // A new file in the folder named after the local time ("2024.05.01-14.03.07.TXT" or
  // ".CSV"), numbered ("-1", "-2", ...) when an entry of that name exists.
  QString StartNew();
  // Into `path` as given: kReplace truncates what is there (a device, a file chosen by the
  // caller), kRefuse creates the file or fails. A log started here that is deleted while
  // open goes on under the same name numbered.
  QString StartAt(const QString& path, Existing existing);
  // The message when the system reports a failed close, empty otherwise.
  QString Close();

  bool open() const { return file_.isOpen(); }
  // Path of the open log; empty while none is open.
  QString fileName() const { return file_.isOpen() ? file_.fileName() : QString(); }
  // Rows written since the last start, in every file the log went on in.
  uint64_t rowsWritten() const { return rowsWritten_; }

  // One TXT row without its line end (FormatLogRow); nothing unless a TXT log is open.
  // Writing rows, in either format: a failed write leaves the file ending at its last
  // whole line, closes it and tells onError once; it never throws. A log deleted while
  // open is noticed there: these rows and the following ones go to a new file, header
  // first, and onError names both files.
  void WriteTxtRow(std::string_view row);

  // Where a block's TXT row comes from (without its line end).
  using RowSource = std::function<std::string()>;
  void SetRowSource(RowSource source) { rowSource_ = std::move(source); }
  // The CSV row's model column.
  using ModelSource = std::function<QString()>;
  void SetModelSource(ModelSource source) { modelSource_ = std::move(source); }
  // Frames the decoder has dropped so far, of every kind a noisy line causes; the CSV row
  // shows how many of them came after the start. A count that goes back was cleared and
  // counts on from zero.
  using DroppedSource = std::function<uint64_t()>;
  void SetDroppedSource(DroppedSource source) { droppedSource_ = std::move(source); }
  // The module's ranges as the user gave them, for the CSV columns in units: a range frame
  // of the module goes first, a range known from neither leaves its columns empty. Taken
  // at once, also by an open log.
  void SetRanges(const SensorRanges& ranges) { ranges_ = ranges; }

  // Told whenever a log opens or closes, also when it goes on in another file; told before
  // onError of the same step, so the state is known when the message is shown.
  std::function<void()> onFileChanged;
  // A row write failed or the log went on in a new file: one message per block.
  std::function<void(const QString&)> onError;

  // CSV: one row per Euler frame, kept until the block ends. TXT: the row source's row at
  // the block's end.
  void OnFrames(const FrameRun& run) override;
  void OnBlockEnd() override;
  // Forgets the CSV rows of the block being decoded (logging paused by the caller).
  void DropPending() {
    pendingRows_.clear();
    pendingCount_ = 0;
  }

 private:
  enum class Naming : uint8_t { kByClock, kByGivenName };

  void MarkStart();
  uint64_t DroppedInLog();
  void WriteRows(std::string_view rows, uint64_t count);
  // These return the message to show, empty when all went well; none calls onError.
  QString OpenNew(const QString& avoid = QString());
  QString Begin();
  QString WriteLine(std::string_view lines);
  QString MoveToNewFile();
  bool Unlinked() const;
  void Changed();

  const Clock& clock_;
  LogMessages messages_;
  LogFormat format_ = LogFormat::kTxt;  // for the next start
  QString folder_;
  LogFormat openFormat_ = LogFormat::kTxt;  // of the open log
  QString openFolder_;
  Naming naming_ = Naming::kByClock;
  QString givenPath_;    // with kByGivenName
  int givenNumber_ = 0;  // of the file it goes on in now: 0 is givenPath_ itself
  QFile file_;
  DiskSync sync_;  // the rows reach the disk within about a second
  RowSource rowSource_;
  ModelSource modelSource_;
  DroppedSource droppedSource_;
  SensorRanges ranges_;
  int64_t startMs_ = 0;  // monotonic time of the start
  uint64_t droppedSeen_ = 0;
  uint64_t droppedInLog_ = 0;
  uint64_t rowsWritten_ = 0;
  std::string pendingRows_;  // CSV rows of the block being decoded
  std::string spareRows_;    // the buffer of the block written last, for the next one
  uint64_t pendingCount_ = 0;
};

}  // namespace kq

#endif  // KQ_LINK_LOGWRITER_H
