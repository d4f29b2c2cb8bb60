/*
 * Checks what choosing a model changes in the main window: button captions, enabled buttons and
 * the list of preset commands. The model is typed key by key into its box, then View takes a
 * snapshot that is compared with the expected one as a whole. The window keeps its state from one
 * model to the next, so the order of the typed models is part of what is tested. No port is
 * opened.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/Unit1.h"
#include "widgetlookup.h"
#include "recordingdialogs.h"

namespace kq {
namespace {

struct ProfileView {
  QString btn4, btn5, btn6;
  bool btn3Enabled, btn5Enabled;
  int presets;
  QString firstPreset;
  // Compares all the fields, so a single expected value covers captions, enabled states and
  // presets together.
  bool operator==(const ProfileView&) const = default;
};

// GoogleTest picks this up to print both snapshots when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const ProfileView& v) {
  return os << v.btn4.toStdString() << "|" << v.btn5.toStdString() << "|" << v.btn6.toStdString()
            << "|" << v.btn3Enabled << v.btn5Enabled << "|" << v.presets << "|"
            << v.firstPreset.toStdString();
}

class ModelProfileWidgets : public ::testing::Test {
 protected:
  ModelProfileWidgets() {
    FormOptions o;
    o.dialogs = &dialogs_;
    o.settingsPath = dir_.filePath("Basic_Set_620.ini");
    o.listPorts = [] { return QStringList(); };
    form_ = std::make_unique<TForm1>(o);
  }
  ProfileView View() const {
    auto* presets = test::Find<QComboBox>(*form_, "ComboBox7");
    // The order must follow the fields of ProfileView, as the values are assigned by position.
    return {test::Find<QPushButton>(*form_, "BitBtn4")->text(),
            test::Find<QPushButton>(*form_, "BitBtn5")->text(),
            test::Find<QPushButton>(*form_, "BitBtn6")->text(),
            test::Find<QPushButton>(*form_, "BitBtn3")->isEnabled(),
            test::Find<QPushButton>(*form_, "BitBtn5")->isEnabled(),
            presets->count(),
            presets->itemText(0)};
  }
  // Each key changes the text, so the window also sees the partial names: "KQ630" passes through
  // "KQ63", which is no model and must change nothing.
  void Type(const QString& model) {
    auto* box = test::Find<QComboBox>(*form_, "ComboBox6");
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), model);
  }
  QTemporaryDir dir_;
  test::RecordingDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
};

const ProfileView kKq620{"YAW清零", "结束输出", "KQ620帮助", true, true, 16, "A5 45 EA"};
const ProfileView kKq630{"磁场校准", "精度、频率", "KQ630帮助", true, true, 14, "A5 45 EA"};

TEST_F(ModelProfileWidgets, ModelSequencesLeaveTheRightButtons) {
  EXPECT_EQ(View(), kKq620);  // start-up always applies KQ620
  // The steps share one window. KQ10 leaves the caption of BitBtn5 as it finds it, so the same
  // model is expected with "结束输出" after KQ620 but with "精度、频率" after KQ630.
  const struct {
    const char* typed;
    ProfileView expected;
  } steps[] = {
      {"KQ10", {"YAW清零", "结束输出", "KQ10帮助", false, false, 2, "A5 51"}},
      {"KQ630", kKq630},
      {"KQ10", {"YAW清零", "精度、频率", "KQ10帮助", false, false, 2, "A5 51"}},
      {"KQ620", kKq620},
      {"kq630", kKq620},   // other case: no model, nothing changes
      {" KQ630", kKq620},  // leading blank likewise
      {"KQ63", kKq620},
      {"KQ630", kKq630},
      {"KQ630", kKq630},  // applying twice is applying once
  };
  for (const auto& s : steps) {
    Type(s.typed);
    EXPECT_EQ(View(), s.expected) << s.typed;
  }
  // The snapshot holds only the count and the first preset, which is the same for KQ620 and KQ630;
  // this looks further into the list left by KQ630.
  EXPECT_EQ(test::Find<QComboBox>(*form_, "ComboBox7")->itemText(3), "A5 35 DA");
}

TEST_F(ModelProfileWidgets, CommandLineKeepsItsTextAcrossProfiles) {
  auto* line = test::Find<QComboBox>(*form_, "ComboBox7");
  EXPECT_EQ(line->currentText(), "A5 45 EA");
  line->setEditText("A5 AA 4F");
  // The preset list shrinks from 16 entries to 2 here and grows to 14 below; refilling it must not
  // replace what the user typed.
  Type("KQ10");
  EXPECT_EQ(line->currentText(), "A5 AA 4F");
  Type("KQ630");
  EXPECT_EQ(line->currentText(), "A5 AA 4F");
}

TEST_F(ModelProfileWidgets, SavedModelIsNotRestored) {
  QFile f(dir_.filePath("Basic_Set_620.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[串口设置]\n型号=KQ630\n");
  // Closing flushes the text to disk before the new window reads it.
  f.close();
  FormOptions o;
  o.dialogs = &dialogs_;
  o.settingsPath = f.fileName();
  o.listPorts = [] { return QStringList(); };
  // The fixture's window was built before the file existed, so a second one is needed to read it.
  form_ = std::make_unique<TForm1>(o);
  EXPECT_EQ(test::Find<QComboBox>(*form_, "ComboBox6")->currentText(), "KQ620");
  EXPECT_EQ(View(), kKq620);
}

}  // namespace
}  // namespace kq
