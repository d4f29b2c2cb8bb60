#include "app/Unit1.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/formbuilder.h"
#include "app/layout.h"
#include "app/messageboxdialogs.h"
#include "link/portlist.h"
#include "panel/modelpanel.h"

namespace kq {

class TForm1::FormReporter : public Reporter {
 public:
  FormReporter(TForm1& form, Dialogs& dialogs) : form_(form), dialogs_(dialogs) {}
  void SetStatus(const QString& text) override {
    form_.Control<QStatusBar>("StatusBar1")->showMessage(text);
  }
  void Notice(const QString& text) override { dialogs_.Notice(text); }
  void Message(const QString& text) override { dialogs_.Message(text); }
  void Error(const QString& text) override { dialogs_.Error(text); }

 private:
  TForm1& form_;
  Dialogs& dialogs_;
};

namespace {

QWidget* MakeSpecial(layout::Kind kind, QWidget* parent) {
  if (kind == layout::Kind::kChart) return new QCustomPlot(parent);
  auto* viewer = new QWidget(parent);
  viewer->setAutoFillBackground(true);
  QPalette pal = viewer->palette();
  pal.setColor(QPalette::Window, Qt::black);
  viewer->setPalette(pal);
  return viewer;
}

}  // namespace

TForm1::TForm1(FormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ownDialogs_(options.dialogs ? nullptr : std::make_unique<MessageBoxDialogs>(this)),
      dialogs_(options.dialogs ? *options.dialogs : *ownDialogs_),
      reporter_(std::make_unique<FormReporter>(*this, dialogs_)),
      settingsFile_(options.settingsPath),
      listPorts_(options.listPorts ? options.listPorts : ListSerialPorts),
      session_(*reporter_) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(layout::kTitle));
  setFont(WindowFont());
  setFixedSize(layout::kClientWidth, layout::kClientHeight);
  BuildForm(this, MakeSpecial);
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(3);
  Timer2.setObjectName(QStringLiteral("Timer2"));
  Timer2.setInterval(0);
  WireHandlers();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::WireHandlers() {
  connect(Control<QPushButton>("btnOpenCom"), &QPushButton::clicked, this,
          &TForm1::btnOpenComClick);
  connect(Control<QPushButton>("btnCloseCom"), &QPushButton::clicked, this,
          &TForm1::btnCloseComClick);
  connect(Control<QComboBox>("ComboBox6"), &QComboBox::editTextChanged, this,
          &TForm1::ComboBox6Change);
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
  Control<QComboBox>("ComboBox6")->setEditText(QStringLiteral("KQ620"));
  ComboBox6Change();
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
  return {Control<QComboBox>("ComboBox1")->currentText(),
          Control<QComboBox>("ComboBox2")->currentText(),
          Control<QComboBox>("ComboBox3")->currentText(), entry("ComboBox4"), entry("ComboBox5")};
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
  Control<QPushButton>("btnOpenCom")->setEnabled(true);
  Timer1.stop();
}

void TForm1::ComboBox6Change() { ApplyModelProfile(this); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Never leave the device held (or its lock file behind) when the window goes.
  if (session_.portOpen()) session_.Abandon();
  QWidget::closeEvent(event);
}

}  // namespace kq
