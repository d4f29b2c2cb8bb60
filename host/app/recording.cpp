#include "app/recording.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "link/dialogs.h"
#include "link/logwriter.h"
#include "link/portsettings.h"
#include "view/datalog.h"

namespace kq {
namespace {

const QString kCaptureSuffix = QStringLiteral(".kqcap");

}  // namespace

Recording::Recording(const Controls& controls, Dialogs& dialogs, const Clock& clock,
                     const PortSettingsFile& settings, QString folder)
    : controls_(controls),
      dialogs_(dialogs),
      settings_(settings),
      folderOverride_(std::move(folder)),
      log_(std::make_unique<DataLog>(controls.logButton, dialogs, clock, folderOverride_)) {
  log_->onFileChanged = [this] {
    // A log that ends (a click, a failure) ends its capture too.
    if (!log_->logging()) capture_.Close();
    ShowPaths();
  };
  QObject::connect(&saver_, &SettingsSaver::failed, &saver_,
                   [this](const QString& why) { dialogs_.Error(why); });
  capture_.onError = [this](const QString& why) {
    dialogs_.Error(why);
    ShowPaths();
  };
  // A tick while a log runs is meant for that log: it takes effect at once, and the status
  // names the files it now goes to.
  QObject::connect(controls_.csv, &QCheckBox::toggled, controls_.csv, [this](bool csv) {
    const LogFormat format = csv ? LogFormat::kCsv : LogFormat::kTxt;
    log_->SetFormat(format);
    SaveOption(kLogFormatOption, format);
    if (log_->logging()) Restart();
  });
  QObject::connect(controls_.capture, &QCheckBox::toggled, controls_.capture, [this](bool on) {
    SaveOption(kCaptureOption, on);
    if (!log_->logging()) return;
    if (on) {
      StartCapture();
    } else {
      capture_.Close();
    }
    ShowPaths();
  });
}

Recording::~Recording() = default;

void Recording::LoadOptions() {
  const LogFormat format = settings_.Get(kLogFormatOption);
  log_->SetFormat(format);
  log_->SetFolder(folderOverride_.isEmpty() ? settings_.Get(kLogFolderOption) : folderOverride_);
  // The boxes show the saved choices without writing them back.
  const QSignalBlocker quietCsv(controls_.csv);
  controls_.csv->setChecked(format == LogFormat::kCsv);
  const QSignalBlocker quietCapture(controls_.capture);
  controls_.capture->setChecked(settings_.Get(kCaptureOption));
  log_->SetRanges(settings_.Get(kRangesOption));
  const std::optional<QString> ranges = settings_.Option(kRangesOption.name());
  if (ranges && !OptionValue<SensorRanges>(*ranges)) {
    dialogs_.Error(tr("设置文件 Options 中的 Ranges=%1 无法识别：应为加速度(g)、角速度(dps)、"
                      "磁场(uT)的量程，以逗号分隔，如 16,2000,4900。模块发来量程之前，以物理单位表示的列留空。")
                       .arg(*ranges));
  }
}

void Recording::BitBtn7Click() {
  // Read before the click changes it: afterwards a log that was just started could not be told
  // from one that was already running.
  const bool starting = !log_->logging();
  log_->BitBtn7Click();
  if (starting && log_->logging() && controls_.capture->isChecked()) StartCapture();
  ShowPaths();
}

void Recording::Restart() {
  log_->BitBtn7Click();  // closes the log, and its capture with it
  BitBtn7Click();
}

void Recording::StartCapture() {
  // Beside the log, under its name: the two belong together.
  const QFileInfo logFile(log_->fileName());
  // Only the last suffix is replaced: a log "a.b.csv" gives "a.b.kqcap" in the same folder.
  const QString name = logFile.dir().filePath(logFile.completeBaseName() + kCaptureSuffix);
  const CaptureHeader header = captureHeader ? captureHeader() : CaptureHeader{};
  // Never over an earlier capture: a TXT and a CSV log of the same second share a stem.
  QString why;
  for (int n = 0; n < 1000; ++n) {
    const QString path = Numbered(name, n);
    if (NameTaken(path)) continue;
    // Start refuses to open an existing file, so one that appears after the check above is
    // reported, not overwritten.
    why = capture_.Start(path, header);
    break;
  }
  if (!why.isEmpty()) dialogs_.Error(why);
}

void Recording::ShowPaths() {
  QStringList open;
  for (const QString& path : {log_->fileName(), capture_.fileName()}) {
    if (!path.isEmpty()) open << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  }
  controls_.paths->setText(
      open.isEmpty()
          ? QString()
          : QCoreApplication::translate("kq::Recording", "记录到 %1").arg(open.join(", ")));
}

void Recording::Close() {
  capture_.Close();
  log_->Close();
  saver_.Wait();
}

}  // namespace kq
