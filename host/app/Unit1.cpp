/*
 * Builds the main window and joins its controls to the parts that receive, decode, show, log and
 * send. Received bytes enter at DecodeChunk, which gives them to the recording and then to the
 * decoder; decoded values spread through the sinks added in the constructor, and the chart and the
 * watchdog follow. Commands go from the command box, by button or by Timer2, through
 * SendCommandLine to the transmitter. OpenPort starts a source, and the session's signals bring
 * the window back when it ends. The constructor must make the parts in order of dependence and
 * wire the handlers before FormCreate fills the boxes.
 */
#include "app/Unit1.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include "app/commandtext.h"
#include "app/dropdownbox.h"
#include "app/formbuilder.h"
#include "app/formui.h"
#include "app/layout.h"
#include "app/messageboxdialogs.h"
#include "app/recording.h"
#include "app/tooltips.h"
#include "link/capturelog.h"
#include "link/framewatchdog.h"
#include "link/portlist.h"
#include "link/receivepump.h"
#include "link/systemclock.h"
#include "panel/modelpanel.h"
#include "protocol/clock.h"
#include "view/attitudesink.h"
#include "view/attitudeview.h"
#include "view/chartplot.h"
#include "view/datalog.h"
#include "view/magcoverageview.h"
#include "view/readoutpanel.h"
#include "view/uitext.h"
#include "view/waveformchart.h"

namespace kq {

// A nested class, so that it may reach the private ui_. The constructor makes it before BuildForm
// has filled ui_, which works because SetStatus looks up the status bar only when called; no
// status may be reported before the controls exist.
class TForm1::FormReporter : public Reporter {
 public:
  FormReporter(TForm1& form, Dialogs& dialogs) : Reporter(dialogs), form_(form) {}
  void SetStatus(const QString& text) override { form_.ui_.StatusBar1->showMessage(text); }

 private:
  TForm1& form_;
};

namespace {

// The factory BuildForm is given for special controls. Every kind other than kChart becomes an
// AttitudeView, so a further special kind needs a branch of its own here.
QWidget* MakeSpecial(layout::Kind kind, QWidget* parent) {
  if (kind == layout::Kind::kChart) return new ChartPlot(parent);
  return new AttitudeView(parent);
}

// WireHandlers picks the handler by a box's position in ui_.seriesBoxes, so the order must match
// that array. It indexes without a bounds check: seriesBoxes may hold at most the 12 boxes there
// are handlers for.
constexpr void (TForm1::*kChartBoxHandlers[])() = {
    &TForm1::CheckBox1Click,  &TForm1::CheckBox2Click,  &TForm1::CheckBox3Click,
    &TForm1::CheckBox4Click,  &TForm1::CheckBox5Click,  &TForm1::CheckBox6Click,
    &TForm1::CheckBox7Click,  &TForm1::CheckBox8Click,  &TForm1::CheckBox9Click,
    &TForm1::CheckBox10Click, &TForm1::CheckBox11Click, &TForm1::CheckBox12Click};

}  // namespace

// Dialogs and clock are made here only if the options bring none, and the references then bind to
// whichever exists. Members are initialized in the order the class declares them, so each owner
// must stay declared before its reference, reporter_ before session_, and session_ before
// transmitter_. Objects handed in through the options are not owned and must outlive the window.
TForm1::TForm1(FormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ownDialogs_(options.dialogs ? nullptr : std::make_unique<MessageBoxDialogs>(this)),
      dialogs_(options.dialogs ? *options.dialogs : *ownDialogs_),
      ownClock_(options.clock ? nullptr : std::make_unique<SystemClock>()),
      clock_(options.clock ? *options.clock : *ownClock_),
      logClock_(clock_),
      reporter_(std::make_unique<FormReporter>(*this, dialogs_)),
      settingsFile_(options.settingsPath),
      listPorts_(options.listPorts ? options.listPorts : ListSerialPorts),
      session_(*reporter_),
      transmitter_(session_, *reporter_) {
  setObjectName(QStringLiteral("Form1"));
  // Texts are looked up as the controls are made: the language comes first.
  UseLanguage(options.language.value_or(settingsFile_.Get(kLanguageOption)));
  setWindowTitle(QString::fromUtf8(layout::kTitle));
  setFont(WindowFont());
  setFixedSize(layout::kClientWidth, layout::kClientHeight);
  ui_ = BuildForm(this, MakeSpecial);
  ShowTooltips(*this);
  ShowLanguage();
  commandText_ = new CommandText(ui_.panel.commandLine->lineEdit());
  Timer1.setObjectName(QStringLiteral("Timer1"));
  // The hex log is moved to the box at the window's frame pace, not faster.
  Timer1.setInterval(frameClock_.intervalMs());
  Timer2.setObjectName(QStringLiteral("Timer2"));
  // No period yet: CheckBox14Click sets the real one before it starts the timer.
  Timer2.setInterval(0);

  view_ = ui_.GLSceneViewer1;
  view_->UseFrameClock(frameClock_);
  view_->SetCoveredBy(*ui_.ScrollBar1);
  chart_ = std::make_unique<WaveformChart>(ui_.RPY, ui_.seriesBoxes);
  chart_->UseFrameClock(frameClock_);
  chart_->SetDialogs(dialogs_);  // its exports say what went wrong
  chart_->KeepTimeAxisIn(settingsFile_, settingsSaver_);
  // One separator for both texts_ and readout_, so that they cannot differ on it.
  const QString separator =
      options.decimalSeparator.isEmpty() ? QLocale().decimalPoint() : options.decimalSeparator;
  texts_ = std::make_unique<ReadoutTexts>(separator.toStdString());
  readout_ = std::make_unique<ReadoutPanel>(ui_.readout, *texts_, Timer1, clock_, separator);
  readout_->UseFrameClock(frameClock_);
  attitude_ = std::make_unique<AttitudeSink>(*view_, *ui_.ScrollBar1);
  recording_ = std::make_unique<Recording>(
      Recording::Controls{ui_.BitBtn7, ui_.Label36, ui_.CheckBox17, ui_.CheckBox18}, dialogs_,
      logClock_, settingsFile_, options.logFolder);
  DataLog& log = recording_->log();
  // The log gets callbacks instead of values, so it sees the row, the model and the dropped count
  // as they are when it asks. They capture this and read texts_, ui_ and decoder_, which must be
  // alive at each call.
  log.SetRowSource([this] { return texts_->Row(); });
  log.SetModelSource([this] { return ui_.panel.modelBox->currentText(); });
  // Dropped frames are the sum of three failure counters: 2 bad sums, 1 short frame and 3 bad
  // tails give 6.
  log.SetDroppedSource([this] {
    const DecoderCounters& c = decoder_.counters;
    return c.sumFailures + c.shortFrames + c.tailFailures;
  });
  recording_->captureHeader = [this] { return CurrentCaptureHeader(); };
  // DecodeChunk also uses watchdog_, made just below, so no block may arrive before the
  // constructor has got past both.
  pump_ = std::make_unique<ReceivePump>(
      session_, [this](const uint8_t* b, std::size_t n) { DecodeChunk(b, n); });
  // The text is put together only when asked for. The model is what the box shows at that moment,
  // while the baud rate comes from the session's settings and not from its box, which may have
  // been edited since the port was opened.
  watchdog_ = std::make_unique<FrameWatchdog>(*reporter_, clock_, [this] {
    return QCoreApplication::translate("kq::TForm1", "型号 %1，波特率 %2")
        .arg(ui_.panel.modelBox->currentText(), session_.settings().baudRate.trimmed());
  });
  transmitter_.showTotal = [this](int32_t total) { ui_.Edit14->setText(QString::number(total)); };
  panel_ = std::make_unique<ControlPanel>(PanelContext(ui_.panel, transmitter_, *reporter_),
                                          options.openUrl);
  // As in kq-log, one ReadoutTexts registered first: the readouts draw Edit1..Edit12 from it
  // and the TXT log's row is made of it. Only the readouts show the hex text.
  sinks_.Add(*texts_, SinkFanOut::HexText::kIgnored);
  sinks_.Add(*readout_);
  // The log must come after texts_, because its row source reads texts_->Row(); ahead of it, a row
  // could hold the values of the frame before. The log and the PID grid live inside recording_ and
  // panel_, so both must exist by now.
  for (DecoderSink* sink : std::initializer_list<DecoderSink*>{attitude_.get(), &log, &panel_->pid})
    sinks_.Add(*sink, SinkFanOut::HexText::kIgnored);
  decoder_.SetSink(sinks_);
  magView_ = std::make_unique<MagCoverageView>(sinks_, this);
  // Wired before FormCreate runs, so a model text set there already reaches ComboBox6Change.
  WireHandlers();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Both centres are relative to their own rectangle's origin, so the difference is the new top
    // left corner. For an 800 by 600 window on a free area of 1920 by 1040 at the origin, (959,
    // 519) - (399, 299) gives (560, 220).
    move(area.center() - rect().center());
  }
  FormCreate();
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares most of those by name.
TForm1::~TForm1() = default;

DataLog& TForm1::dataLog() { return recording_->log(); }

// To be called once: a second call would connect everything again, and each click would run its
// handler twice.
void TForm1::WireHandlers() {
  const struct {
    QPushButton* button;
    void (TForm1::*handler)();
  } buttons[] = {{ui_.btnOpenCom, &TForm1::btnOpenComClick},
                 {ui_.btnCloseCom, &TForm1::btnCloseComClick},
                 {ui_.btnSendData, &TForm1::btnSendDataClick},
                 {ui_.BitBtn7, &TForm1::BitBtn7Click},
                 {ui_.BitBtn8, &TForm1::BitBtn8Click},
                 {ui_.BitBtn1, &TForm1::BitBtn1Click},
                 {ui_.BitBtn2, &TForm1::BitBtn2Click},
                 {ui_.BitBtn9, &TForm1::BitBtn9Click},
                 {ui_.panel.rangeButton, &TForm1::BitBtn3Click},
                 {ui_.panel.magButton, &TForm1::BitBtn4Click},
                 {ui_.panel.statusButton, &TForm1::BitBtn5Click},
                 {ui_.panel.helpButton, &TForm1::BitBtn6Click},
                 {ui_.Button1, &TForm1::Button1Click},
                 {ui_.Button2, &TForm1::Button2Click}};
  for (const auto& b : buttons) connect(b.button, &QPushButton::clicked, this, b.handler);
  // Check boxes raise their handler on every change of state, also one the
  // program makes: the chart's group rules rely on that.
  connect(ui_.readout.showHex, &QCheckBox::toggled, this, &TForm1::CheckBox13Click);
  connect(ui_.CheckBox14, &QCheckBox::toggled, this, &TForm1::CheckBox14Click);
  for (size_t i = 0; i < ui_.seriesBoxes.size(); ++i)
    connect(ui_.seriesBoxes[i], &QCheckBox::toggled, this, kChartBoxHandlers[i]);
  // This signal comes for a picked entry and for typed text alike, where an index signal would
  // miss the typing.
  connect(ui_.panel.modelBox, &QComboBox::editTextChanged, this, &TForm1::ComboBox6Change);
  connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(&Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  // The open button that OpenPort disabled is enabled again here, whatever ended the session;
  // btnCloseComClick leaves it to this handler.
  connect(&session_, &SerialSession::ended, this, [this] {
    ui_.btnOpenCom->setEnabled(true);
    readout_->StreamStopped();
    watchdog_->Reset(decoder_.counters.framesAccepted);
  });
  connect(&session_, &SerialSession::linkRestored, this,
          [this] { watchdog_->Reset(decoder_.counters.framesAccepted); });
  connect(ui_.ComboBox1, &DropDownBox::aboutToShowPopup, this, &TForm1::RefreshPortList);
  connect(ui_.CheckBox16, &QCheckBox::toggled, this, &TForm1::AutoReconnectToggled);
  connect(&settingsSaver_, &SettingsSaver::failed, this,
          [this](const QString& why) { reporter_->Error(why); });
  // The entries of the box must stay in the order of kSpeeds: entry 1 sets 4. The range check also
  // drops the -1 of an empty selection.
  connect(ui_.ComboBox8, &QComboBox::currentIndexChanged, this, [this](int entry) {
    // "1×", "4×", "最快"
    constexpr double kSpeeds[] = {1, 4, CaptureSource::kFlatOut};
    if (entry >= 0 && entry < int(std::size(kSpeeds))) session_.SetReplaySpeed(kSpeeds[entry]);
  });
  // The pause is passed on even when nothing is being replayed, but the readouts are told of a
  // stop only during a replay, since a live stream goes on.
  connect(ui_.CheckBox19, &QCheckBox::toggled, this, [this](bool paused) {
    session_.SetReplayPaused(paused);
    if (paused && session_.replaying()) readout_->StreamStopped();
  });
  connect(ui_.ComboBox9, &QComboBox::currentIndexChanged, this, &TForm1::LanguagePicked);
}

// The entry number is cast straight to Language, so the box must list the languages in the order
// of the enumerators. An entry of -1 or the language already in use changes nothing and saves
// nothing. If the switch fails, the box is put back to the language in use and the choice is not
// saved.
void TForm1::LanguagePicked(int entry) {
  const auto language = static_cast<Language>(entry);
  if (entry < 0 || language == CurrentLanguage()) return;
  if (!UseLanguage(language)) {
    ShowLanguage();
    return;
  }
  // Kept for the next start, like every choice of the status bar.
  settingsSaver_.Save(
      [file = settingsFile_, language] { return file.Set(kLanguageOption, language); });
}

void TForm1::ShowLanguage() {
  // Without the blocker, showing the language would run LanguagePicked as if the user had chosen
  // it.
  const QSignalBlocker quiet(ui_.ComboBox9);
  ui_.ComboBox9->setCurrentIndex(static_cast<int>(CurrentLanguage()));
}

// Puts a new language into a window already built. It uses recording_ without a check, so the
// event must not be delivered before the constructor has made it.
void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  // The texts must be replaced before the loop, because adjustSize measures the text a label holds
  // at that moment.
  Retranslate(this);
  // Labels the text sizes take the size of their new text.
  for (const layout::Control& c : layout::Controls()) {
    // Controls without a parent name have a null pointer there, hence the test before the
    // comparison. Those in the status bar are left out because the bar lays out its own widgets.
    if (!(c.flags & layout::kAutoSize) || (c.parent && QByteArrayView(c.parent) == "StatusBar1"))
      continue;
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(c.name))) w->adjustSize();
  }
  recording_->ShowPaths();
  ShowLanguage();
}

void TForm1::RefreshPortList() {
  // The ports present now; what the user typed stays as typed.
  DropDownBox* box = ui_.ComboBox1;
  // Taken before clear(), which empties the edit text along with the list.
  const QString typed = box->currentText();
  box->clear();
  box->addItems(listPorts_());
  // For a typed text that is not a listed port, findText gives -1, and setting that index blanks
  // the edit field. The text must therefore be put back after this line, not before it.
  box->setCurrentIndex(box->findText(typed, Qt::MatchExactly));
  box->setEditText(typed);
}

void TForm1::AutoReconnectToggled(bool on) {
  session_.SetAutoReconnect(on);
  // The task carries its own copies of the file object and the choice, so it needs nothing of the
  // window when it runs.
  settingsSaver_.Save([file = settingsFile_, on] { return file.Set(kAutoReconnectOption, on); });
}

QString TForm1::statusText() const { return ui_.StatusBar1->currentMessage(); }

QString TForm1::commandText() const { return commandText_->text(); }

// Fills the boxes in layers: defaults first, then the saved settings over them. The order matters
// because LoadPortSettings hands the texts now in the boxes to the settings file's Load.
void TForm1::FormCreate() {
  QComboBox* ports = ui_.ComboBox1;
  ports->clear();
  ports->addItems(listPorts_());
  ports->setCurrentIndex(ports->count() > 0 ? 0 : -1);
  if (ports->count() == 0) ports->setEditText(QString());
  // Default entries: 115200, 8, NO_PARITY, ONESTOPBIT, KQ620.
  const struct {
    QComboBox* box;
    int entry;
  } defaults[] = {{ui_.lineBoxes[0], 0},
                  {ui_.lineBoxes[1], 4},
                  {ui_.lineBoxes[2], 0},
                  {ui_.lineBoxes[3], 0},
                  {ui_.panel.modelBox, 0}};
  for (const auto& d : defaults) d.box->setCurrentIndex(d.entry);
  LoadPortSettings();
  {
    // The saved choice, without writing it back.
    const QSignalBlocker quiet(ui_.CheckBox16);
    ui_.CheckBox16->setChecked(settingsFile_.Get(kAutoReconnectOption));
  }
  // The blocker above kept AutoReconnectToggled from running, so the session has to be told here.
  session_.SetAutoReconnect(ui_.CheckBox16->isChecked());
  recording_->LoadOptions();
  ui_.panel.modelBox->setEditText(QStringLiteral("KQ620"));
  // Called outright, because setting a text the box already shows raises no signal, and the
  // profile would then not be applied.
  ComboBox6Change();
  decoder_.assembly.Clear();
}

void TForm1::LoadPortSettings() {
  const PortSettingsText restored = settingsFile_.Load(CurrentSettingsText());
  const struct {
    QComboBox* box;
    const QString& text;
  } boxes[] = {{ui_.ComboBox1, restored.port},
               {ui_.lineBoxes[0], restored.baudRate},
               {ui_.lineBoxes[1], restored.dataBits},
               {ui_.lineBoxes[2], restored.parity},
               {ui_.lineBoxes[3], restored.stopBits}};
  for (const auto& b : boxes) {
    QComboBox* box = b.box;
    // Select the matching entry too, so what is shown is what gets applied.
    const int entry = box->findText(b.text, Qt::MatchExactly);
    if (entry >= 0) box->setCurrentIndex(entry);
    // A saved text that is not in the list, say an unusual baud rate, is still shown, while the
    // index stays on the entry selected before.
    box->setEditText(b.text);
  }
}

// The values are matched to the fields by position, so the order here must follow the declaration
// of PortSettingsText.
PortSettingsText TForm1::CurrentSettingsText() const {
  return {ui_.ComboBox1->currentText(),    ui_.lineBoxes[0]->currentText(),
          ui_.lineBoxes[1]->currentText(), ui_.lineBoxes[2]->currentText(),
          ui_.lineBoxes[3]->currentText(), ui_.panel.modelBox->currentText()};
}

LineSettingsText TForm1::CurrentLineSettings() const {
  // Parity and stop bits come from the entry whose text the box shows.
  auto entry = [](const QComboBox* box) {
    // currentIndex can lag behind an edited text, so the shown text is looked up instead; -1 means
    // it matches no entry.
    return box->findText(box->currentText(), Qt::MatchExactly);
  };
  const PortSettingsText text = CurrentSettingsText();
  return {text.port, text.baudRate, text.dataBits, entry(ui_.lineBoxes[2]),
          entry(ui_.lineBoxes[3])};
}

CaptureHeader TForm1::CurrentCaptureHeader() const {
  // What the boxes would give the port; a text that is no setting yet is kept as near as
  // the header can hold it.
  const LineSettingsText text = CurrentLineSettings();
  LineSettings line;
  line.baudRate = std::max(ParseWholeNumber(text.baudRate).value_or(0), 0);
  // Kept within 5 to 8: an unreadable text gives 8, a 9 becomes 8 and a 4 becomes 5.
  line.dataBits = std::clamp(ParseWholeNumber(text.dataBits).value_or(8), 5, 8);
  line.parity = ParityForEntry(text.parityIndex).value_or(QSerialPort::NoParity);
  line.stopBits = StopBitsForEntry(text.stopBitsIndex).value_or(QSerialPort::OneStop);
  return CaptureHeaderFor(ui_.panel.modelBox->currentText(), line, clock_.UtcMs());
}

void TForm1::SavePortSettings() {
  PortSettingsText s = CurrentSettingsText();
  // The numbers as they were given to the port.
  s.baudRate = QString::number(ParseWholeNumber(s.baudRate).value_or(0));
  // Only the low byte is kept: 264 is saved as 8, and an unreadable text as 0.
  s.dataBits = QString::number(ParseWholeNumber(s.dataBits).value_or(0) & 0xFF);
  if (const auto error = settingsFile_.Save(s)) reporter_->Error(*error);
}

void TForm1::btnOpenComClick() { OpenPort(true); }

// If the session does not open, nothing else changes: the button stays enabled, the decoder keeps
// its state and no settings are written. Settings are saved only after a successful open, so a
// port that failed is not remembered.
void TForm1::OpenPort(bool rememberSettings) {
  if (!session_.Open(CurrentLineSettings())) return;
  // A new source: no bytes of the last one's cut frame are joined to its first.
  decoder_.assembly.Clear();
  logClock_.AtBlock(session_.recordedTime());
  // The frame counter is not zeroed between sources, so the watchdog gets the present total to
  // start from.
  watchdog_->Reset(decoder_.counters.framesAccepted);
  ui_.btnOpenCom->setEnabled(false);
  // Timer1 only serves the hex log, so it runs only while that is shown.
  if (ui_.readout.showHex->isChecked()) {
    Timer1.start();
  } else {
    Timer1.stop();
  }
  if (rememberSettings) SavePortSettings();
}

void TForm1::btnCloseComClick() {
  if (!session_.Close()) return;
  Timer1.stop();
}

// The order matters. The log clock is set first, so that rows written while decoding carry this
// block's time. The recording gets the raw bytes before they are decoded. The chart comes after
// the decoder because it draws from liveData, and only when a group was sampled. The watchdog
// comes last, so its total includes the frames this block completed.
void TForm1::DecodeChunk(const uint8_t* bytes, std::size_t count) {
  logClock_.AtBlock(session_.recordedTime());
  recording_->OnBlock({bytes, count});
  // The model and the chart group are read afresh for every block.
  const ChartGroup sampled = decoder_.DecodeIncoming(
      bytes, count, ModuleModelOf(ui_.panel.modelBox), ChartGroup(chart_->selectedChartGroup()));
  if (sampled != kGroupNone) chart_->UpdateChart(sampled, decoder_.liveData);
  watchdog_->OnBlock(count, decoder_.counters.framesAccepted);
}

void TForm1::SendCommandLine() {
  // Asked before the text is read: if the transmitter refuses, the message about an empty box is
  // not shown either.
  if (!transmitter_.BeginSend()) return;
  const QString text = commandText();
  if (text.isEmpty()) {
    // A status line and no dialog, because Timer2 can bring this up at every tick.
    reporter_->SetStatus(QCoreApplication::translate("kq::TForm1", "缓冲区为空"));
    return;
  }
  transmitter_.SendHexText(text);
}

void TForm1::btnSendDataClick() { SendCommandLine(); }

// Runs when the box is ticked and also when it is cleared. Clearing it with a valid period starts
// Timer2 once more, and Timer2Timer then stops it at the next tick without sending. Only the first
// line of the memo counts; if it is no whole number, the timer is left as it was.
void TForm1::CheckBox14Click() {
  const QString line = ui_.Memo3->toPlainText().section(u'\n', 0, 0);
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
  if (!ui_.CheckBox14->isChecked()) {
    Timer2.stop();
    return;
  }
  SendCommandLine();
}

void TForm1::BitBtn7Click() { recording_->BitBtn7Click(); }

void TForm1::CheckBox13Click() { readout_->CheckBox13Click(); }

void TForm1::Timer1Timer() { readout_->Timer1Timer(); }

void TForm1::BitBtn9Click() { magView_->Open(); }

void TForm1::BitBtn8Click() {
  readout_->ClearHexLog();
  // Only the byte total is cleared. The decoder's frame counters stay, since the watchdog and the
  // log's dropped count rely on them.
  decoder_.rxByteTotal = 0;
  transmitter_.ClearTotal();
  // Both counters show the clear at once rather than at the next block.
  readout_->ShowRxTotal(0);
  readout_->Display();
  ui_.Edit14->setText(QStringLiteral("0"));
}

// Check boxes are numbered from 1 and the chart's boxes from 0: CheckBox5 becomes 4.
void TForm1::ChartBoxClick(int box) { chart_->BoxClicked(box - 1); }

// Runs at every change of the text, so the profile is also looked up for half-typed names.
void TForm1::ComboBox6Change() { ApplyModelProfile(ui_.panel); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Never leave the device held (or its lock file behind) when the window goes.
  if (session_.active()) session_.Abandon();
  // Closed only after the session has been given up, so that no later block reaches a closed
  // recording.
  recording_->Close();  // every row written so far reaches the disk
  dialogs_.CloseAll();  // a box left up would keep the program running
  magView_->close();
  QWidget::closeEvent(event);
}

}  // namespace kq
