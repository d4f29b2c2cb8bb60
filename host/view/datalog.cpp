#include "view/datalog.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>
#include <string_view>

#include "link/dialogs.h"
#include "protocol/clock.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kq {
namespace {

const QString kCaptionOff = QStringLiteral("TXT保存");
const QString kCaptionOn = QStringLiteral("停止");
const QString kSuffix = QStringLiteral(".TXT");

QByteArray LogLine(std::span<const QString, kLogFieldCount> fields) {
  std::array<QByteArray, kLogFieldCount> utf8;
  std::array<std::string_view, kLogFieldCount> texts;
  for (std::size_t i = 0; i < kLogFieldCount; ++i) {
    utf8[i] = fields[i].toUtf8();
    texts[i] = std::string_view(utf8[i].constData(), static_cast<std::size_t>(utf8[i].size()));
  }
  const std::string row = FormatLogRow(texts);
  QByteArray line(row.data(), static_cast<qsizetype>(row.size()));
  line.append(kLogLineEnd.data(), static_cast<qsizetype>(kLogLineEnd.size()));
  return line;
}

// Any directory entry holds the name, also a symbolic link that leads nowhere.
bool NameTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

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
  QString why = OpenNew();
  if (why.isEmpty()) why = Begin();
  if (!why.isEmpty()) dialogs_.Error(why);
}

QString DataLog::OpenNew(const QString& avoid) {
  const QString name = QString::fromStdString(FormatLogFileName(clock_.LocalNow()));
  const QString stem = name.chopped(kSuffix.size());
  // Never replace an earlier log (two starts within one second): number the new one.
  // NewOnly makes taking the name and creating the file one step.
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? name : stem + u'-' + QString::number(n) + kSuffix;
    const QString path = folder_.isEmpty() ? candidate : QDir(folder_).filePath(candidate);
    if (path == avoid) continue;
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return {};
    if (!NameTaken(path)) return file_.errorString();
  }
}

void DataLog::StartLog(const QString& path) {
  Close();
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    SetCaption(kCaptionOff);
    dialogs_.Error(file_.errorString());
    return;
  }
  if (const QString why = Begin(); !why.isEmpty()) dialogs_.Error(why);
}

QString DataLog::Begin() {
  SetCaption(kCaptionOn);
  QByteArray header(kLogHeader.data(), static_cast<qsizetype>(kLogHeader.size()));
  header.append(kLogLineEnd.data(), static_cast<qsizetype>(kLogLineEnd.size()));
  return WriteLine(header);
}

// Every state change is made before the box: it may return before the user
// closes it, or run an event loop that delivers more blocks.
void DataLog::WriteLogRow(std::span<const QString, kLogFieldCount> fields) {
  if (!file_.isOpen()) return;
  QString notice;
  if (Unlinked()) {
    notice = MoveToNewFile();
    if (!file_.isOpen()) {
      dialogs_.Error(notice);
      return;
    }
  }
  QString why = WriteLine(LogLine(fields));
  if (!notice.isEmpty()) why = why.isEmpty() ? notice : notice + u'\n' + why;
  if (!why.isEmpty()) dialogs_.Error(why);
}

void DataLog::OnBlockEnd() {
  if (logging() && rowSource_) WriteLogRow(rowSource_());
}

void DataLog::Close() {
  if (!file_.isOpen()) return;
  file_.close();
  SetCaption(kCaptionOff);
  if (file_.error() != QFileDevice::NoError) dialogs_.Error(file_.errorString());
}

QString DataLog::WriteLine(const QByteArray& line) {
  // Unbuffered: each row is in the file when this returns, nothing waits in a buffer.
  const qint64 before = file_.pos();
  for (qint64 done = 0; done < line.size();) {
    const qint64 n = file_.write(line.constData() + done, line.size() - done);
    if (n <= 0) {
      QString why = file_.errorString();
      // A full disk can take half a row: cut it off, the file ends at a whole line.
      if (done > 0 && !file_.resize(before)) why += u'\n' + file_.errorString();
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
}

}  // namespace kq
