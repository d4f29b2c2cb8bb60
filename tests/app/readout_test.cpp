#include <QCheckBox>
#include <QPlainTextEdit>

#include "formfixture.h"
#include "protocol/frames.h"
#include "view/readoutpanel.h"

namespace kq {
namespace {

using test::Bytes;

class Readouts : public test::FormFixture {
 protected:
  void Feed(const std::vector<uint8_t>& frame) {
    const uint64_t before = form_->decoder().rxByteTotal;
    pty_.Write(Bytes(frame));
    ASSERT_TRUE(
        Until([&] { return uint64_t(form_->decoder().rxByteTotal) >= before + frame.size(); }));
  }
};

TEST_F(Readouts, FramesFillTheirBoxes) {
  SetModel("KQ630");
  Open();
  const uint16_t status[] = {3, 2, 1, 100};
  const uint16_t ranges[] = {16, 2000, 4900};
  const struct {
    std::vector<uint8_t> frame;
    std::vector<std::pair<const char*, const char*>> boxes;
  } rows[] = {
      {BuildEulerFrame(-500, 1234, -32768),
       {{"Edit1", "-5,00"}, {"Edit2", "12,34"}, {"Edit3", "-327,68"}}},
      {BuildAccFrame(-1, 0, 32767), {{"Edit4", "-1"}, {"Edit5", "0"}, {"Edit6", "32767"}}},
      {BuildGyrFrame(7, -8, 9), {{"Edit7", "7"}, {"Edit8", "-8"}, {"Edit9", "9"}}},
      {BuildMagFrame(-300, 0, 1), {{"Edit10", "-300"}, {"Edit11", "0"}, {"Edit12", "1"}}},
      {BuildQuatFrame(10000, -5000, 1, 0),
       {{"Edit15", "1,0000"}, {"Edit16", "-0,5000"}, {"Edit17", "0,0001"}, {"Edit18", "0,0000"}}},
      {BuildStatusFrame(status), {{"Edit22", "3,2,1,100"}}},
      {BuildRangeFrame(ranges), {{"Edit19", "16"}, {"Edit20", "2000"}, {"Edit21", "4900"}}},
  };
  for (const auto& r : rows) {
    Feed(r.frame);
    for (const auto& [box, text] : r.boxes) EXPECT_EQ(Shown(box), text) << box;
  }
}

TEST_F(Readouts, TwoRangesLeaveTheMagnetometerRange) {
  SetModel("KQ630");
  Open();
  const uint16_t three[] = {16, 2000, 4900};
  Feed(BuildRangeFrame(three));
  form_->Control<QComboBox>("ComboBox6")->setEditText("KQ620");
  const uint16_t two[] = {8, 500};
  Feed(BuildRangeFrame(two));
  EXPECT_EQ(Shown("Edit19"), "8");
  EXPECT_EQ(Shown("Edit21"), "4900");
}

TEST_F(Readouts, StatisticsAndRateFollowTheClock) {
  Open();
  form_->Control<QCheckBox>("CheckBox15")->setChecked(true);
  Feed(BuildEulerFrame(-350, 0, 0));
  EXPECT_FALSE(form_->Control<QWidget>("Panel1")->isHidden());
  EXPECT_EQ(Shown("Edit32"), "-3,50");
  EXPECT_EQ(Shown("Edit33"), "-3,50");
  EXPECT_EQ(Shown("Edit38"), "0,00");
  EXPECT_EQ(Shown("Edit41"), "0");
  Feed(BuildEulerFrame(200, 0, 0));
  EXPECT_EQ(Shown("Edit32"), "2,00");
  EXPECT_EQ(Shown("Edit38"), "5,50");

  // 400 frames over 2.5 s of real time: 160 per second, whatever the wall clock says.
  clock_.ms += 2500;
  QByteArray burst;
  for (int i = 0; i < 399; ++i) burst += Bytes(BuildEulerFrame(0, 0, 0));
  pty_.Write(burst);
  ASSERT_TRUE(Until([&] { return Text("Edit41") == "160,00"; }));

  form_->Control<QCheckBox>("CheckBox15")->setChecked(false);
  Feed(BuildEulerFrame(0, 0, 0));
  EXPECT_TRUE(form_->Control<QWidget>("Panel1")->isHidden());
  EXPECT_TRUE(form_->Control<QWidget>("Panel2")->isHidden());
}

TEST_F(Readouts, HexLogShowsFramesPerLineAndKeepsTwelveLines) {
  Open();
  form_->Control<QCheckBox>("CheckBox13")->setChecked(true);
  auto* memo = form_->Control<QPlainTextEdit>("Memo2");
  pty_.Write(QByteArray("\x5A\x5A\x45", 3));
  ASSERT_TRUE(Until([&] { return memo->toPlainText() == "5A 5A 45 "; }));
  pty_.Write(Bytes(BuildEulerFrame(0, 0, 0)).mid(3));
  const uint16_t two[] = {1, 2};
  pty_.Write(Bytes(BuildStatusFrame(two)));  // no line end after a status frame
  ASSERT_TRUE(Until([&] { return memo->toPlainText().contains("75 "); }));
  EXPECT_TRUE(memo->toPlainText().startsWith("5A 5A 45 06 00 00 00 00 00 00 FF \n5A 5A 75"))
      << memo->toPlainText().toStdString();

  QByteArray burst;
  for (int i = 0; i < 500; ++i) burst += Bytes(BuildEulerFrame(int16_t(i), 0, 0));
  pty_.Write(burst);
  int most = 0;
  Until([&] {
    most = std::max(most, memo->document()->blockCount());
    return form_->decoder().counters.framesAccepted >= 501;
  });
  Settle(30);
  form_->readout().Display();
  EXPECT_LE(most, 13);  // twelve lines and the one being written
  EXPECT_TRUE(memo->toPlainText().contains("01 F3 00 00 00 00"));  // the last frame, roll 499

  form_->Control<QCheckBox>("CheckBox13")->setChecked(false);
  Settle(20);
  EXPECT_FALSE(form_->Timer1.isActive());
}

TEST_F(Readouts, ClearZeroesBothCountersAtOnce) {
  Open();
  Feed(BuildEulerFrame(0, 0, 0));
  form_->Control<QComboBox>("ComboBox7")->setEditText("A5 45 EA");
  form_->btnSendDataClick();
  ASSERT_EQ(Shown("Edit13"), "11");
  ASSERT_EQ(Shown("Edit14"), "3");
  form_->BitBtn8Click();
  EXPECT_EQ(Shown("Edit13"), "0");
  EXPECT_EQ(Shown("Edit14"), "0");
  EXPECT_EQ(form_->decoder().rxByteTotal, 0);
  EXPECT_EQ(form_->transmitter().txByteTotal(), 0);
  EXPECT_TRUE(form_->Control<QPlainTextEdit>("Memo2")->toPlainText().isEmpty());
}

}  // namespace
}  // namespace kq
