#include "link/logwriter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "protocol/clock.h"
#include "protocol/csvrow.h"
#include "protocol/logrow.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kq {
namespace {

// FormatLogFileName gives the TXT name; the CSV log takes the same stem.
const QString kTxtSuffix = QStringLiteral(".TXT");
const QString kCsvSuffix = QStringLiteral(".CSV");

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append(kLogLineEnd);
}

}  // namespace

bool NameTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

QString Numbered(const QString& path, int n) {
  if (n == 0) return path;
  const QFileInfo info(path);
  const QString suffix = info.completeBaseName().isEmpty() ? QString() : info.suffix();
  const QString stem = suffix.isEmpty() ? path : path.chopped(suffix.size() + 1);
  return stem + u'-' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

std::optional<LogFormat> LogFormatFromSetting(const QString& text) {
  const QString name = text.trimmed();
  if (name.compare(u"TXT", Qt::CaseInsensitive) == 0) return LogFormat::kTxt;
  if (name.compare(u"CSV", Qt::CaseInsensitive) == 0) return LogFormat::kCsv;
  return std::nullopt;
}

LogWriter::LogWriter(const Clock& clock, LogMessages messages, QString folder)
    : clock_(clock), messages_(std::move(messages)), folder_(std::move(folder)) {}

LogWriter::~LogWriter() {
  // Quietly: whoever shows the messages may already be gone.
  if (file_.isOpen()) {
    sync_.Close(file_.handle());
    file_.close();
  }
}

QString LogWriter::StartNew() {
  if (file_.isOpen()) Close();
  openFormat_ = format_;
  openFolder_ = folder_;
  naming_ = Naming::kByClock;
  if (const QString why = OpenNew(); !why.isEmpty()) {
    // A missing or read-only folder is the usual cause: say which one.
    const QString folder = QDir::toNativeSeparators(QDir(openFolder_).absolutePath());
    return messages_.cannotCreateIn.arg(folder, why);
  }
  MarkStart();
  return Begin();
}

QString LogWriter::StartAt(const QString& path, Existing existing) {
  if (file_.isOpen()) Close();
  openFormat_ = format_;
  openFolder_ = folder_;
  naming_ = Naming::kByGivenName;
  givenPath_ = path;
  givenNumber_ = 0;
  file_.setFileName(path);
  const QIODevice::OpenMode how = existing == Existing::kReplace
                                      ? QIODevice::WriteOnly | QIODevice::Truncate
                                      : QIODevice::WriteOnly | QIODevice::NewOnly;
  if (!file_.open(how | QIODevice::Unbuffered)) return file_.errorString();
  MarkStart();
  return Begin();
}

void LogWriter::MarkStart() {
  startMs_ = clock_.MonotonicMs();
  droppedSeen_ = droppedSource_ ? droppedSource_() : 0;
  droppedInLog_ = 0;
  rowsWritten_ = 0;
  pendingRows_.clear();
  pendingCount_ = 0;
}

uint64_t LogWriter::DroppedInLog() {
  if (!droppedSource_) return droppedInLog_;
  const uint64_t now = droppedSource_();
  droppedInLog_ += now >= droppedSeen_ ? now - droppedSeen_ : now;
  droppedSeen_ = now;
  return droppedInLog_;
}

QString LogWriter::OpenNew(const QString& avoid) {
  const QString suffix = openFormat_ == LogFormat::kCsv ? kCsvSuffix : kTxtSuffix;
  const QString stem =
      QString::fromStdString(FormatLogFileName(clock_.LocalNow())).chopped(kTxtSuffix.size());
  // Never replace an earlier log (two starts within one second): number the new one.
  // NewOnly makes taking the name and creating the file one step. A given name counts on
  // from the file it leaves, so the files follow each other in the order of their numbers.
  for (int n = naming_ == Naming::kByGivenName ? givenNumber_ + 1 : 0;; ++n) {
    QString path;
    if (naming_ == Naming::kByGivenName) {
      path = Numbered(givenPath_, n);
      givenNumber_ = n;
    } else {
      const QString name = n == 0 ? stem + suffix : stem + u'-' + QString::number(n) + suffix;
      path = openFolder_.isEmpty() ? name : QDir(openFolder_).filePath(name);
    }
    if (path == avoid) continue;
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return {};
    if (!NameTaken(path)) return file_.errorString();
  }
}

QString LogWriter::Begin() {
  Changed();
  std::string header;
  AppendLine(header, openFormat_ == LogFormat::kCsv ? kCsvHeader : kLogHeader);
  return WriteLine(header);
}

void LogWriter::WriteTxtRow(std::string_view row) {
  if (openFormat_ != LogFormat::kTxt) return;
  std::string line;
  AppendLine(line, row);
  WriteRows(line, 1);
}

// Every state change is made before onError: the message box may return before the
// user closes it, or run an event loop that delivers more blocks.
void LogWriter::WriteRows(std::string_view rows, uint64_t count) {
  if (!file_.isOpen()) return;
  QString notice;
  if (Unlinked()) {
    notice = MoveToNewFile();
    if (!file_.isOpen()) {
      if (onError) onError(notice);
      return;
    }
  }
  QString why = WriteLine(rows);
  if (why.isEmpty()) rowsWritten_ += count;
  if (!notice.isEmpty()) why = why.isEmpty() ? notice : notice + u'\n' + why;
  if (!why.isEmpty() && onError) onError(why);
}

void LogWriter::OnFrames(const FrameRun& run) {
  if (openFormat_ != LogFormat::kCsv || !file_.isOpen() || !run.Has(FrameReport::kEulerKinds))
    return;
  // The model box does not change within a run of frames.
  const QByteArray model = modelSource_ ? modelSource_().toUtf8() : QByteArray();
  const std::string_view modelText(model.constData(), static_cast<std::size_t>(model.size()));
  ForEachFrame(run, FrameReport::kEulerKinds, [&](const FrameReport&, const LiveData& live) {
    AppendCsvRow(pendingRows_, {clock_.UtcMs(), clock_.MonotonicMs() - startMs_, live, modelText,
                                DroppedInLog(), ranges_});
    pendingRows_.append(kLogLineEnd);
    ++pendingCount_;
  });
}

void LogWriter::OnBlockEnd() {
  if (openFormat_ == LogFormat::kCsv) {
    // Taken first: a box shown while writing may let the next block in. The two buffers take
    // turns, so a block's rows grow none once the first blocks have sized them.
    if (!pendingRows_.empty()) {
      std::string rows = std::exchange(pendingRows_, std::move(spareRows_));
      WriteRows(rows, std::exchange(pendingCount_, 0));
      rows.clear();
      spareRows_ = std::move(rows);
    }
  } else if (rowSource_ && file_.isOpen()) {
    WriteTxtRow(rowSource_());
  }
}

QString LogWriter::Close() {
  if (!file_.isOpen()) return {};
  sync_.Close(file_.handle());
  file_.close();
  pendingRows_.clear();
  pendingCount_ = 0;
  Changed();
  return file_.error() != QFileDevice::NoError ? file_.errorString() : QString();
}

QString LogWriter::WriteLine(std::string_view lines) {
  // Unbuffered: each row is in the file when this returns, nothing waits in a buffer.
  const qint64 before = file_.pos();
  const auto size = static_cast<qint64>(lines.size());
  for (qint64 done = 0; done < size;) {
    const qint64 n = file_.write(lines.data() + done, size - done);
    if (n <= 0) {
      QString why = file_.errorString();
      // A full disk can take half a row: cut it off, the file ends at a whole line.
      const std::string_view taken = lines.substr(0, static_cast<std::size_t>(done));
      const std::size_t lastEnd = taken.rfind('\n');
      const qint64 whole = lastEnd == std::string_view::npos ? 0 : qint64(lastEnd) + 1;
      if (done > whole && !file_.resize(before + whole)) why += u'\n' + file_.errorString();
      rowsWritten_ += uint64_t(
          std::count(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(whole), '\n'));
      // Closed at once: later blocks must neither write nor raise a second message.
      sync_.Close(file_.handle());
      file_.close();
      Changed();
      return why;
    }
    done += n;
  }
  sync_.Wrote(file_.handle());
  return {};
}

QString LogWriter::MoveToNewFile() {
  const QString lostPath = file_.fileName();
  const QString lost = QDir::toNativeSeparators(lostPath);
  sync_.Close(file_.handle());  // no copy of the handle stays open on the deleted file
  file_.close();
  // Not the deleted name again, even within the same second: the message names two files.
  if (const QString why = OpenNew(lostPath); !why.isEmpty()) {
    Changed();
    return messages_.deletedCannotGoOn.arg(lost, why);
  }
  QString notice = messages_.deletedGoesOnIn.arg(lost, QDir::toNativeSeparators(file_.fileName()));
  if (const QString why = Begin(); !why.isEmpty()) notice += u'\n' + why;
  return notice;
}

bool LogWriter::Unlinked() const {
#ifdef Q_OS_UNIX
  struct stat status {};
  return ::fstat(file_.handle(), &status) == 0 && status.st_nlink == 0;
#else
  // Windows refuses to delete a file that is held open for writing.
  return false;
#endif
}

void LogWriter::Changed() {
  if (onFileChanged) onFileChanged();
}

}  // namespace kq
