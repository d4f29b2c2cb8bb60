// The real main window over a pty pair as the module, with recorded boxes,
// status texts and pages opened, a fake clock and "," as decimal separator.
#ifndef KQ_TESTS_FORMFIXTURE_H
#define KQ_TESTS_FORMFIXTURE_H

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

#include "app/Unit1.h"
#include "widgetlookup.h"
#include "fakeclock.h"
#include "ptypair.h"
#include "recordingdialogs.h"
#include "view/readoutpanel.h"

namespace kq::test {

inline QByteArray Bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    NewForm();
  }
  // A window as the program starts it, in place of the one there was.
  void NewForm() {
    form_.reset();
    FormOptions o;
    o.dialogs = &dialogs_;
    o.settingsPath = dir_.filePath("Basic_Set_620.ini");
    o.listPorts = [] { return QStringList(); };
    o.clock = &clock_;
    o.decimalSeparator = ",";
    o.logFolder = dir_.path();
    o.openUrl = [this](const QUrl& url) { opened_ << url; };
    form_ = std::make_unique<TForm1>(o);
    QObject::connect(test::Find<QStatusBar>(*form_, "StatusBar1"), &QStatusBar::messageChanged,
                     [this](const QString& s) { statuses_ << s; });
  }
  void SetModel(const QString& text) { test::Find<QComboBox>(*form_, "ComboBox6")->setEditText(text); }
  void Open(const QString& device) {
    test::Find<QComboBox>(*form_, "ComboBox1")->setEditText(device);
    form_->btnOpenComClick();
    ASSERT_TRUE(form_->session().portOpen());
    statuses_.clear();
  }
  void Open() { Open(pty_.slavePath()); }

  // What reached the module's end: exactly `count` bytes and nothing after them.
  QByteArray Received(int count) {
    QByteArray got = pty_.Read(count);
    got += pty_.Read(1, std::chrono::milliseconds(count == 0 ? 150 : 30));
    return got;
  }
  QLineEdit* Edit(const char* name) const { return test::Find<QLineEdit>(*form_, name); }
  QString Text(const char* box) const { return test::Find<QLineEdit>(*form_, box)->text(); }
  // The box after pending texts are drawn (they are drawn at the screen's pace).
  QString Shown(const char* box) const {
    form_->readout().Display();
    return Text(box);
  }
  // Runs the event loop until `done` holds or `ms` pass.
  template <typename Pred>
  bool Until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  void Settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  QTemporaryDir dir_;
  PtyPair pty_;
  RecordingDialogs dialogs_;
  FakeClock clock_;
  std::unique_ptr<TForm1> form_;
  QStringList statuses_;
  QList<QUrl> opened_;
};

}  // namespace kq::test

#endif  // KQ_TESTS_FORMFIXTURE_H
