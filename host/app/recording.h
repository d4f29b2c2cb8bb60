// What a run leaves behind: the TXT or CSV log behind "TXT保存" and, beside it
// when asked for, the raw capture of every received byte. The choices are kept
// in the settings file and take effect at once, also while a log runs; the open files'
// paths stand at the status bar.
#ifndef KQ_APP_RECORDING_H
#define KQ_APP_RECORDING_H

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <span>

#include "link/capturelog.h"
#include "link/portsettings.h"
#include "link/settingssaver.h"
#include "protocol/capture.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kq {

class Clock;
class DataLog;
class Dialogs;

class Recording {
  Q_DECLARE_TR_FUNCTIONS(Recording)

 public:
  struct Controls {
    QPushButton* logButton = nullptr;  // BitBtn7
    QLabel* paths = nullptr;           // Label36
    QCheckBox* csv = nullptr;          // CheckBox17 "CSV格式"
    QCheckBox* capture = nullptr;      // CheckBox18 "原始数据"
  };

  // `folder`, when not empty, is used instead of the settings' LogFolder (tests).
  Recording(const Controls& controls, Dialogs& dialogs, const Clock& clock,
            const PortSettingsFile& settings, QString folder);
  ~Recording();

  DataLog& log() { return *log_; }
  CaptureLog& capture() { return capture_; }

  // The settings' LogFormat, LogFolder, Capture and Ranges, onto the log and the boxes; a
  // Ranges value that does not read is told.
  void LoadOptions();
  // "TXT保存" / "停止": the log, and the capture beside it.
  void BitBtn7Click();
  // Every received block, before it is decoded.
  void OnBlock(std::span<const uint8_t> bytes) { capture_.Append(bytes); }
  // Program end: everything written so far is on the disk.
  void Close();

  // The capture header of the session now: model, line settings, start time.
  std::function<CaptureHeader()> captureHeader;

  // The open files' paths beside the status text; again after a change of language.
  void ShowPaths();

 private:
  void StartCapture();
  // The log goes on in a new file of the format now chosen, the capture beside it.
  void Restart();
  template <typename T>
  void SaveOption(OptionKey<T> key, T value) {
    saver_.Save([file = settings_, key, value] { return file.Set(key, value); });
  }

  Controls controls_;
  Dialogs& dialogs_;
  const PortSettingsFile& settings_;
  SettingsSaver saver_;  // the choices of the boxes, saved without the click waiting
  QString folderOverride_;
  std::unique_ptr<DataLog> log_;
  CaptureLog capture_;
};

}  // namespace kq

#endif  // KQ_APP_RECORDING_H
