// The data log file behind BitBtn7: one file named after the start time, a header line,
// then rows. The TXT log writes one row of the twelve angle and sensor boxes per received
// block; the CSV log one row per Euler frame (csvrow.h), a block's rows in one write.
#ifndef KQ_VIEW_DATALOG_H
#define KQ_VIEW_DATALOG_H

#include <QFile>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "protocol/decodersink.h"
#include "protocol/logrow.h"

class QPushButton;

namespace kq {

class Clock;
class Dialogs;

enum class LogFormat : uint8_t { kTxt, kCsv };

// The format a settings value names: "TXT" or "CSV", in any case, spaces around ignored;
// none for anything else.
std::optional<LogFormat> LogFormatFromSetting(const QString& text);

// A sink of the decoder: the rows of a block are written at its end while logging is on.
class DataLog : public NullSink {
 public:
  // An empty folder means the program's current directory.
  DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder = QString());
  ~DataLog();
  DataLog(const DataLog&) = delete;
  DataLog& operator=(const DataLog&) = delete;

  // Both take effect at the next start; an open log keeps its format and folder.
  void SetFormat(LogFormat format) { format_ = format; }
  LogFormat format() const { return format_; }
  void SetFolder(QString folder) { folder_ = std::move(folder); }
  QString folder() const { return folder_; }

  // "TXT保存" starts a new file (".TXT" or ".CSV"), "停止" closes it. A file that cannot be
  // created gives one box naming the folder and the reason; logging stays off.
  void BitBtn7Click();
  // The caption is the flag: "停止" means a log is open.
  bool logging() const;

  // One TXT row from the texts of Edit1..Edit12 in that order; nothing while a CSV log is
  // open. Writing rows, in either format: a failed write leaves the file ending at its last
  // whole line, shows one error, closes the file and switches logging off; it never throws.
  // A log deleted while open is noticed there: these rows and the following ones go to a
  // new file, header first, and one box names both files.
  void WriteLogRow(std::span<const QString, kLogFieldCount> fields);

  // Where a block's TXT row comes from: the twelve box texts as they stand after it.
  using RowSource = std::function<std::array<QString, kLogFieldCount>()>;
  void SetRowSource(RowSource source) { rowSource_ = std::move(source); }
  // The CSV row's model column: the model box text.
  using ModelSource = std::function<QString()>;
  void SetModelSource(ModelSource source) { modelSource_ = std::move(source); }
  // Frames the decoder has dropped so far, of every kind a noisy line causes; the CSV row
  // shows how many of them came after the start. A count that goes back was cleared and
  // counts on from zero.
  using DroppedSource = std::function<uint64_t()>;
  void SetDroppedSource(DroppedSource source) { droppedSource_ = std::move(source); }

  // Told whenever logging starts, stops or goes on in another file.
  std::function<void()> onFileChanged;

  // CSV: one row per Euler frame, kept until the block ends.
  void OnEuler(const LiveData& live) override;
  void OnBlockEnd() override;

  // Closes an open log for good (program end); a failed close is reported.
  void Close();

  // Starts logging into `path` as given, in the set format, truncating it, without the
  // new-name rule: for a device or a file chosen by the caller.
  void StartLog(const QString& path);

  // Path of the open log; empty while logging is off.
  QString fileName() const { return file_.isOpen() ? file_.fileName() : QString(); }

 private:
  void Start();
  void MarkStart();
  uint64_t DroppedInLog();
  void WriteRows(const QByteArray& rows);
  // These return the message to show, empty when all went well; none shows a box.
  QString OpenNew(const QString& avoid = QString());
  QString Begin();
  QString WriteLine(const QByteArray& lines);
  QString MoveToNewFile();
  bool Unlinked() const;
  void SetCaption(const QString& caption);

  QPointer<QPushButton> button_;
  Dialogs& dialogs_;
  const Clock& clock_;
  LogFormat format_ = LogFormat::kTxt;  // for the next start
  QString folder_;
  LogFormat openFormat_ = LogFormat::kTxt;  // of the open log
  QString openFolder_;
  QFile file_;
  RowSource rowSource_;
  ModelSource modelSource_;
  DroppedSource droppedSource_;
  int64_t startMs_ = 0;  // monotonic time of the start
  uint64_t droppedSeen_ = 0;
  uint64_t droppedInLog_ = 0;
  QByteArray pendingRows_;  // CSV rows of the block being decoded
};

}  // namespace kq

#endif  // KQ_VIEW_DATALOG_H
