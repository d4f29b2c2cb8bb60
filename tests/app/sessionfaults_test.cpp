// The window under the faults a bench meets: typed text kept as typed, a
// device that vanishes (and comes back), a line that carries no frame, a box
// left open while the stream runs, and controls that look what they are.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/dropdownbox.h"
#include "formfixture.h"
#include "link/framewatchdog.h"
#include "link/portsettings.h"
#include "protocol/frames.h"
#include "view/datalog.h"

namespace kq {
namespace {

using test::Bytes;

class SessionFaults : public test::FormFixture {
 protected:
  // Types into an editable box as a user does, then presses Enter.
  void Type(const char* box, const QString& text) {
    auto* combo = test::Find<QComboBox>(*form_, box);
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  }
  QByteArray Euler(int16_t roll) { return Bytes(BuildEulerFrame(roll, 0, 0)); }
};

TEST_F(SessionFaults, EditableBoxesKeepExactlyWhatWasTyped) {
  auto* ports = test::Find<QComboBox>(*form_, "ComboBox1");
  ports->addItems({"/dev/ttyS0", "/dev/ttyUSB0"});  // listed only: nothing is opened here
  const QString help = test::Find<QPushButton>(*form_, "BitBtn6")->text();
  const struct {
    const char* box;
    const char* typed;
  } cases[] = {
      {"ComboBox7", "A5 5"},  // a preset "A5 59 FE" must not complete it
      {"ComboBox7", "A5"},   {"ComboBox1", "/dev/tty"},
      {"ComboBox6", "K"},    {"ComboBox6", "kq620"},  // the model box is case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.typed);
    Type(c.box, QString::fromUtf8(c.typed));
    EXPECT_EQ(test::Find<QComboBox>(*form_, c.box)->currentText(), QString::fromUtf8(c.typed));
  }
  // An incomplete or wrongly cased model name applies no profile.
  EXPECT_EQ(test::Find<QPushButton>(*form_, "BitBtn6")->text(), help);
}

TEST_F(SessionFaults, TypedCommandIsSentAsTyped) {
  Open();
  for (const auto& [typed, bytes] :
       {std::pair{"A5 5", QByteArray("\xA5\x05", 2)}, std::pair{"A5", QByteArray("\xA5", 1)}}) {
    Type("ComboBox7", QString::fromLatin1(typed));
    form_->btnSendDataClick();
    EXPECT_EQ(Received(int(bytes.size())), bytes) << typed;
  }
}

TEST_F(SessionFaults, PortListIsReadAfreshWhenItDropsDown) {
  QStringList present{"/dev/kq-a"};
  FormOptions o;
  o.dialogs = &dialogs_;
  o.settingsPath = dir_.filePath("list.ini");
  o.listPorts = [&present] { return present; };
  TForm1 form(o);
  auto* box = test::Find<DropDownBox>(form, "ComboBox1");
  box->setEditText("/tmp/typed-by-hand");
  present = {"/dev/kq-a", "/dev/kq-b"};
  emit box->aboutToShowPopup();
  EXPECT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), "/dev/kq-b");
  EXPECT_EQ(box->currentText(), "/tmp/typed-by-hand");
}

TEST_F(SessionFaults, ReconnectWaitsForTheSamePathAndCarriesOn) {
  // The device's path is a link, as udev gives a USB adapter a stable name.
  const QString link = dir_.filePath("ttyKQ");
  ASSERT_TRUE(QFile::link(pty_.slavePath(), link));
  test::Find<QCheckBox>(*form_, "CheckBox16")->setChecked(true);
  EXPECT_TRUE(Until([&] {
    return PortSettingsFile(dir_.filePath("Basic_Set_620.ini")).Get(kAutoReconnectOption);
  }));
  Open(link);
  form_->BitBtn7Click();  // logging on
  const QString log = form_->dataLog().fileName();
  ASSERT_FALSE(log.isEmpty());
  pty_.Write(Euler(100));
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == 1; }));

  pty_.CloseMaster();  // pulled
  ASSERT_TRUE(Until([&] { return form_->session().reconnecting(); }));
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join("; ").toStdString();
  EXPECT_TRUE(form_->statusText().contains(QStringLiteral("正在重新连接")));
  EXPECT_FALSE(test::Find<QPushButton>(*form_, "btnOpenCom")->isEnabled());
  const qint64 rowsBefore = QFile(log).size();

  test::PtyPair back;  // plugged in again: the same name, a new device behind it
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(back.slavePath(), link));
  ASSERT_TRUE(Until([&] { return form_->session().portOpen(); }, 5000));
  EXPECT_EQ(form_->statusText(), "正在接收数据...");
  back.Write(Euler(200));
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == 2; }));
  EXPECT_EQ(Shown("Edit1"), "2,00");
  EXPECT_GT(QFile(log).size(), rowsBefore) << "the open log gets rows again";
  EXPECT_TRUE(dialogs_.shown.isEmpty());

  form_->btnCloseComClick();
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
  EXPECT_TRUE(test::Find<QPushButton>(*form_, "btnOpenCom")->isEnabled());
}

TEST_F(SessionFaults, ClosingStopsTheRetries) {
  const QString link = dir_.filePath("ttyKQ");
  ASSERT_TRUE(QFile::link(pty_.slavePath(), link));
  test::Find<QCheckBox>(*form_, "CheckBox16")->setChecked(true);
  Open(link);
  pty_.CloseMaster();
  ASSERT_TRUE(Until([&] { return form_->session().reconnecting(); }));
  form_->btnCloseComClick();
  EXPECT_FALSE(form_->session().active());
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
  test::PtyPair back;
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(back.slavePath(), link));
  Settle(3 * SerialSession::kReconnectIntervalMs);
  EXPECT_FALSE(form_->session().portOpen());
}

TEST_F(SessionFaults, BytesWithoutFramesAreNamedInTheStatus) {
  Open();
  const QByteArray noise(64, '\x11');
  pty_.Write(noise);
  ASSERT_TRUE(Until([&] { return form_->decoder().rxByteTotal == 64; }));
  EXPECT_EQ(form_->statusText(), "正在接收数据...") << "not before 2 s";
  clock_.ms += FrameWatchdog::kSilenceMs;
  pty_.Write(noise);
  ASSERT_TRUE(Until([&] { return form_->watchdog().warning(); }));
  EXPECT_TRUE(form_->statusText().contains(QStringLiteral("型号 KQ620")));
  EXPECT_TRUE(form_->statusText().contains(QStringLiteral("波特率")));
  pty_.Write(Euler(5));
  ASSERT_TRUE(Until([&] { return !form_->watchdog().warning(); }));
  EXPECT_EQ(form_->statusText(), "正在接收数据...");
}

// How many pixels of the button's face come close to `colour`.
int PixelsNear(QWidget* w, QColor colour) {
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        ++n;
    }
  return n;
}

TEST_F(SessionFaults, DisabledButtonsLookDisabled) {
  auto* read = test::Find<QPushButton>(*form_, "BitBtn3");  // teal caption; KQ10 has no range query
  const QColor teal(0x00, 0x80, 0x80);
  ASSERT_TRUE(read->isEnabled());
  EXPECT_GT(PixelsNear(read, teal), 5);
  SetModel("KQ10");
  ASSERT_FALSE(read->isEnabled());
  EXPECT_EQ(PixelsNear(read, teal), 0);
  SetModel("KQ620");
  EXPECT_GT(PixelsNear(read, teal), 5) << "enabled again, in the layout's colour";
}

// The real message boxes: one left up must not stop the data path.
TEST(SessionFaultsBoxes, StreamGoesOnWhileALogErrorBoxIsUp) {
  test::PtyPair pty;
  QTemporaryDir dir;
  test::FakeClock clock;
  FormOptions o;
  o.settingsPath = dir.filePath("Basic_Set_620.ini");
  o.listPorts = [] { return QStringList(); };
  o.clock = &clock;
  TForm1 form(o);
  test::Find<QComboBox>(form, "ComboBox1")->setEditText(pty.slavePath());
  form.btnOpenComClick();
  ASSERT_TRUE(form.session().portOpen());
  form.dataLog().StartLog("/dev/full");  // the disk is full
  auto boxUp = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
    return false;
  };
  ASSERT_TRUE(boxUp());
  QByteArray frames;
  for (int i = 0; i < 2000; ++i) frames += Bytes(BuildEulerFrame(int16_t(i), 0, 0));
  pty.Write(frames);
  QElapsedTimer t;
  t.start();
  while (form.decoder().counters.framesAccepted < 2000 && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(form.decoder().counters.framesAccepted, 2000u);
  EXPECT_TRUE(boxUp()) << "still up: nobody has answered it";
  EXPECT_EQ(form.session().source().BytesAvailable(), 0);
  form.close();
  EXPECT_FALSE(boxUp());
}

}  // namespace
}  // namespace kq
