// The data log behind BitBtn7: the button's caption over the log file of link/logwriter.h.
// One file named after the start time, a header line, then rows: the TXT log one row of the
// twelve angle and sensor boxes per received block, the CSV log one row per Euler frame.
#ifndef KQ_VIEW_DATALOG_H
#define KQ_VIEW_DATALOG_H

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "link/logwriter.h"
#include "protocol/decodersink.h"
#include "protocol/logrow.h"

class QPushButton;

namespace kq {

class Clock;
class Dialogs;

// The window's sentences for the log's failures.
LogMessages WindowLogMessages();

// A sink of the decoder: the rows of a block are written at its end while logging is on.
class DataLog : public DecoderSink {
 public:
  // An empty folder means the program's current directory.
  DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder = QString());
  ~DataLog() override;
  DataLog(const DataLog&) = delete;
  DataLog& operator=(const DataLog&) = delete;

  // Both take effect at the next start; an open log keeps its format and folder.
  void SetFormat(LogFormat format) { writer_.SetFormat(format); }
  LogFormat format() const { return writer_.format(); }
  void SetFolder(QString folder) { writer_.SetFolder(std::move(folder)); }
  QString folder() const { return writer_.folder(); }

  // "TXT保存" starts a new file (".TXT" or ".CSV"), "停止" closes it. A file that cannot be
  // created gives one box naming the folder and the reason; logging stays off.
  void BitBtn7Click();
  // The caption is the flag: "停止" means a log is open.
  bool logging() const;

  // Writing rows, in either format: a failed write leaves the file ending at its last whole
  // line, shows one error, closes the file and switches logging off; it never throws. A log
  // deleted while open is noticed there: these rows and the following ones go to a new
  // file, header first, and one box names both files.
  //
  // Where a block's TXT row comes from: the twelve readout texts after it (ReadoutTexts::Row),
  // as one row (FormatLogRow), without its line end.
  using RowSource = LogWriter::RowSource;
  void SetRowSource(RowSource source);
  // The CSV row's model column: the model box text.
  using ModelSource = LogWriter::ModelSource;
  void SetModelSource(ModelSource source) { writer_.SetModelSource(std::move(source)); }
  // Frames the decoder has dropped so far, of every kind a noisy line causes; the CSV row
  // shows how many of them came after the start. A count that goes back was cleared and
  // counts on from zero.
  using DroppedSource = LogWriter::DroppedSource;
  void SetDroppedSource(DroppedSource source) { writer_.SetDroppedSource(std::move(source)); }
  // The module's ranges as the user gave them, for the CSV columns in units (LogWriter).
  void SetRanges(const SensorRanges& ranges) { writer_.SetRanges(ranges); }

  // Told whenever logging starts, stops or goes on in another file.
  std::function<void()> onFileChanged;

  // CSV: one row per Euler frame, kept until the block ends. TXT: the row at the block's end.
  void OnFrames(const FrameRun& run) override;
  void OnBlockEnd() override;

  // Closes an open log for good (program end); a failed close is reported.
  void Close();

  // Starts logging into `path` as given, in the set format, truncating it, without the
  // new-name rule: for a device or a file chosen by the caller.
  void StartLog(const QString& path);

  // Path of the open log; empty while logging is off.
  QString fileName() const { return writer_.fileName(); }

 private:
  void ShowError(const QString& why);
  void SetCaption(const char* caption);  // a source text of the log button

  QPointer<QPushButton> button_;
  Dialogs& dialogs_;
  LogWriter writer_;
};

}  // namespace kq

#endif  // KQ_VIEW_DATALOG_H
