/*
 * Builds the real main window in each test and checks it from outside: where its controls stand,
 * how it starts, what it saves, and how it opens and closes a port. The fixture makes the window
 * with a fixed port list, a settings file in a temporary folder and dialogs that are recorded
 * instead of shown. Tests find controls by object name, act on them, then read back widget texts,
 * the status text, the session state or the settings file. Tests that need a port use a
 * pseudo-terminal pair, and those about saved state put the settings file in place before the
 * window is made or make a second window on the same path.
 */
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app/Unit1.h"
#include "app/layout.h"
#include "panel/updown.h"
#include "ptypair.h"
#include "recordingdialogs.h"
#include "view/waveformchart.h"
#include "widgetlookup.h"

namespace kq {
namespace {

// GoogleTest makes a new fixture for each test, so each starts with an empty temporary folder and
// no recorded dialogs. Windows are locals of the test bodies and so are destroyed before these
// members, which matters because the window holds a plain pointer to dialogs_.
class Form1Test : public ::testing::Test {
 protected:
  std::unique_ptr<TForm1> Make(QStringList ports = {"/dev/ttyS0", "/dev/ttyS1"}) {
    FormOptions o;
    o.dialogs = &dialogs_;
    o.settingsPath = SettingsPath();
    // The list is captured by value because the window may call this after Make has returned and
    // its parameter is gone.
    o.listPorts = [ports] { return ports; };
    return std::make_unique<TForm1>(o);
  }
  QString SettingsPath() const { return dir_.filePath("KQ Electronic/Basic_Set_620.ini"); }
  // Call this before Make, since a window shows the saved values as soon as it is built. QFile
  // does not create folders, hence the mkpath, and the file is flushed and closed when f goes out
  // of scope. A failed ASSERT here leaves only this helper, not the test that called it.
  void WriteSettings(const QByteArray& text) {
    QDir().mkpath(dir_.filePath("KQ Electronic"));
    QFile f(SettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QTemporaryDir dir_;
  test::RecordingDialogs dialogs_;
};

// Gives the text a widget shows, whichever property holds it. Check boxes and push buttons both
// come through QAbstractButton, and subclasses such as kq::ReadoutEdit match their Qt base. A
// widget of another kind gives an empty string.
template <typename T>
QString Caption(QWidget* w) {
  if (auto* x = qobject_cast<QLabel*>(w)) return x->text();
  if (auto* x = qobject_cast<QLineEdit*>(w)) return x->text();
  if (auto* x = qobject_cast<QPlainTextEdit*>(w)) return x->toPlainText();
  if (auto* x = qobject_cast<QComboBox*>(w)) return x->currentText();
  if (auto* x = qobject_cast<QAbstractButton*>(w)) return x->text();
  if (auto* x = qobject_cast<QGroupBox*>(w)) return x->title();
  return {};
}

// Positions are relative to each control's parent, so rows from different containers cannot be
// compared with each other. The padding spaces in captions such as "    0  " are part of what is
// checked.
TEST_F(Form1Test, ControlsStandWhereTheLayoutPutsThem) {
  auto form = Make();
  const struct {
    const char* name;
    const char* className;
    QRect geometry;
    const char* caption;  // nullptr: not checked (start-up changes it)
  } rows[] = {
      {"GLSceneViewer1", "kq::AttitudeView", {16, 8, 417, 321}, nullptr},
      {"ScrollBar1", "QScrollBar", {16, 8, 417, 17}, nullptr},
      {"CheckBox15", "QCheckBox", {392, 312, 41, 17}, "dis"},
      {"Edit38", "kq::ReadoutEdit", {35, 81, 57, 24}, "    0  "},
      {"Edit41", "kq::ReadoutEdit", {8, 24, 49, 21}, "0.00"},
      {"StaticText6", "QLabel", {2, 81, 27, 20}, "ΔS"},
      {"Edit1", "kq::ReadoutEdit", {768, 16, 65, 24}, "       0.00"},
      {"Edit13", "kq::ReadoutEdit", {776, 256, 73, 21}, "      0"},
      {"Edit8", "kq::ReadoutEdit", {64, 113, 65, 24}, "     0"},
      {"Edit28", "kq::ReadoutEdit", {625, 60, 49, 21}, "0"},
      {"UpDown6", "kq::UpDown", {674, 60, 16, 21}, nullptr},
      {"Memo2", "kq::ReadoutMemo", {440, 112, 273, 177}, ""},
      {"Memo3", "kq::ReadoutMemo", {736, 320, 33, 17}, "100"},
      {"ComboBox7", "kq::DropDownBox", {440, 296, 273, 21}, "A5 45 EA"},
      {"BitBtn2", "QPushButton", {440, 320, 65, 25}, "加陀校准"},
      {"BitBtn9", "QPushButton", {569, 320, 15, 25}, "…"},
      {"btnSendData", "QPushButton", {776, 296, 75, 33}, "发送数据"},
      {"btnOpenCom", "QPushButton", {1000, 240, 75, 33}, "打开串口 "},
      {"BitBtn1", "QPushButton", {1104, 280, 75, 25}, "KQ淘宝官网"},
      {"BitBtn8", "QPushButton", {1105, 312, 73, 25}, "清除"},
      {"GroupBox1", "QGroupBox", {1000, 8, 177, 225}, "基本设置"},
      {"GroupBox2", "QGroupBox", {855, 11, 137, 337}, "数据"},
      {"ComboBox6", "kq::DropDownBox", {64, 184, 105, 21}, "KQ620"},
      {"RPY", "kq::ChartPlot", {16, 352, 1169, 305}, nullptr},
      {"CheckBox12", "QCheckBox", {672, 656, 65, 17}, "Mag_z"},
      {"StatusBar1", "QStatusBar", {0, 672, 1200, 21}, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* w = test::Find<QWidget>(*form, r.name);
    ASSERT_NE(w, nullptr);
    // The meta-object names the widget's actual class, so a plain QLineEdit in place of a
    // kq::ReadoutEdit fails here, though a cast to QLineEdit would accept both.
    EXPECT_STREQ(w->metaObject()->className(), r.className);
    EXPECT_EQ(w->geometry(), r.geometry);
    if (r.caption) {
      EXPECT_EQ(Caption<QWidget>(w), QString::fromUtf8(r.caption));
    }
  }
  // Every control of the table exists once, under its own name.
  int named = 0;
  for (const layout::Control& c : layout::Controls()) {
    // Lookups go by object name, so a duplicate name would make them ambiguous; a count of 0 or 2
    // fails.
    EXPECT_EQ(form->findChildren<QWidget*>(c.name).size(), 1) << c.name;
    ++named;
  }
  // The layout's 137 (the coverage view's button among them) and seven beside the status text.
  EXPECT_EQ(named, 144);
}

TEST_F(Form1Test, WindowIsFixedAndTitled) {
  auto form = Make();
  EXPECT_EQ(form->windowTitle(), "Electronic V3.1");
  EXPECT_EQ(form->size(), QSize(1200, 693));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  // The window is not shown here, so isVisible() would be false for every child. isHidden() is
  // true only for those hidden in their own right.
  for (const char* hidden : {"Panel1", "Panel2"})
    EXPECT_TRUE(test::Find<QWidget>(*form, hidden)->isHidden()) << hidden;
  EXPECT_FALSE(form->Timer1.isActive());
  EXPECT_EQ(test::Find<QScrollBar>(*form, "ScrollBar1")->minimum(), -180);
  EXPECT_EQ(test::Find<QScrollBar>(*form, "ScrollBar1")->maximum(), 180);
}

// No settings file exists yet. The first listed port is chosen, and the missing file must not
// raise a message box.
TEST_F(Form1Test, FreshMachineStartsWithDefaults) {
  auto form = Make();
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox1")->currentText(), "/dev/ttyS0");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox1")->count(), 2);
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox2")->currentText(), "115200");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox3")->currentText(), "8");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox4")->currentText(), "NO_PARITY");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox5")->currentText(), "ONESTOPBIT");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox6")->currentText(), "KQ620");
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Form1Test, SavedSettingsComeBackButNotTheModel) {
  WriteSettings(
      "[串口设置]\n端口号=/dev/pts/42\n波特率=9600\n数据位=7\n校验位=ODD_PARITY\n"
      "停止位=TWOSTOPBITS\n型号=KQ630\n");
  // With an empty port list the saved name can only appear as edit text: the box has 0 items yet
  // shows /dev/pts/42. The file says KQ630, but the model box must still start at KQ620.
  auto form = Make({});  // no serial port on the machine
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox1")->count(), 0);
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox1")->currentText(), "/dev/pts/42");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox2")->currentText(), "9600");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox3")->currentText(), "7");
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox4")->currentIndex(), 2);
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox5")->currentIndex(), 1);
  EXPECT_EQ(test::Find<QComboBox>(*form, "ComboBox6")->currentText(), "KQ620");
}

TEST_F(Form1Test, ChartAxisChoiceIsKeptForTheNextStart) {
  auto form = Make();
  EXPECT_FALSE(form->chart().timeAxis());
  form->chart().timeAxisAction()->trigger();
  // Assigning Make() directly would build the second window while the first still existed, so it
  // could read the settings before they were written.
  form.reset();  // the save in flight ends with the window
  form = Make();
  EXPECT_TRUE(form->chart().timeAxis());
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(Form1Test, OpenAndCloseDriveTheButtonsAndSaveSettings) {
  // Declared before the window, so the pseudo-terminal outlives it when the test ends.
  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto form = Make();
  test::Find<QComboBox>(*form, "ComboBox1")->setEditText(pty.slavePath());
  test::Find<QComboBox>(*form, "ComboBox6")->setEditText("KQ630");
  test::Find<QCheckBox>(*form, "CheckBox13")->setChecked(true);

  test::Find<QPushButton>(*form, "btnOpenCom")->click();
  EXPECT_EQ(form->statusText(), "正在接收数据...");
  EXPECT_FALSE(test::Find<QPushButton>(*form, "btnOpenCom")->isEnabled());
  EXPECT_TRUE(form->Timer1.isActive());
  QFile saved(SettingsPath());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file is read straight after the click with no waiting, so it must be complete when click()
  // returns. Line ends are CRLF and the key order is fixed. The model is written too, although a
  // new window does not restore it.
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            "[串口设置]\r\n端口号=" + pty.slavePath() +
                "\r\n波特率=115200\r\n数据位=8\r\n校验位=NO_PARITY\r\n"
                "停止位=ONESTOPBIT\r\n型号=KQ630\r\n");

  test::Find<QPushButton>(*form, "btnCloseCom")->click();
  EXPECT_EQ(form->statusText(), "串口已经关闭");
  EXPECT_TRUE(test::Find<QPushButton>(*form, "btnOpenCom")->isEnabled());
  EXPECT_FALSE(form->Timer1.isActive());
  // click() does nothing on a disabled button, so the new status text also shows that the close
  // button stays enabled with no port open.
  test::Find<QPushButton>(*form, "btnCloseCom")->click();
  EXPECT_EQ(form->statusText(), "未打开串口");
}

TEST_F(Form1Test, UnwritableSettingsFileIsReportedAndThePortStaysOpen) {
  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto form = Make();
  // A folder where the file should be: it can never be replaced.
  QDir().mkpath(SettingsPath());
  test::Find<QComboBox>(*form, "ComboBox1")->setEditText(pty.slavePath());
  form->btnOpenComClick();
  // Comparing the whole list demands exactly one message. The failed save must not undo the open,
  // so the port and the status text are checked after it.
  EXPECT_EQ(dialogs_.shown,
            QStringList{"Error: Unable to write to " + QDir::toNativeSeparators(SettingsPath())});
  EXPECT_TRUE(form->session().portOpen());
  EXPECT_EQ(form->statusText(), "正在接收数据...");
}

TEST_F(Form1Test, ClosingTheWindowReleasesThePort) {
  test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto form = Make();
  test::Find<QComboBox>(*form, "ComboBox1")->setEditText(pty.slavePath());
  form->btnOpenComClick();
  ASSERT_TRUE(form->session().portOpen());
  form->show();
  form->close();
  // The window object still exists here, so the release comes from closing it and not from its
  // destructor.
  EXPECT_FALSE(form->session().portOpen());
  test::RecordingReporter r;
  SerialSession other(r);
  // A second session opening the same device shows that the port is really free, beyond what the
  // first session reports about itself.
  EXPECT_TRUE(other.Open({pty.slavePath(), "115200", "8", 0, 0}));
}

TEST_F(Form1Test, SpinnersStayInTheirRangeWhileTypingIsFree) {
  auto form = Make();
  auto* edit = test::Find<QLineEdit>(*form, "Edit23");
  auto* spin = test::Find<UpDown>(*form, "UpDown1");
  spin->StepBy(-1);
  EXPECT_EQ(edit->text(), "0");
  // From 32766 the first step gives 32767 and the second stays there, the top of the range.
  edit->setText("32766");
  spin->StepBy(1);
  spin->StepBy(1);
  EXPECT_EQ(edit->text(), "32767");
  edit->setText("70000");  // typing is not limited
  EXPECT_EQ(edit->text(), "70000");
  // The step counts from the top of the range, not from the typed number: 32767 - 1 gives 32766.
  // Stepping first and limiting afterwards would turn 69999 into 32767.
  spin->StepBy(-1);
  EXPECT_EQ(edit->text(), "32766");
}

}  // namespace
}  // namespace kq
