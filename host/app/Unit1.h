// The main window "Electronic V3.1" and its handlers. Each handler hands the
// work to the subsystem that owns it; the window only wires widgets to them.
#ifndef KQ_APP_UNIT1_H
#define KQ_APP_UNIT1_H

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/formui.h"
#include "link/language.h"
#include "link/portsettings.h"
#include "link/reporter.h"
#include "link/serialsession.h"
#include "link/settingssaver.h"
#include "link/transmitter.h"
#include "panel/controlpanel.h"
#include "protocol/capture.h"
#include "protocol/readouttexts.h"
#include "protocol/recordingclock.h"
#include "protocol/sinkfanout.h"
#include "protocol/streamdecoder.h"
#include "view/frameclock.h"

class QComboBox;
class QPushButton;
class QStatusBar;

namespace kq {

class AttitudeView;
class Clock;
class CommandText;
class DataLog;
class Recording;
class AttitudeSink;
class FrameWatchdog;
class MagCoverageView;
class ReadoutPanel;
class ReceivePump;
class WaveformChart;

// What a test replaces; the program uses the defaults.
struct FormOptions {
  Dialogs* dialogs = nullptr;  // nullptr: real message boxes
  QString settingsPath = PortSettingsFile::DefaultPath();
  std::function<QStringList()> listPorts;  // empty: the machine's ports
  const Clock* clock = nullptr;            // nullptr: the system's
  QString decimalSeparator;                // empty: the locale's
  QString logFolder;                       // empty: the current directory
  UrlOpener openUrl;                       // empty: the desktop's browser
  std::optional<Language> language;        // for this run; none: the settings file's
};

// Program-wide state, by owner:
//   session_      SerialSession: the port, portOpen
//   decoder_      FrameAssembly, LiveData, rxByteTotal (the chart group comes back per block)
//   transmitter_  txByteTotal
//   readout_      hexPending, AngleStats, RateEstimate
//   chart_        selectedChartGroup, chartSampleCounter
//   recording_    the open log file and the capture beside it
//   Timer1 (hex log flush), Timer2 (automatic sending)
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(FormOptions options = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The window's controls, as BuildForm made them.
  const FormUi& ui() const { return ui_; }

  SerialSession& session() { return session_; }
  StreamDecoder& decoder() { return decoder_; }
  Transmitter& transmitter() { return transmitter_; }
  WaveformChart& chart() { return *chart_; }
  ReadoutPanel& readout() { return *readout_; }
  ReceivePump& pump() { return *pump_; }
  FrameWatchdog& watchdog() { return *watchdog_; }
  DataLog& dataLog();
  Recording& recording() { return *recording_; }
  ControlPanel& panel() { return *panel_; }
  MagCoverageView& magView() { return *magView_; }
  QString statusText() const;
  // The command box's text, whole (it shows only the beginning of a long one).
  QString commandText() const;
  // The open of btnOpenCom; a start from the command line leaves the user's
  // saved settings as they are.
  void OpenPort(bool rememberSettings);

  QTimer Timer1;
  QTimer Timer2;

 public slots:
  void FormCreate();
  void btnOpenComClick();
  void btnCloseComClick();
  void btnSendDataClick();
  void CheckBox14Click();
  void Timer2Timer();
  void CheckBox13Click();
  void Timer1Timer();
  void BitBtn7Click();
  void BitBtn8Click();
  void ComboBox6Change();
  void BitBtn1Click() { panel_->OpenShopPage(); }
  void BitBtn2Click() { panel_->commands.Click(CommandButton::kBitBtn2); }
  void BitBtn3Click() { panel_->commands.Click(CommandButton::kBitBtn3); }
  void BitBtn4Click() { panel_->commands.Click(CommandButton::kBitBtn4); }
  void BitBtn5Click() { panel_->commands.Click(CommandButton::kBitBtn5); }
  void BitBtn6Click() { panel_->ShowHelpWindow(); }
  void BitBtn9Click();
  void Button1Click() { panel_->pid.Read(); }
  void Button2Click() { panel_->pid.Write(); }
  void CheckBox1Click() { ChartBoxClick(1); }
  void CheckBox2Click() { ChartBoxClick(2); }
  void CheckBox3Click() { ChartBoxClick(3); }
  void CheckBox4Click() { ChartBoxClick(4); }
  void CheckBox5Click() { ChartBoxClick(5); }
  void CheckBox6Click() { ChartBoxClick(6); }
  void CheckBox7Click() { ChartBoxClick(7); }
  void CheckBox8Click() { ChartBoxClick(8); }
  void CheckBox9Click() { ChartBoxClick(9); }
  void CheckBox10Click() { ChartBoxClick(10); }
  void CheckBox11Click() { ChartBoxClick(11); }
  void CheckBox12Click() { ChartBoxClick(12); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class FormReporter;

  void WireHandlers();
  void ChartBoxClick(int box);
  void DecodeChunk(const uint8_t* bytes, std::size_t count);
  void SendCommandLine();
  LineSettingsText CurrentLineSettings() const;
  PortSettingsText CurrentSettingsText() const;
  CaptureHeader CurrentCaptureHeader() const;
  void SavePortSettings();
  void LoadPortSettings();
  void RefreshPortList();
  void AutoReconnectToggled(bool on);
  void LanguagePicked(int entry);
  void ShowLanguage();

  FormUi ui_;
  std::unique_ptr<Dialogs> ownDialogs_;
  Dialogs& dialogs_;
  std::unique_ptr<Clock> ownClock_;
  const Clock& clock_;
  RecordingClock logClock_;  // the logs' rows: a replay's carry the recording's time
  std::unique_ptr<Reporter> reporter_;
  PortSettingsFile settingsFile_;
  SettingsSaver settingsSaver_;  // the reconnect choice, saved without the click waiting
  std::function<QStringList()> listPorts_;
  SerialSession session_;
  StreamDecoder decoder_;
  Transmitter transmitter_;
  FrameClock frameClock_;  // one pace for the readouts, the chart and the 3D view
  AttitudeView* view_ = nullptr;
  std::unique_ptr<WaveformChart> chart_;
  std::unique_ptr<ReadoutTexts> texts_;  // Edit1..Edit12 and the TXT log's row
  std::unique_ptr<ReadoutPanel> readout_;
  std::unique_ptr<AttitudeSink> attitude_;
  SinkFanOut sinks_;  // readout texts, readouts, 3D view, log, PID grid; the coverage view's
                      // readings while it is open
  std::unique_ptr<ReceivePump> pump_;
  std::unique_ptr<FrameWatchdog> watchdog_;
  std::unique_ptr<Recording> recording_;
  std::unique_ptr<ControlPanel> panel_;
  CommandText* commandText_ = nullptr;  // owned by the command box's line edit
  // A window of its own; its readings are among sinks_ only while it is open, so it goes
  // before them.
  std::unique_ptr<MagCoverageView> magView_;
};

}  // namespace kq

#endif  // KQ_APP_UNIT1_H
