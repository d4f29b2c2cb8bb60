#include "view/datalog.h"

#include <QPushButton>

#include "link/dialogs.h"

namespace kq {
namespace {

const QString kCaptionOff = QStringLiteral("TXT保存");
const QString kCaptionOn = QStringLiteral("停止");

}  // namespace

const LogMessages& WindowLogMessages() {
  static const LogMessages messages{
      QStringLiteral("无法在文件夹 %1 中创建日志文件：%2"),
      QStringLiteral("日志文件 %1 已被删除，之后的数据记录到 %2"),
      QStringLiteral("日志文件 %1 已被删除，无法新建日志文件：%2"),
  };
  return messages;
}

DataLog::DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder)
    : button_(bitBtn7), dialogs_(dialogs), writer_(clock, WindowLogMessages(), std::move(folder)) {
  // The caption follows the file before any box about it is shown.
  writer_.onFileChanged = [this] { SetCaption(writer_.open() ? kCaptionOn : kCaptionOff); };
  writer_.onError = [this](const QString& why) { dialogs_.Error(why); };
}

// The writer closes quietly: the window and its message boxes may already be gone.
DataLog::~DataLog() = default;

bool DataLog::logging() const { return button_ && button_->text() == kCaptionOn; }

void DataLog::BitBtn7Click() {
  if (button_ && button_->text() == kCaptionOff) {
    ShowError(writer_.StartNew());
  } else {
    Close();
    SetCaption(kCaptionOff);
  }
}

void DataLog::StartLog(const QString& path) {
  Close();
  const QString why = writer_.StartAt(path, LogWriter::Existing::kReplace);
  if (!writer_.open()) SetCaption(kCaptionOff);
  ShowError(why);
}

void DataLog::SetRowSource(RowSource source) { writer_.SetRowSource(std::move(source)); }

void DataLog::OnFrames(const FrameRun& run) {
  if (logging()) writer_.OnFrames(run);
}

void DataLog::OnBlockEnd() {
  if (logging()) {
    writer_.OnBlockEnd();
  } else {
    writer_.DropPending();
  }
}

void DataLog::Close() { ShowError(writer_.Close()); }

void DataLog::ShowError(const QString& why) {
  if (!why.isEmpty()) dialogs_.Error(why);
}

void DataLog::SetCaption(const QString& caption) {
  if (button_) button_->setText(caption);
  if (onFileChanged) onFileChanged();
}

}  // namespace kq
