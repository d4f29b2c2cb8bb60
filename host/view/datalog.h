// The data log file behind BitBtn7: one text file named after the start time,
// a header line, then one row of the twelve angle and sensor boxes per
// received block.
#ifndef KQ_VIEW_DATALOG_H
#define KQ_VIEW_DATALOG_H

#include <QFile>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <span>

#include "protocol/decodersink.h"
#include "protocol/logrow.h"

class QPushButton;

namespace kq {

class Clock;
class Dialogs;

// A sink of the decoder: one row at the end of every block while logging is on.
class DataLog : public NullSink {
 public:
  // An empty folder means the program's current directory.
  DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder = QString());
  ~DataLog();
  DataLog(const DataLog&) = delete;
  DataLog& operator=(const DataLog&) = delete;

  // "TXT保存" starts a new file, "停止" closes it.
  void BitBtn7Click();
  // The caption is the flag: "停止" means a log is open.
  bool logging() const;

  // One row from the texts of Edit1..Edit12 in that order. A failed write leaves
  // the file ending at its last whole line, shows one error, closes the file and
  // switches logging off; it never throws. A log deleted while open is noticed
  // here: this row and the following ones go to a new file, header first, and one
  // box names both files.
  void WriteLogRow(std::span<const QString, kLogFieldCount> fields);

  // Where a block's row comes from: the twelve box texts as they stand after it.
  using RowSource = std::function<std::array<QString, kLogFieldCount>()>;
  void SetRowSource(RowSource source) { rowSource_ = std::move(source); }
  void OnBlockEnd() override;

  // Closes an open log for good (program end); a failed close is reported.
  void Close();

  // Starts logging into `path` as given, truncating it, without the new-name
  // rule: for a device or a file chosen by the caller.
  void StartLog(const QString& path);

  // Path of the open log; empty while logging is off.
  QString fileName() const { return file_.isOpen() ? file_.fileName() : QString(); }

 private:
  void Start();
  // These return the message to show, empty when all went well; none shows a box.
  QString OpenNew(const QString& avoid = QString());
  QString Begin();
  QString WriteLine(const QByteArray& line);
  QString MoveToNewFile();
  bool Unlinked() const;
  void SetCaption(const QString& caption);

  QPointer<QPushButton> button_;
  Dialogs& dialogs_;
  const Clock& clock_;
  QString folder_;
  QFile file_;
  RowSource rowSource_;
};

}  // namespace kq

#endif  // KQ_VIEW_DATALOG_H
