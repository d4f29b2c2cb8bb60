// The real main window over a pty pair, with recorded boxes and status texts.
#ifndef KQ_TESTS_APP_FORMFIXTURE_H
#define KQ_TESTS_APP_FORMFIXTURE_H

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/Unit1.h"
#include "protocol/clock.h"
#include "ptypair.h"
#include "recordingdialogs.h"
#include "view/readoutpanel.h"

namespace kq::test {

// Time stands still unless a test changes these fields, so results that depend on it are exact:
// 400 frames after ms += 2500 give a rate of 160 per second.
class FakeClock : public Clock {
 public:
  LogTimestamp LocalNow() const override { return now; }
  int64_t MonotonicMs() const override { return ms; }
  // Names the log file: 2024.05.01-14.03.07.TXT.
  LogTimestamp now{2024, 5, 1, 14, 3, 7};
  int64_t ms = 1000;
};

// The bytes are copied, so passing a temporary frame is fine.
inline QByteArray Bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

class FormFixture : public ::testing::Test {
 protected:
  // Done here and not in a constructor, because ASSERT macros need a function that returns void.
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    FormOptions o;
    o.dialogs = &dialogs_;
    o.settingsPath = dir_.filePath("Basic_Set_620.ini");
    o.listPorts = [] { return QStringList(); };
    o.clock = &clock_;
    // Differs from the point in the idle texts, so a test can tell a decoded "-5,00" from an
    // untouched "0.00".
    o.decimalSeparator = ",";
    o.logFolder = dir_.path();
    form_ = std::make_unique<TForm1>(o);
    // Connected once the window is built, so messages from its construction are not recorded.
    QObject::connect(form_->Control<QStatusBar>("StatusBar1"), &QStatusBar::messageChanged,
                     [this](const QString& s) { statuses_ << s; });
  }
  void Open(const QString& model = "KQ620") {
    form_->Control<QComboBox>("ComboBox6")->setEditText(model);
    form_->Control<QComboBox>("ComboBox1")->setEditText(pty_.slavePath());
    form_->btnOpenComClick();
    // A failure ends only Open; the calling test carries on after it.
    ASSERT_TRUE(form_->session().portOpen());
    statuses_.clear();
  }
  // Reads the box's own text, which can lag behind the value last drawn; Shown draws pending texts
  // first.
  QString Text(const char* box) const { return form_->Control<QLineEdit>(box)->text(); }
  // The box after pending texts are drawn (they are drawn at the screen's pace).
  QString Shown(const char* box) const {
    form_->readout().Display();
    return Text(box);
  }
  // Runs the event loop until `done` holds or two seconds pass.
  template <typename Pred>
  bool Until(Pred done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition met by the last round of events still counts.
    return done();
  }
  // Runs for the full time whatever happens, which suits checks that something does not occur.
  void Settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // These four are declared before form_, which holds pointers to the dialogs and the clock, so
  // they outlive it.
  QTemporaryDir dir_;
  PtyPair pty_;
  RecordingDialogs dialogs_;
  FakeClock clock_;
  std::unique_ptr<TForm1> form_;
  QStringList statuses_;
};

}  // namespace kq::test

#endif  // KQ_TESTS_APP_FORMFIXTURE_H
