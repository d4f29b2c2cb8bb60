/*
 * Presses the panel's command buttons under different model texts and checks the bytes that leave
 * the port, the status line and the dialogs. A test sets the model text before the press, because
 * the handlers choose their command, or refuse, by the text they find at that moment. The table of
 * names and handlers gives two ways in: the real button, or the form's method when the profile has
 * disabled the button. Shown dialogs pile up in the fixture, so the loops clear them before a
 * press that may be refused.
 */
#include <QCheckBox>
#include <QPushButton>

#include "panelfixture.h"
#include "protocol/frames.h"
#include "view/waveformchart.h"

namespace kq {
namespace {

using test::Hex;

struct Button {
  const char* name;
  void (TForm1::*handler)();
};

// The table drives both Press and the loops over handlers. A name that is missing here makes Press
// do nothing, without a failure of its own.
constexpr Button kButtons[] = {{"BitBtn2", &TForm1::BitBtn2Click},
                               {"BitBtn3", &TForm1::BitBtn3Click},
                               {"BitBtn4", &TForm1::BitBtn4Click},
                               {"BitBtn5", &TForm1::BitBtn5Click}};

class CommandButtonsTest : public test::PanelFixture {
 protected:
  // Through the real button; a button the profile disabled is reached only by its handler.
  void Press(const char* name) {
    for (const Button& b : kButtons) {
      if (qstrcmp(b.name, name) != 0) continue;
      auto* button = test::Find<QPushButton>(*form_, b.name);
      // Qt ignores click() on a disabled button, so without the direct call a refusal could not be
      // tested.
      if (button->isEnabled()) {
        button->click();
      } else {
        (form_.get()->*b.handler)();
      }
    }
  }
};

TEST_F(CommandButtonsTest, EachModelSendsItsCommandBytes) {
  // In the three-byte commands the last byte is the low byte of the sum of the first two: A5 + 75
  // = 11A, so 1A. The two-byte KQ10 commands carry no sum.
  const struct {
    const char* model;
    const char* button;
    const char* bytes;  // nullptr: refused with "未输入型号"
  } rows[] = {
      {"KQ630", "BitBtn2", "A557FC"}, {"KQ630", "BitBtn4", "A558FD"},
      {"KQ630", "BitBtn5", "A5751A"}, {"KQ630", "BitBtn3", "A5852A"},
      {"KQ620", "BitBtn2", "A557FC"}, {"KQ620", "BitBtn4", "A558FD"},
      {"KQ620", "BitBtn5", "A5751A"}, {"KQ620", "BitBtn3", "A5852A"},
      {"KQ10", "BitBtn2", "A554"},    {"KQ10", "BitBtn4", "A555"},
      {"KQ10", "BitBtn5", nullptr},   {"KQ10", "BitBtn3", nullptr},
  };
  Open();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.model) + " " + row.button);
    SetModel(row.model);
    // A known text must stand here first, or a refused press that wrongly wrote to the status line
    // could go unseen.
    test::Find<QStatusBar>(*form_, "StatusBar1")->showMessage("before");
    dialogs_.shown.clear();
    Press(row.button);
    if (row.bytes) {
      const QByteArray bytes = Hex(row.bytes);
      EXPECT_EQ(Received(int(bytes.size())).toHex(), bytes.toHex());
      EXPECT_EQ(form_->statusText(), "已经发送了Byte个数：" + QString::number(bytes.size()));
      EXPECT_TRUE(dialogs_.shown.isEmpty());
    } else {
      EXPECT_EQ(Received(0), QByteArray());
      EXPECT_EQ(dialogs_.shown, QStringList{"Message: 未输入型号"});
      EXPECT_EQ(form_->statusText(), "before");
    }
  }
}

TEST_F(CommandButtonsTest, TextThatNamesNoModelSendsNothing) {
  Open();
  // The match is exact: lower case, a blank at either end, a shortened name and no text at all are
  // each refused.
  for (const char* model : {"kq620", "KQ620 ", " KQ630", "KQ6", ""}) {
    SetModel(model);
    for (const Button& b : kButtons) {
      SCOPED_TRACE(std::string("'") + model + "' " + b.name);
      dialogs_.shown.clear();
      (form_.get()->*b.handler)();
      EXPECT_EQ(dialogs_.shown, QStringList{"Message: 未输入型号"});
    }
  }
  EXPECT_EQ(Received(0), QByteArray());
}

TEST_F(CommandButtonsTest, ClosedPortOnlySaysSoWhateverTheModel) {
  // Open() is not called here. The text "nothing" would bring a dialog on an open port, so the
  // empty dialog list shows that the port is checked before the model.
  for (const char* model : {"KQ630", "KQ620", "KQ10", "nothing"}) {
    SetModel(model);
    for (const Button& b : kButtons) {
      SCOPED_TRACE(std::string(model) + " " + b.name);
      test::Find<QStatusBar>(*form_, "StatusBar1")->clearMessage();
      (form_.get()->*b.handler)();
      EXPECT_EQ(form_->statusText(), "未打开串口");
    }
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  EXPECT_EQ(form_->transmitter().txByteTotal(), 0);
}

// A send between two blocks gives the chart no sample: only a block holding a frame of the
// chart's group does.
TEST_F(CommandButtonsTest, SendingHandlersGiveTheChartNoSample) {
  Open();
  form_->findChild<QCheckBox*>("CheckBox1")->setChecked(true);  // Euler angles on the chart
  const struct {
    const char* model;
    void (TForm1::*handler)();
  } rows[] = {{"KQ620", &TForm1::BitBtn2Click}, {"KQ10", &TForm1::BitBtn3Click},
              {"none", &TForm1::BitBtn4Click},  {"KQ630", &TForm1::Button1Click},
              {"KQ630", &TForm1::Button2Click}, {"none", &TForm1::Button2Click}};
  uint64_t frames = 0;
  int32_t samples = 0;
  // The last row left its own model text behind, so KQ620 is set again before the frame is
  // written. Waiting for the running total makes sure the frame is decoded before the chart is
  // looked at.
  auto feed = [&](const std::vector<uint8_t>& frame) {
    SetModel("KQ620");
    pty_.Write(test::Bytes(frame));
    ++frames;
    ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted == frames; }));
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    feed(BuildEulerFrame(100, 200, 300));
    EXPECT_EQ(form_->chart().sampleCounter(kGroupEuler), ++samples);
    SetModel(row.model);
    (form_.get()->*row.handler)();
    // An acceleration frame passes through the decoder but is not of the Euler group, so a sample
    // added by the handler would show up here as one too many.
    feed(BuildAccFrame(1, 2, 3));
    EXPECT_EQ(form_->chart().sampleCounter(kGroupEuler), samples);
  }
}

}  // namespace
}  // namespace kq
