#include "view/datalog.h"

#include <QPushButton>

#include "link/dialogs.h"
#include "link/language.h"
#include "view/uitext.h"

namespace kq {
namespace {

constexpr char kContext[] = "kq::DataLog";
constexpr const char* kCaptionOff = QT_TRANSLATE_NOOP("kq::DataLog", "TXT保存");
constexpr const char* kCaptionOn = QT_TRANSLATE_NOOP("kq::DataLog", "停止");

// The caption is the flag: "停止" (in the language shown) means a log is open. It is read
// for every block, so the captions are looked up again only when the language changes.
struct Captions {
  Language language;
  QString off, on;
};

const Captions& Shown() {
  static Captions captions{CurrentLanguage(), UiText(kContext, kCaptionOff),
                           UiText(kContext, kCaptionOn)};
  if (captions.language != CurrentLanguage())
    captions = {CurrentLanguage(), UiText(kContext, kCaptionOff), UiText(kContext, kCaptionOn)};
  return captions;
}

}  // namespace

LogMessages WindowLogMessages() {
  return {
      UiText(kContext, QT_TRANSLATE_NOOP("kq::DataLog", "无法在文件夹 %1 中创建日志文件：%2")),
      UiText(kContext,
             QT_TRANSLATE_NOOP("kq::DataLog", "日志文件 %1 已被删除，之后的数据记录到 %2")),
      UiText(kContext,
             QT_TRANSLATE_NOOP("kq::DataLog", "日志文件 %1 已被删除，无法新建日志文件：%2")),
  };
}

DataLog::DataLog(QPushButton* bitBtn7, Dialogs& dialogs, const Clock& clock, QString folder)
    : button_(bitBtn7), dialogs_(dialogs), writer_(clock, WindowLogMessages(), std::move(folder)) {
  // The caption follows the file before any box about it is shown.
  writer_.onFileChanged = [this] { SetCaption(writer_.open() ? kCaptionOn : kCaptionOff); };
  writer_.onError = [this](const QString& why) { dialogs_.Error(why); };
}

// The writer closes quietly: the window and its message boxes may already be gone.
DataLog::~DataLog() = default;

bool DataLog::logging() const { return button_ && button_->text() == Shown().on; }

void DataLog::BitBtn7Click() {
  if (button_ && button_->text() == Shown().off) {
    ShowError(writer_.StartNew());
  } else {
    Close();
    SetCaption(kCaptionOff);
  }
}

void DataLog::StartLog(const QString& path) {
  // An earlier log is closed first, and its failure gets a box of its own before the new file is
  // tried.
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
    // Drops what the writer still holds, so that rows from before a start cannot slip into the
    // next log.
    writer_.DropPending();
  }
}

void DataLog::Close() { ShowError(writer_.Close()); }

void DataLog::ShowError(const QString& why) {
  // An empty string means success.
  if (!why.isEmpty()) dialogs_.Error(why);
}

void DataLog::SetCaption(const char* caption) {
  if (button_) ShowText(button_, kContext, caption);
  if (onFileChanged) onFileChanged();
}

}  // namespace kq
