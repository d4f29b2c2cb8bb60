// The real main window with a pty pair as the module, recorded boxes and status texts,
// and a recording browser.
#ifndef KQ_TESTS_PANEL_PANELFIXTURE_H
#define KQ_TESTS_PANEL_PANELFIXTURE_H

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

#include "app/Unit1.h"
#include "ptypair.h"
#include "recordingdialogs.h"

namespace kq::test {

class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    FormOptions o;
    o.dialogs = &dialogs_;
    o.settingsPath = dir_.filePath("Basic_Set_620.ini");
    o.listPorts = [] { return QStringList(); };
    o.openUrl = [this](const QUrl& url) { opened_ << url; };
    form_ = std::make_unique<TForm1>(o);
  }

  void SetModel(const QString& text) { form_->Control<QComboBox>("ComboBox6")->setEditText(text); }
  void Open(const QString& device) {
    form_->Control<QComboBox>("ComboBox1")->setEditText(device);
    form_->btnOpenComClick();
    ASSERT_TRUE(form_->session().portOpen());
  }
  void Open() { Open(pty_.slavePath()); }

  // What reached the module's end: exactly `count` bytes and nothing after them.
  QByteArray Received(int count) {
    QByteArray got = pty_.Read(count);
    got += pty_.Read(1, std::chrono::milliseconds(count == 0 ? 150 : 30));
    return got;
  }

  QLineEdit* Edit(const char* name) const { return form_->Control<QLineEdit>(name); }

  template <typename Pred>
  bool Until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }

  QTemporaryDir dir_;
  PtyPair pty_;
  RecordingDialogs dialogs_;
  QList<QUrl> opened_;
  std::unique_ptr<TForm1> form_;
};

inline QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

}  // namespace kq::test

#endif  // KQ_TESTS_PANEL_PANELFIXTURE_H
