#include "app/Unit1.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include "app/dropdownbox.h"
#include "app/formbuilder.h"
#include "app/formsink.h"
#include "app/layout.h"
#include "app/messageboxdialogs.h"
#include "link/framewatchdog.h"
#include "link/portlist.h"
#include "link/receivepump.h"
#include "panel/modelpanel.h"
#include "protocol/clock.h"
#include "view/attitudeview.h"
#include "view/datalog.h"
#include "view/readoutpanel.h"
#include "view/systemclock.h"
#include "view/waveformchart.h"

namespace kq {

class TForm1::FormReporter : public Reporter {
 public:
  FormReporter(TForm1& form, Dialogs& dialogs) : Reporter(dialogs), form_(form) {}
  void SetStatus(const QString& text) override {
    form_.Control<QStatusBar>("StatusBar1")->showMessage(text);
  }

 private:
  TForm1& form_;
};

namespace {

QWidget* MakeSpecial(layout::Kind kind, QWidget* parent) {
  if (kind == layout::Kind::kChart) return new QCustomPlot(parent);
  return new AttitudeView(parent);
}

constexpr const char* kChartBoxes[] = {"CheckBox1", "CheckBox2",  "CheckBox3",  "CheckBox4",
                                       "CheckBox5", "CheckBox6",  "CheckBox7",  "CheckBox8",
                                       "CheckBox9", "CheckBox10", "CheckBox11", "CheckBox12"};
constexpr void (TForm1::*kChartBoxHandlers[])() = {
    &TForm1::CheckBox1Click,  &TForm1::CheckBox2Click,  &TForm1::CheckBox3Click,
    &TForm1::CheckBox4Click,  &TForm1::CheckBox5Click,  &TForm1::CheckBox6Click,
    &TForm1::CheckBox7Click,  &TForm1::CheckBox8Click,  &TForm1::CheckBox9Click,
    &TForm1::CheckBox10Click, &TForm1::CheckBox11Click, &TForm1::CheckBox12Click};

}  // namespace

TForm1::TForm1(FormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ownDialogs_(options.dialogs ? nullptr : std::make_unique<MessageBoxDialogs>(this)),
      dialogs_(options.dialogs ? *options.dialogs : *ownDialogs_),
      ownClock_(options.clock ? nullptr : std::make_unique<SystemClock>()),
      clock_(options.clock ? *options.clock : *ownClock_),
      reporter_(std::make_unique<FormReporter>(*this, dialogs_)),
      settingsFile_(options.settingsPath),
      listPorts_(options.listPorts ? options.listPorts : ListSerialPorts),
      session_(*reporter_),
      transmitter_(session_, *reporter_) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(layout::kTitle));
  setFont(WindowFont());
  setFixedSize(layout::kClientWidth, layout::kClientHeight);
  BuildForm(this, MakeSpecial);
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(3);
  Timer2.setObjectName(QStringLiteral("Timer2"));
  Timer2.setInterval(0);

  view_ = Control<AttitudeView>("GLSceneViewer1");
  modelBox_ = Control<QComboBox>("ComboBox6");
  std::array<QCheckBox*, WaveformChart::kSeriesCount> boxes{};
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = Control<QCheckBox>(kChartBoxes[i]);
  chart_ = std::make_unique<WaveformChart>(Control<QCustomPlot>("RPY"), boxes);
  // Thirty frames a second keep the curves smooth at a few per cent of a core.
  chart_->SetReplotInterval(33);
  const QString separator =
      options.decimalSeparator.isEmpty() ? QLocale().decimalPoint() : options.decimalSeparator;
  readout_ = std::make_unique<ReadoutPanel>(this, Timer1, clock_, separator);
  sink_ = std::make_unique<FormSink>(*readout_, *view_, *Control<QScrollBar>("ScrollBar1"));
  decoder_.SetSink(*sink_);
  dataLog_ = std::make_unique<DataLog>(Control<QPushButton>("BitBtn7"), dialogs_, clock_,
                                       options.logFolder);
  sink_->writeLogRow = [this] {
    if (dataLog_->logging()) dataLog_->WriteLogRow(readout_->LogFields());
  };
  pump_ = std::make_unique<ReceivePump>(
      session_, [this](const uint8_t* b, std::size_t n) { DecodeChunk(b, n); });
  watchdog_ = std::make_unique<FrameWatchdog>(*reporter_, clock_, [this] {
    return QStringLiteral("型号 %1，波特率 %2")
        .arg(modelBox_->currentText(), session_.settings().baudRate.trimmed());
  });
  transmitter_.showTotal = [this](int32_t total) {
    Control<QLineEdit>("Edit14")->setText(QString::number(total));
  };
  panel_ = std::make_unique<ControlPanel>(
      PanelContext(*this, session_, transmitter_, *reporter_, decoder_), options.openUrl);
  sink_->showPid = [this](const PidGains& gains) { panel_->pid.ShowPidGains(gains); };
  WireHandlers();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::WireHandlers() {
  const struct {
    const char* button;
    void (TForm1::*handler)();
  } buttons[] = {
      {"btnOpenCom", &TForm1::btnOpenComClick},   {"btnCloseCom", &TForm1::btnCloseComClick},
      {"btnSendData", &TForm1::btnSendDataClick}, {"BitBtn7", &TForm1::BitBtn7Click},
      {"BitBtn8", &TForm1::BitBtn8Click},         {"BitBtn1", &TForm1::BitBtn1Click},
      {"BitBtn2", &TForm1::BitBtn2Click},         {"BitBtn3", &TForm1::BitBtn3Click},
      {"BitBtn4", &TForm1::BitBtn4Click},         {"BitBtn5", &TForm1::BitBtn5Click},
      {"BitBtn6", &TForm1::BitBtn6Click},         {"Button1", &TForm1::Button1Click},
      {"Button2", &TForm1::Button2Click}};
  for (const auto& b : buttons)
    connect(Control<QPushButton>(b.button), &QPushButton::clicked, this, b.handler);
  // Check boxes raise their handler on every change of state, also one the
  // program makes: the chart's group rules rely on that.
  const struct {
    const char* box;
    void (TForm1::*handler)();
  } checks[] = {{"CheckBox13", &TForm1::CheckBox13Click}, {"CheckBox14", &TForm1::CheckBox14Click}};
  for (const auto& c : checks)
    connect(Control<QCheckBox>(c.box), &QCheckBox::toggled, this, c.handler);
  for (size_t i = 0; i < std::size(kChartBoxes); ++i)
    connect(Control<QCheckBox>(kChartBoxes[i]), &QCheckBox::toggled, this, kChartBoxHandlers[i]);
  connect(Control<QComboBox>("ComboBox6"), &QComboBox::editTextChanged, this,
          &TForm1::ComboBox6Change);
  connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(&Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  connect(&session_, &SerialSession::ended, this, [this] {
    Control<QPushButton>("btnOpenCom")->setEnabled(true);
    readout_->SessionEnded();
    watchdog_->Reset(decoder_.counters.framesAccepted);
  });
  connect(&session_, &SerialSession::linkRestored, this,
          [this] { watchdog_->Reset(decoder_.counters.framesAccepted); });
  connect(Control<DropDownBox>("ComboBox1"), &DropDownBox::aboutToShowPopup, this,
          &TForm1::RefreshPortList);
  connect(Control<QCheckBox>("CheckBox16"), &QCheckBox::toggled, this,
          &TForm1::AutoReconnectToggled);
}

void TForm1::RefreshPortList() {
  // The ports present now; what the user typed stays as typed.
  auto* box = Control<DropDownBox>("ComboBox1");
  const QString typed = box->currentText();
  box->clear();
  box->addItems(listPorts_());
  box->setCurrentIndex(box->findText(typed, Qt::MatchExactly));
  box->setEditText(typed);
}

void TForm1::AutoReconnectToggled(bool on) {
  session_.SetAutoReconnect(on);
  if (const auto error = settingsFile_.SetAutoReconnect(on)) reporter_->Error(*error);
}

QString TForm1::statusText() const { return Control<QStatusBar>("StatusBar1")->currentMessage(); }

void TForm1::FormCreate() {
  auto* ports = Control<QComboBox>("ComboBox1");
  ports->clear();
  ports->addItems(listPorts_());
  ports->setCurrentIndex(ports->count() > 0 ? 0 : -1);
  if (ports->count() == 0) ports->setEditText(QString());
  // Default entries: 115200, 8, NO_PARITY, ONESTOPBIT, KQ620.
  const struct {
    const char* box;
    int entry;
  } defaults[] = {
      {"ComboBox2", 0}, {"ComboBox3", 4}, {"ComboBox4", 0}, {"ComboBox5", 0}, {"ComboBox6", 0}};
  for (const auto& d : defaults) Control<QComboBox>(d.box)->setCurrentIndex(d.entry);
  LoadPortSettings();
  {
    // The saved choice, without writing it back.
    const QSignalBlocker quiet(Control<QCheckBox>("CheckBox16"));
    Control<QCheckBox>("CheckBox16")->setChecked(settingsFile_.AutoReconnect());
  }
  session_.SetAutoReconnect(Control<QCheckBox>("CheckBox16")->isChecked());
  Control<QComboBox>("ComboBox6")->setEditText(QStringLiteral("KQ620"));
  ComboBox6Change();
  decoder_.assembly.Clear();
}

void TForm1::LoadPortSettings() {
  const PortSettingsText restored = settingsFile_.Load(CurrentSettingsText());
  const struct {
    const char* box;
    const QString& text;
  } boxes[] = {{"ComboBox1", restored.port},
               {"ComboBox2", restored.baudRate},
               {"ComboBox3", restored.dataBits},
               {"ComboBox4", restored.parity},
               {"ComboBox5", restored.stopBits}};
  for (const auto& b : boxes) {
    auto* box = Control<QComboBox>(b.box);
    // Select the matching entry too, so what is shown is what gets applied.
    const int entry = box->findText(b.text, Qt::MatchExactly);
    if (entry >= 0) box->setCurrentIndex(entry);
    box->setEditText(b.text);
  }
}

PortSettingsText TForm1::CurrentSettingsText() const {
  return {Control<QComboBox>("ComboBox1")->currentText(),
          Control<QComboBox>("ComboBox2")->currentText(),
          Control<QComboBox>("ComboBox3")->currentText(),
          Control<QComboBox>("ComboBox4")->currentText(),
          Control<QComboBox>("ComboBox5")->currentText(),
          Control<QComboBox>("ComboBox6")->currentText()};
}

LineSettingsText TForm1::CurrentLineSettings() const {
  // Parity and stop bits come from the entry whose text the box shows.
  auto entry = [this](const char* name) {
    const QComboBox* box = Control<QComboBox>(name);
    return box->findText(box->currentText(), Qt::MatchExactly);
  };
  const PortSettingsText text = CurrentSettingsText();
  return {text.port, text.baudRate, text.dataBits, entry("ComboBox4"), entry("ComboBox5")};
}

void TForm1::SavePortSettings() {
  PortSettingsText s = CurrentSettingsText();
  // The numbers as they were given to the port.
  s.baudRate = QString::number(ParseWholeNumber(s.baudRate).value_or(0));
  s.dataBits = QString::number(ParseWholeNumber(s.dataBits).value_or(0) & 0xFF);
  if (const auto error = settingsFile_.Save(s)) reporter_->Error(*error);
}

void TForm1::btnOpenComClick() {
  if (!session_.Open(CurrentLineSettings())) return;
  watchdog_->Reset(decoder_.counters.framesAccepted);
  Control<QPushButton>("btnOpenCom")->setEnabled(false);
  if (Control<QCheckBox>("CheckBox13")->isChecked()) {
    Timer1.start();
  } else {
    Timer1.stop();
  }
  SavePortSettings();
}

void TForm1::btnCloseComClick() {
  if (!session_.Close()) return;
  Timer1.stop();
}

void TForm1::DecodeChunk(const uint8_t* bytes, std::size_t count) {
  // The model and the chart group are read afresh for every block.
  const ChartGroup sampled = decoder_.DecodeIncoming(
      bytes, count, ModuleModelOf(modelBox_), ChartGroup(chart_->selectedChartGroup()));
  if (sampled != kGroupNone) chart_->UpdateChart(sampled, decoder_.liveData);
  watchdog_->OnBlock(count, decoder_.counters.framesAccepted);
}

void TForm1::SendCommandLine() {
  if (!session_.portOpen()) {
    reporter_->SetStatus(QStringLiteral("未打开串口"));
    return;
  }
  const QString text = Control<QComboBox>("ComboBox7")->currentText();
  if (text.isEmpty()) {
    reporter_->SetStatus(QStringLiteral("缓冲区为空"));
    return;
  }
  transmitter_.SendHexText(text);
}

void TForm1::btnSendDataClick() { SendCommandLine(); }

void TForm1::CheckBox14Click() {
  const QString line = Control<QPlainTextEdit>("Memo3")->toPlainText().section(u'\n', 0, 0);
  const auto ms = ParseWholeNumber(line);
  if (!ms) {
    reporter_->Error(NotAnIntegerMessage(line));
    return;
  }
  // A period of 0 or less never fires (a Qt timer at 0 would fire without pause).
  Timer2.setInterval(std::max(*ms, 0));
  if (*ms > 0) {
    Timer2.start();
  } else {
    Timer2.stop();
  }
}

void TForm1::Timer2Timer() {
  if (!Control<QCheckBox>("CheckBox14")->isChecked()) {
    Timer2.stop();
    return;
  }
  SendCommandLine();
}

void TForm1::BitBtn7Click() { dataLog_->BitBtn7Click(); }

void TForm1::CheckBox13Click() { readout_->CheckBox13Click(); }

void TForm1::Timer1Timer() { readout_->Timer1Timer(); }

void TForm1::BitBtn8Click() {
  readout_->ClearHexLog();
  decoder_.rxByteTotal = 0;
  transmitter_.ClearTotal();
  // Both counters show the clear at once rather than at the next block.
  readout_->ShowRxTotal(0);
  readout_->Display();
  Control<QLineEdit>("Edit14")->setText(QStringLiteral("0"));
}

void TForm1::ChartBoxClick(int box) { chart_->BoxClicked(box - 1); }

void TForm1::ComboBox6Change() { ApplyModelProfile(this); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Never leave the device held (or its lock file behind) when the window goes.
  if (session_.active()) session_.Abandon();
  dataLog_->Close();    // every row written so far reaches the disk
  dialogs_.CloseAll();  // a box left up would keep the program running
  QWidget::closeEvent(event);
}

}  // namespace kq
