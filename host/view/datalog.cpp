#include "view/datalog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <string_view>

#include "link/reporter.h"
#include "protocol/clock.h"

namespace kq {
namespace {

const QString kCaptionOff = QStringLiteral("TXT保存");
const QString kCaptionOn = QStringLiteral("停止");
const QString kSuffix = QStringLiteral(".TXT");

// A box text that fills its 13-character column, or more, still gets one space:
// the column rule alone would wrap round to 256.
std::size_t Padding(std::size_t length) { return length < 13 ? LogFieldPadding(length) : 1; }

QByteArray LogLine(std::span<const QString, kLogFieldCount> fields) {
  QByteArray line;
  line.reserve(static_cast<qsizetype>(kLogFieldCount * 13 + kLogLineEnd.size()));
  for (std::size_t i = 0; i < kLogFieldCount; ++i) {
    const QByteArray text = fields[i].toUtf8();
    line += text;
    if (i + 1 < kLogFieldCount) {
      const std::size_t length =
          Utf8Length(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
      line.append(static_cast<qsizetype>(Padding(length)), ' ');
    }
  }
  line.append(kLogLineEnd.data(), static_cast<qsizetype>(kLogLineEnd.size()));
  return line;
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
  const QString name = QString::fromStdString(FormatLogFileName(clock_.LocalNow()));
  const QString stem = name.chopped(kSuffix.size());
  // Never replace an earlier log (two starts within one second): number the new one.
  // NewOnly makes taking the name and creating the file one step.
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? name : stem + u'-' + QString::number(n) + kSuffix;
    const QString path = folder_.isEmpty() ? candidate : QDir(folder_).filePath(candidate);
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    if (!QFileInfo::exists(path)) {
      dialogs_.Error(file_.errorString());
      return;
    }
  }
  Begin();
}

void DataLog::StartLog(const QString& path) {
  Close();
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    SetCaption(kCaptionOff);
    dialogs_.Error(file_.errorString());
    return;
  }
  Begin();
}

void DataLog::Begin() {
  SetCaption(kCaptionOn);
  QByteArray header(kLogHeader.data(), static_cast<qsizetype>(kLogHeader.size()));
  header.append(kLogLineEnd.data(), static_cast<qsizetype>(kLogLineEnd.size()));
  WriteLine(header);
}

void DataLog::WriteLogRow(std::span<const QString, kLogFieldCount> fields) {
  if (file_.isOpen()) WriteLine(LogLine(fields));
}

void DataLog::WriteLogRow(const QWidget* form) {
  if (!file_.isOpen() || form == nullptr) return;
  if (form != boxesOf_ || std::ranges::any_of(boxes_, [](const auto& b) { return b.isNull(); })) {
    for (std::size_t i = 0; i < kLogFieldCount; ++i) {
      boxes_[i] = form->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(i + 1));
    }
    boxesOf_ = form;
  }
  std::array<QString, kLogFieldCount> fields;
  for (std::size_t i = 0; i < kLogFieldCount; ++i) {
    if (boxes_[i]) fields[i] = boxes_[i]->text();
  }
  WriteLogRow(fields);
}

void DataLog::Close() {
  if (!file_.isOpen()) return;
  file_.close();
  SetCaption(kCaptionOff);
  if (file_.error() != QFileDevice::NoError) dialogs_.Error(file_.errorString());
}

bool DataLog::WriteLine(const QByteArray& line) {
  // Unbuffered: each row is in the file when this returns, nothing waits in a buffer.
  for (qint64 done = 0; done < line.size();) {
    const qint64 n = file_.write(line.constData() + done, line.size() - done);
    if (n <= 0) {
      const QString why = file_.errorString();
      // Off before the box: its event loop may deliver more blocks, and they
      // must neither write nor raise a second box.
      file_.close();
      SetCaption(kCaptionOff);
      dialogs_.Error(why);
      return false;
    }
    done += n;
  }
  return true;
}

void DataLog::SetCaption(const QString& caption) {
  if (button_) button_->setText(caption);
}

}  // namespace kq
