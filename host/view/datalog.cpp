#include "view/datalog.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>
#include <string_view>
#include <utility>

#include "link/dialogs.h"
#include "protocol/clock.h"
#include "protocol/csvrow.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kq {
namespace {

const QString kCaptionOff = QStringLiteral("TXT保存");
const QString kCaptionOn = QStringLiteral("停止");
// FormatLogFileName gives the TXT name; the CSV log takes the same stem.
const QString kTxtSuffix = QStringLiteral(".TXT");
const QString kCsvSuffix = QStringLiteral(".CSV");

void AppendLine(QByteArray& out, std::string_view text) {
  out.append(text.data(), static_cast<qsizetype>(text.size()));
  out.append(kLogLineEnd.data(), static_cast<qsizetype>(kLogLineEnd.size()));
}

QByteArray LogLine(std::span<const QString, kLogFieldCount> fields) {
  std::array<QByteArray, kLogFieldCount> utf8;
  std::array<std::string_view, kLogFieldCount> texts;
  for (std::size_t i = 0; i < kLogFieldCount; ++i) {
    utf8[i] = fields[i].toUtf8();
    texts[i] = std::string_view(utf8[i].constData(), static_cast<std::size_t>(utf8[i].size()));
  }
  QByteArray line;
  AppendLine(line, FormatLogRow(texts));
  return line;
}

// Any directory entry holds the name, also a symbolic link that leads nowhere.
bool NameTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

std::optional<LogFormat> LogFormatFromSetting(const QString& text) {
  const QString name = text.trimmed();
  if (name.compare(u"TXT", Qt::CaseInsensitive) == 0) return LogFormat::kTxt;
  if (name.compare(u"CSV", Qt::CaseInsensitive) == 0) return LogFormat::kCsv;
  return std::nullopt;
}

DataLog::DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder)
    : button_(bitBtn7), dialogs_(dialogs), clock_(clock), folder_(std::move(folder)) {}

DataLog::~DataLog() {
  // Quietly: the window and its message boxes may already be gone.
  if (file_.isOpen()) file_.close();
}

bool DataLog::logging() const { return button_ && button_->text() == kCaptionOn; }

void DataLog::BitBtn7Click() {
  if (button_ && button_->text() == kCaptionOff) {
    Start();
  } else {
    Close();
    SetCaption(kCaptionOff);
  }
}

void DataLog::Start() {
  openFormat_ = format_;
  openFolder_ = folder_;
  if (const QString why = OpenNew(); !why.isEmpty()) {
    // A missing or read-only folder is the usual cause: say which one.
    const QString folder = QDir::toNativeSeparators(QDir(openFolder_).absolutePath());
    dialogs_.Error(QStringLiteral("无法在文件夹 %1 中创建日志文件：%2").arg(folder, why));
    return;
  }
  MarkStart();
  if (const QString why = Begin(); !why.isEmpty()) dialogs_.Error(why);
}

void DataLog::MarkStart() {
  startMs_ = clock_.MonotonicMs();
  droppedSeen_ = droppedSource_ ? droppedSource_() : 0;
  droppedInLog_ = 0;
  pendingRows_.clear();
}

uint64_t DataLog::DroppedInLog() {
  if (!droppedSource_) return droppedInLog_;
  const uint64_t now = droppedSource_();
  droppedInLog_ += now >= droppedSeen_ ? now - droppedSeen_ : now;
  droppedSeen_ = now;
  return droppedInLog_;
}

QString DataLog::OpenNew(const QString& avoid) {
  const QString stem =
      QString::fromStdString(FormatLogFileName(clock_.LocalNow())).chopped(kTxtSuffix.size());
  const QString suffix = openFormat_ == LogFormat::kCsv ? kCsvSuffix : kTxtSuffix;
  // Never replace an earlier log (two starts within one second): number the new one.
  // NewOnly makes taking the name and creating the file one step.
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? stem + suffix : stem + u'-' + QString::number(n) + suffix;
    const QString path = openFolder_.isEmpty() ? candidate : QDir(openFolder_).filePath(candidate);
    if (path == avoid) continue;
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return {};
    if (!NameTaken(path)) return file_.errorString();
  }
}

void DataLog::StartLog(const QString& path) {
  Close();
  openFormat_ = format_;
  openFolder_ = folder_;
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    SetCaption(kCaptionOff);
    dialogs_.Error(file_.errorString());
    return;
  }
  MarkStart();
  if (const QString why = Begin(); !why.isEmpty()) dialogs_.Error(why);
}

QString DataLog::Begin() {
  SetCaption(kCaptionOn);
  QByteArray header;
  AppendLine(header, openFormat_ == LogFormat::kCsv ? kCsvHeader : kLogHeader);
  return WriteLine(header);
}

void DataLog::WriteLogRow(std::span<const QString, kLogFieldCount> fields) {
  if (openFormat_ == LogFormat::kTxt) WriteRows(LogLine(fields));
}

// Every state change is made before the box: it may return before the user
// closes it, or run an event loop that delivers more blocks.
void DataLog::WriteRows(const QByteArray& rows) {
  if (!file_.isOpen()) return;
  QString notice;
  if (Unlinked()) {
    notice = MoveToNewFile();
    if (!file_.isOpen()) {
      dialogs_.Error(notice);
      return;
    }
  }
  QString why = WriteLine(rows);
  if (!notice.isEmpty()) why = why.isEmpty() ? notice : notice + u'\n' + why;
  if (!why.isEmpty()) dialogs_.Error(why);
}

void DataLog::OnEuler(const LiveData& live) {
  if (openFormat_ != LogFormat::kCsv || !file_.isOpen() || !logging()) return;
  const QByteArray model = modelSource_ ? modelSource_().toUtf8() : QByteArray();
  const CsvSample sample{
      clock_.UtcMs(), clock_.MonotonicMs() - startMs_, live,
      std::string_view(model.constData(), static_cast<std::size_t>(model.size())), DroppedInLog()};
  AppendLine(pendingRows_, FormatCsvRow(sample));
}

void DataLog::OnBlockEnd() {
  if (!logging()) {
    pendingRows_.clear();
  } else if (openFormat_ == LogFormat::kCsv) {
    // Taken first: a box shown while writing may let the next block in.
    if (!pendingRows_.isEmpty()) WriteRows(std::exchange(pendingRows_, QByteArray()));
  } else if (rowSource_) {
    WriteLogRow(rowSource_());
  }
}

void DataLog::Close() {
  if (!file_.isOpen()) return;
  file_.close();
  SetCaption(kCaptionOff);
  if (file_.error() != QFileDevice::NoError) dialogs_.Error(file_.errorString());
}

QString DataLog::WriteLine(const QByteArray& lines) {
  // Unbuffered: each row is in the file when this returns, nothing waits in a buffer.
  const qint64 before = file_.pos();
  for (qint64 done = 0; done < lines.size();) {
    const qint64 n = file_.write(lines.constData() + done, lines.size() - done);
    if (n <= 0) {
      QString why = file_.errorString();
      // A full disk can take half a row: cut it off, the file ends at a whole line.
      const qint64 whole = lines.first(done).lastIndexOf('\n') + 1;
      if (done > whole && !file_.resize(before + whole)) why += u'\n' + file_.errorString();
      // Off at once: later blocks must neither write nor raise a second box.
      file_.close();
      SetCaption(kCaptionOff);
      return why;
    }
    done += n;
  }
  return {};
}

QString DataLog::MoveToNewFile() {
  const QString lostPath = file_.fileName();
  const QString lost = QDir::toNativeSeparators(lostPath);
  file_.close();
  // Not the deleted name again, even within the same second: the box names two files.
  if (const QString why = OpenNew(lostPath); !why.isEmpty()) {
    SetCaption(kCaptionOff);
    return QStringLiteral("日志文件 %1 已被删除，无法新建日志文件：%2").arg(lost, why);
  }
  const QString next = QDir::toNativeSeparators(file_.fileName());
  QString notice = QStringLiteral("日志文件 %1 已被删除，之后的数据记录到 %2").arg(lost, next);
  if (const QString why = Begin(); !why.isEmpty()) notice += u'\n' + why;
  return notice;
}

bool DataLog::Unlinked() const {
#ifdef Q_OS_UNIX
  struct stat status {};
  return ::fstat(file_.handle(), &status) == 0 && status.st_nlink == 0;
#else
  // Windows refuses to delete a file that is held open for writing.
  return false;
#endif
}

void DataLog::SetCaption(const QString& caption) {
  if (button_) button_->setText(caption);
  if (onFileChanged) onFileChanged();
}

}  // namespace kq
