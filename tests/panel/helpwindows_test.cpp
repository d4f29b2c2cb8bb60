/*
 * Drives the help windows as a user does, by the model text and the help button of the main form,
 * and checks which window comes up, where, and with what manual. The fixture first makes the
 * start-up windows, so the KQ10 and KQ620 ones exist hidden in every test, while the KQ630 one is
 * made when first asked for. Tests reach a window by its model and must allow for a null one until
 * then. Later tests walk the whole profile table and compare the Chinese and English manuals by
 * their outline.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "link/language.h"
#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"
#include "panelfixture.h"
#include "protocol/modelprofile.h"
#include "widgetlookup.h"

namespace kq {
namespace {

class HelpWindowsTest : public test::PanelFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    help().CreateStartupWindows();  // as the program's entry does after Form1
  }
  HelpWindows& help() { return form_->panel().help; }
  // Goes through the model text and the button, not HelpWindows directly, so that text naming no
  // model can be tried too.
  void AskFor(const QString& model) {
    SetModel(model);
    test::Find<QPushButton>(*form_, "BitBtn6")->click();
  }
  // The windows of the three models, of their own classes; nullptr while not made.
  TForm2* form2() { return qobject_cast<TForm2*>(help().window(ModuleModel::kKq630)); }
  TForm3* form3() { return qobject_cast<TForm3*>(help().window(ModuleModel::kKq10)); }
  TForm4* form4() { return qobject_cast<TForm4*>(help().window(ModuleModel::kKq620)); }
  // Leaves out windows not made yet as well as hidden ones. The list is in the order of the
  // profile table, not in the order the windows were opened.
  QList<QWidget*> Visible() {
    QList<QWidget*> shown;
    for (const ModelProfile& p : ModelProfiles()) {
      QWidget* w = help().window(p.model);
      if (w && w->isVisible()) shown << w;
    }
    return shown;
  }
};

TEST_F(HelpWindowsTest, StartUpMakesTheKq10AndKq620WindowsHidden) {
  ASSERT_NE(form3(), nullptr);
  ASSERT_NE(form4(), nullptr);
  EXPECT_EQ(help().window(ModuleModel::kKq630), nullptr);
  EXPECT_TRUE(Visible().isEmpty());
}

TEST_F(HelpWindowsTest, EachModelShowsItsOwnWindowAtItsPlace) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* model;
    const char* window;
    QSize size;  // client area; outer size for Form3
    bool resizable;
    QPoint at;  // (-1, -1): centred on the screen
  } rows[] = {
      {"KQ620", "Form4", {866, 594}, false, {257, 231}},
      {"KQ10", "Form3", {870, 627}, true, {250, 226}},
      {"KQ630", "Form2", {856, 611}, false, {-1, -1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    // Windows stay open side by side, so the one from the row before must be closed or the count
    // of one below fails.
    for (QWidget* w : Visible()) w->close();
    AskFor(row.model);
    ASSERT_EQ(Visible().size(), 1);
    HelpWindow* shown = qobject_cast<HelpWindow*>(Visible().first());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), row.window);
    EXPECT_EQ(shown->windowTitle(), "帮助");
    EXPECT_TRUE(shown->windowFlags() & Qt::Tool);
    EXPECT_EQ(row.resizable ? shown->frameGeometry().size() : shown->size(), row.size);
    // A window of fixed size has equal minimum and maximum sizes; the resizable one must not.
    EXPECT_EQ(shown->minimumSize() == shown->maximumSize(), !row.resizable);
    if (row.at.x() >= 0) {
      EXPECT_EQ(shown->frameGeometry().topLeft(), row.at);
    } else {
      // Halving odd sizes can put the centre a pixel off on each axis, and 1 + 1 gives the 2
      // allowed here.
      EXPECT_LE((shown->frameGeometry().center() - screen.center()).manhattanLength(), 2)
          << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
          << screen.width() << "x" << screen.height();
    }
    // Not modal: the main window keeps working while it is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(shown->isModal());
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(HelpWindowsTest, Kq630WindowIsMadeOnceAndComesBackAsLeft) {
  AskFor("KQ630");
  TForm2* first = form2();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // The edited text and the new place tell a window shown again from one filled or centred anew:
  // either would undo what is set here.
  first->Memo1->setPlainText("my notes");
  first->move(40, 50);
  first->close();
  EXPECT_FALSE(first->isVisible());

  AskFor("KQ630");
  // The same pointer shows that closing only hid the window and that the second request made no
  // other.
  EXPECT_EQ(form2(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->Memo1->toPlainText(), "my notes");
  EXPECT_EQ(first->frameGeometry().topLeft(), QPoint(40, 50));
}

TEST_F(HelpWindowsTest, SeveralWindowsCanStayOpenSideBySide) {
  AskFor("KQ620");
  AskFor("KQ10");
  AskFor("KQ630");
  EXPECT_EQ(Visible().size(), 3);
}

TEST_F(HelpWindowsTest, TextThatNamesNoModelDoesNothing) {
  // The match is exact: lower case, a trailing space, no text and a mere prefix of a model name
  // each fail it.
  for (const char* model : {"kq10", "KQ630 ", "", "KQ6"}) AskFor(model);
  EXPECT_TRUE(Visible().isEmpty());
  // Visible() would miss a window made but left hidden, so this checks that none was made at all.
  EXPECT_EQ(help().window(ModuleModel::kKq630), nullptr);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(HelpWindowsTest, ResizingTheKq10WindowLeavesItsTextBoxAlone) {
  AskFor("KQ10");
  TForm3* kq10 = form3();
  ASSERT_NE(kq10, nullptr);
  const QRect memo = kq10->Memo1->geometry();
  EXPECT_EQ(memo, QRect(0, 0, 865, 593));
  // 600 by 400 is smaller than the text box's 865 by 593, so a layout that fitted the box to the
  // window would have to shrink it.
  kq10->resize(600, 400);
  EXPECT_EQ(kq10->Memo1->geometry(), memo);
}

TEST_F(HelpWindowsTest, Kq630TextBoxKeepsItsOwnScrollBarInView) {
  AskFor("KQ630");
  TForm2* kq630 = form2();
  ASSERT_NE(kq630, nullptr);
  auto* area = kq630->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);  // the window scrolls when its contents do not fit
  // With both bars of the outer area hidden, the contents fit the window, and the one bar in view
  // is the text box's own, for a manual longer than the box.
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_TRUE(kq630->Memo1->verticalScrollBar()->isVisible());
  EXPECT_TRUE(kq630->rect().contains(kq630->Memo1->geometry()));
}

TEST_F(HelpWindowsTest, ManualsFollowTheirModel) {
  // The KQ630 window does not exist until asked for, and the table below reads its text box
  // through form2().
  AskFor("KQ630");
  const QString update = UpdatePageAddress().toString();
  const struct {
    QPlainTextEdit* memo;
    QStringList lines;  // each appears as a whole line
  } rows[] = {
      {form4()->Memo1,
       {"★上位机功能：", "2、可显示姿态数据（RoLL Pitch Yaw ACC GYR Q四元数）",
        "★版本：Kq Electronic V3.1", "1、型号：KQ620", "★注：",
        "★模块命令说明:(更多命令请参考模块文档说明)", "        A5 59 FE ：恢复出厂设置",
        "   结束输出：（指令：A5 75 1A）", "★PID参数解析", "更新地址：" + update}},
      {form2()->Memo1,
       {"2、可显示姿态数据（RoLL Pitch Yaw ACC GYR MAG Q四元数）", "★版本更新：Kq Electronic V3.0",
        "1、增加型号：KQ620", "★模块命令说明: (更多命令请参考模块文档说明)",
        "        A5 E5 8A ：查询输出磁场数据", "MAG数据的上传", "   磁场校准：（指令：A5 58 FD ）",
        "更新地址：" + update}},
      {form3()->Memo1,
       {"2、可显示姿态数据（RoLL Pitch Yaw）", "★版本更新：Kq Electronic V3.1",
        "★姿态数据解析(Roll Pitch Yaw上传到上位机前均放大100倍)", "        A5 52：自动输出欧拉角",
        "   加陀校准：（指令：A5 54 ）", "更新地址：" + update}},
  };
  for (const auto& row : rows) {
    // Split into a list, contains() compares whole lines; on the plain string it would also accept
    // a part of a longer line.
    const QStringList text = row.memo->toPlainText().split('\n');
    SCOPED_TRACE(row.memo->window()->objectName().toStdString());
    for (const QString& line : row.lines) EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_FALSE(row.memo->isReadOnly());
  }
  EXPECT_FALSE(form3()->Memo1->toPlainText().contains("★注："));
}

// Whatever the profile table holds: each model's help button brings up the window its help
// page names, made at start-up or at the first request as the page says, with a manual that
// names the model.
TEST_F(HelpWindowsTest, EveryModelHasItsWindowAndManual) {
  for (const ModelProfile& p : ModelProfiles()) {
    SCOPED_TRACE(std::string(p.modelText));
    // Has to come before the request, which makes a missing window. Requests for earlier models in
    // the loop do not disturb it, as each makes at most its own.
    EXPECT_EQ(help().window(p.model) != nullptr, p.help.startupOrder > 0);
    for (QWidget* w : Visible()) w->close();
    AskFor(QString::fromUtf8(p.modelText.data(), qsizetype(p.modelText.size())));
    HelpWindow* window = help().window(p.model);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Visible(), QList<QWidget*>{window});
    EXPECT_EQ(window->objectName().toStdString(), p.help.window);
    EXPECT_EQ(window->windowTitle(), "帮助");
    const QString manual = window->Memo1->toPlainText();
    EXPECT_TRUE(manual.startsWith("★上位机功能：")) << manual.left(40).toStdString();
    EXPECT_TRUE(manual.contains(QString::fromUtf8(p.modelText.data())));
  }
}

// The parts of a manual that carry its outline and its facts, whatever its language: the
// sections, the numbers of the items, the command table, the command of each button and the
// frames written out byte by byte.
QStringList Outline(const QString& manual) {
  static const QRegularExpression parts[] = {
      QRegularExpression(QStringLiteral("^(★)")),
      QRegularExpression(QStringLiteral("^(\\d+)[、.]")),
      QRegularExpression(QStringLiteral("^ +(A5(?: [0-9A-F]{2})+) ?[:：]")),
      QRegularExpression(QStringLiteral("[（(](?:指令：|command: )(A5(?: [0-9A-F]{2})+)")),
      QRegularExpression(QStringLiteral("^ +((?:Buf|sum|for).*)$")),
      QRegularExpression(QStringLiteral("^(KQ\\d+)$")),
  };
  QStringList outline;
  for (const QString& line : manual.split(u'\n')) {
    for (const QRegularExpression& part : parts) {
      const QRegularExpressionMatch m = part.match(line);
      if (m.hasMatch()) outline << m.captured(1);
    }
  }
  return outline;
}

TEST_F(HelpWindowsTest, EnglishManualsHaveTheSectionsAndTablesOfTheChineseOnes) {
  // Covers Chinese characters, their punctuation and the full-width forms. The star that opens a
  // section is U+2605, outside these ranges, so the English manual may keep it.
  const QRegularExpression chinese(
      QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  for (const ModelProfile& p : ModelProfiles()) {
    SCOPED_TRACE(std::string(p.modelText));
    help().ShowHelpWindow(p.model);
    HelpWindow* window = help().window(p.model);
    ASSERT_NE(window, nullptr);
    const QString zh = window->Memo1->toPlainText();
    ASSERT_TRUE(UseLanguage(Language::kEnglish));
    // Qt posts the language change to the windows; without delivering it here the text box would
    // still hold the Chinese manual.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QString en = window->Memo1->toPlainText();
    EXPECT_EQ(window->windowTitle(), "Help");
    // Going back to Chinese checks that the text returns unchanged, and it lets the next model's
    // manual be read in Chinese first.
    UseLanguage(Language::kChinese);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(window->Memo1->toPlainText(), zh);

    EXPECT_TRUE(en.startsWith("★Host program functions:")) << en.left(40).toStdString();
    EXPECT_FALSE(en.contains(chinese)) << en.mid(int(en.indexOf(chinese)) - 40, 60).toStdString();
    EXPECT_EQ(Outline(en), Outline(zh));
    // Two empty outlines would be equal as well; this makes sure that the patterns found something
    // to compare.
    EXPECT_GT(Outline(zh).size(), 20);
    // Where the language is chosen is said in both.
    for (const QString& text : {zh, en}) EXPECT_TRUE(text.contains("kq --lang en"));
    EXPECT_TRUE(en.contains("Updates: " + UpdatePageAddress().toString()));
  }
}

// The button is clicked once before Open() and once after it, and each click has to ask for the
// same page, with no dialog either time.
TEST_F(HelpWindowsTest, ShopButtonOpensTheConfiguredPage) {
  test::Find<QPushButton>(*form_, "BitBtn1")->click();
  Open();
  test::Find<QPushButton>(*form_, "BitBtn1")->click();
  EXPECT_EQ(opened_, QList<QUrl>({QUrl(KQ_SHOP_URL), QUrl(KQ_SHOP_URL)}));
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

}  // namespace
}  // namespace kq
