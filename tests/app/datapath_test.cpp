/*
 * Follows received bytes from the pty through the session and the decoder to the boxes and the
 * chart. The tests cover the edges of that path: split and bunched frames, a send in between, a
 * lost device and a close. Each one opens the port, writes to the master end and runs the event
 * loop until a counter or a box shows the effect. Where something must not happen, Settle gives
 * late events time to show up first.
 */
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "formfixture.h"
#include "link/receivepump.h"
#include "protocol/frames.h"
#include "view/waveformchart.h"

namespace kq {
namespace {

using test::Bytes;

class DataPath : public test::FormFixture {};

TEST_F(DataPath, FrameSplitOverTwoReadsIsAcceptedOnce) {
  Open();
  const QByteArray frame = Bytes(BuildEulerFrame(1234, -500, 18000));
  pty_.Write(frame.left(5));
  // Lets the first 5 bytes be read by themselves; without this pause both parts could arrive in
  // one read and the split would go untested.
  Settle();
  EXPECT_EQ(form_->decoder().counters.framesAccepted, 0u);
  pty_.Write(frame.mid(5));
  ASSERT_TRUE(Until([&] { return Text("Edit1") == "12,34"; }));
  EXPECT_EQ(Text("Edit2"), "-5,00");
  EXPECT_EQ(Text("Edit3"), "180,00");
  // The byte count showed 5 a moment ago: a box that keeps changing waits a few frames.
  EXPECT_TRUE(Until([&] { return Text("Edit13") == "11"; }));
  EXPECT_EQ(form_->decoder().counters.framesAccepted, 1u);
}

TEST_F(DataPath, ManyFramesInOneReadGiveOneChartUpdate) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox1")->setChecked(true);
  QByteArray burst;
  // Rolls of 100 to 500 hundredths of a degree, so the single chart point must be 5.0 and not an
  // earlier frame's value.
  for (int i = 1; i <= 5; ++i) burst += Bytes(BuildEulerFrame(int16_t(i * 100), 0, 0));
  pty_.Write(burst);
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == 5; }));
  Settle();
  EXPECT_EQ(form_->chart().sampleCounter(kGroupEuler), 1);
  const auto points = form_->chart().SeriesPoints(0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].y(), 5.0);  // the last frame's roll
}

TEST_F(DataPath, BytesArrivingDuringASendAreNotLost) {
  Open();
  QByteArray frames;
  for (int i = 0; i < 200; ++i) frames += Bytes(BuildAccFrame(int16_t(i), 2, 3));
  pty_.Write(frames);
  test::Find<QComboBox>(*form_, "ComboBox7")->setEditText("A5 45 EA");
  form_->btnSendDataClick();
  EXPECT_EQ(pty_.Read(3), QByteArray("\xA5\x45\xEA", 3));
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == 200; }));
  // The first value counts from 0 to 199, so the last frame must leave 199 here, and the byte
  // total below must match what was written.
  EXPECT_EQ(Shown("Edit4"), "199");
  EXPECT_EQ(form_->decoder().rxByteTotal, frames.size());
}

TEST_F(DataPath, VanishedDeviceReportsOnceAndThePortReopens) {
  test::Find<QCheckBox>(*form_, "CheckBox15")->setChecked(true);  // "dis": the rate is shown
  Open();
  pty_.Write(Bytes(BuildEulerFrame(100, 0, 0)));
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == 1; }));
  pty_.CloseMaster();  // the adapter is pulled
  ASSERT_TRUE(Until([&] { return !form_->session().portOpen(); }));
  // Waits on after the port has closed, so that a second report would end up in the list compared
  // next.
  Settle(200);
  EXPECT_EQ(dialogs_.shown, QStringList{"Notice: ReadFile Error!"});
  // The session's end is told, not hidden behind the last live texts.
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
  EXPECT_TRUE(test::Find<QPushButton>(*form_, "btnOpenCom")->isEnabled());
  // The idle text with its point, not a formatted rate, which would carry the fixture's comma.
  EXPECT_EQ(Shown("Edit41"), "0.00");

  // The first pair has lost its master end, so reopening needs a new device path.
  test::PtyPair again;
  test::Find<QComboBox>(*form_, "ComboBox1")->setEditText(again.slavePath());
  form_->btnOpenComClick();
  EXPECT_TRUE(form_->session().portOpen());
}

TEST_F(DataPath, NothingIsHandledAfterTheClose) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(true);
  QByteArray frames;
  form_->findChild<QCheckBox*>("CheckBox1")->setChecked(true);  // Euler angles on the chart
  for (int i = 0; i < 50; ++i) frames += Bytes(BuildEulerFrame(int16_t(i), 0, 0));
  pty_.Write(frames);
  form_->btnCloseComClick();
  // How many of the 50 frames got in before the close does not matter; the counts are taken after
  // it and must not move again.
  const uint64_t accepted = form_->decoder().counters.framesAccepted;
  const int32_t samples = form_->chart().sampleCounter(kGroupEuler);
  pty_.Write(frames);
  Settle(200);
  EXPECT_EQ(form_->decoder().counters.framesAccepted, accepted);
  EXPECT_EQ(form_->chart().sampleCounter(kGroupEuler), samples);
  EXPECT_EQ(form_->statusText(), "串口已经关闭");
}

TEST_F(DataPath, NoModelDecodesNothing) {
  SetModel("kq620");
  Open();
  pty_.Write(Bytes(BuildEulerFrame(100, 0, 0)));
  ASSERT_TRUE(Until([&] { return Text("Edit13") == "11"; }));
  EXPECT_EQ(Text("Edit1"), "       0.00");
}

}  // namespace
}  // namespace kq
