// The window in its two languages: how the language is chosen and kept, that every text of
// the fixed layout fits its box in both, that nothing shows Chinese once English is chosen,
// and the tooltips.
#include "link/language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "formfixture.h"
#include "link/portsettings.h"
#include "panel/helpwindow.h"
#include "panel/helpwindows.h"
#include "protocol/modelprofile.h"
#include "view/datalog.h"

namespace kq {
namespace {

const QStringList kModels = {"KQ620", "KQ630", "KQ10"};

// Han characters and the full-width punctuation that comes with them.
bool HoldsChinese(const QString& text) {
  static const QRegularExpression chinese(
      QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return text.contains(chinese);
}

// The widths a control gives its text, and the text, for the controls that show a caption.
struct Room {
  QString text;
  int needed = 0;     // pixels the text takes
  int available = 0;  // pixels the control leaves it
};

std::optional<Room> RoomOf(QWidget* w) {
  const QFontMetrics fm(w->font());
  auto room = [&](const QString& text, int available) {
    return Room{text, fm.horizontalAdvance(text), available};
  };
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const auto element =
        qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
    return room(b->text(), b->style()->subElementRect(element, &opt, b).width());
  }
  if (auto* l = qobject_cast<QLabel*>(w)) return room(l->text(), l->contentsRect().width());
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel;
    const QRect label =
        g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    return room(g->title(), std::min(label.width(), g->width()));
  }
  if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    int widest = 0;
    for (int i = 0; i < c->count(); ++i)
      widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
    return Room{c->currentText(), widest, field.width()};
  }
  return std::nullopt;
}

// Every text the window and its help windows show, with where it is shown.
QStringList ShownTexts(QWidget& root) {
  QStringList texts;
  auto add = [&](const QWidget* w, const QString& what, const QString& text) {
    if (!text.isEmpty()) texts << w->objectName() + " " + what + ": " + text;
  };
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    add(w, "title", w->isWindow() ? w->windowTitle() : QString());
    add(w, "tooltip", w->toolTip());
    if (auto* x = qobject_cast<QAbstractButton*>(w)) add(w, "caption", x->text());
    if (auto* x = qobject_cast<QLabel*>(w)) add(w, "text", x->text());
    if (auto* x = qobject_cast<QGroupBox*>(w)) add(w, "title", x->title());
    if (auto* x = qobject_cast<QLineEdit*>(w)) add(w, "text", x->text());
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) add(w, "text", x->toPlainText());
    if (auto* x = qobject_cast<QStatusBar*>(w)) add(w, "message", x->currentMessage());
    if (auto* x = qobject_cast<QComboBox*>(w)) {
      add(w, "text", x->currentText());
      for (int i = 0; i < x->count(); ++i) add(w, "item", x->itemText(i));
    }
    if (auto* x = qobject_cast<QMenu*>(w)) {
      for (const QAction* a : x->actions()) add(w, "entry", a->text());
    }
  }
  return texts;
}

class LanguageTest : public test::FormFixture {
 protected:
  void TearDown() override { UseLanguage(Language::kChinese); }
  QString SettingsPath() const { return dir_.filePath("Basic_Set_620.ini"); }
  void WriteSettings(const QByteArray& text) {
    QFile f(SettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QString Caption(const char* name) { return test::Find<QAbstractButton>(*form_, name)->text(); }
  QComboBox* LanguageBox() { return test::Find<QComboBox>(*form_, "ComboBox9"); }
  // Picks the language in the window as a user does, and lets every widget hear of it.
  void Pick(Language language) {
    LanguageBox()->setCurrentIndex(static_cast<int>(language));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  }
  Language Saved() const { return PortSettingsFile(SettingsPath()).Get(kLanguageOption); }
  // Every help window made and shown, as the help button shows them.
  QList<HelpWindow*> AllHelpWindows() {
    QList<HelpWindow*> windows;
    for (const ModelProfile& p : ModelProfiles()) {
      form_->panel().help.ShowHelpWindow(p.model);
      windows << form_->panel().help.window(p.model);
    }
    return windows;
  }
};

TEST_F(LanguageTest, ChosenByTheSettingsFileOrTheSwitchAndKept) {
  // Chinese by default, the texts as the layout gives them.
  EXPECT_EQ(CurrentLanguage(), Language::kChinese);
  EXPECT_EQ(Caption("btnOpenCom"), "打开串口 ");
  EXPECT_EQ(LanguageBox()->currentIndex(), 0);

  WriteSettings("[Options]\nLanguage=en\n");
  NewForm();
  EXPECT_EQ(CurrentLanguage(), Language::kEnglish);
  EXPECT_EQ(Caption("btnOpenCom"), "Open ");
  EXPECT_EQ(Caption("BitBtn4"), "Zero Yaw");  // a caption of the model profile
  EXPECT_EQ(LanguageBox()->currentText(), "English");

  // The switch: at once, without a new window, and kept for the next start.
  Pick(Language::kChinese);
  EXPECT_EQ(Caption("btnOpenCom"), "打开串口 ");
  EXPECT_EQ(Caption("BitBtn4"), "YAW清零");
  EXPECT_EQ(Caption("BitBtn7"), "TXT保存");
  EXPECT_EQ(test::Find<QComboBox>(*form_, "ComboBox8")->itemText(2), "最快");
  EXPECT_TRUE(Until([&] { return Saved() == Language::kChinese; }));
  Pick(Language::kEnglish);
  EXPECT_EQ(Caption("BitBtn7"), "Save TXT");
  EXPECT_TRUE(Until([&] { return Saved() == Language::kEnglish; }));

  // A caption the program changes follows the language it is set in and the one picked
  // after it.
  form_->BitBtn7Click();
  EXPECT_EQ(Caption("BitBtn7"), "Stop");
  EXPECT_TRUE(test::Find<QLabel>(*form_, "Label36")->text().startsWith("Logging to "));
  Pick(Language::kChinese);
  EXPECT_EQ(Caption("BitBtn7"), "停止");
  EXPECT_TRUE(test::Find<QLabel>(*form_, "Label36")->text().startsWith("记录到 "));
  EXPECT_TRUE(form_->dataLog().logging());
  form_->BitBtn7Click();
  EXPECT_EQ(Caption("BitBtn7"), "TXT保存");
  EXPECT_FALSE(form_->dataLog().logging());

  // `kq --lang` is for the run: the saved choice stays.
  form_.reset();
  FormOptions o;
  o.dialogs = &dialogs_;
  o.settingsPath = SettingsPath();
  o.listPorts = [] { return QStringList(); };
  o.language = Language::kEnglish;
  WriteSettings("[Options]\nLanguage=zh_CN\n");
  form_ = std::make_unique<TForm1>(o);
  EXPECT_EQ(Caption("btnCloseCom"), "Close");
  EXPECT_EQ(Saved(), Language::kChinese);
}

TEST_F(LanguageTest, EveryVisibleTextFitsItsBoxInBothLanguages) {
  form_->show();
  for (Language language : {Language::kChinese, Language::kEnglish}) {
    Pick(language);
    for (const QString& model : kModels) {
      for (bool logging : {false, true}) {
        SetModel(model);
        if (logging != form_->dataLog().logging()) form_->BitBtn7Click();
        SCOPED_TRACE(LanguageSetting(language).toStdString() + " " + model.toStdString() +
                     (logging ? " logging" : ""));
        QCoreApplication::processEvents();  // the status bar lays its boxes out
        for (QWidget* w : form_->findChildren<QWidget*>()) {
          // The layout gives "Pitch" in bold 19 px 47 px, a pixel short in this desktop's
          // face, in both languages alike; the window's pictures keep it so.
          if (!w->isVisibleTo(form_.get()) || w->objectName() == "Label9") continue;
          const std::optional<Room> room = RoomOf(w);
          if (!room) continue;
          EXPECT_LE(room->needed, room->available)
              << w->objectName().toStdString() << " \"" << room->text.toStdString() << "\"";
        }
        // Labels the text sizes stay clear of the box beside them.
        for (QLabel* label : test::Find<QGroupBox>(*form_, "GroupBox1")->findChildren<QLabel*>()) {
          EXPECT_LT(label->geometry().right(), 64) << label->objectName().toStdString();
        }
      }
    }
  }
}

TEST_F(LanguageTest, NothingShowsChineseOnceEnglishIsChosen) {
  Pick(Language::kEnglish);
  // What the user can bring up: each model, the help windows, status texts and message
  // boxes of the common mistakes and of a working session.
  for (const QString& model : kModels) SetModel(model);
  form_->btnCloseComClick();  // not open
  form_->btnSendDataClick();
  test::Find<QComboBox>(*form_, "ComboBox1")->setEditText(QString());
  form_->btnOpenComClick();  // no port
  Open();
  SetModel(QStringLiteral("kq999"));
  form_->BitBtn2Click();  // no model
  SetModel(QStringLiteral("KQ620"));
  test::Find<QLineEdit>(*form_, "Edit23")->setText("70000");
  form_->Button2Click();  // out of range
  test::Find<QComboBox>(*form_, "ComboBox7")->setEditText(QString());
  form_->btnSendDataClick();  // nothing to send
  test::Find<QComboBox>(*form_, "ComboBox7")->setEditText("A5 45 EA");
  form_->btnSendDataClick();
  ASSERT_TRUE(Until([&] { return statuses_.join(' ').contains("Bytes sent"); }));
  form_->BitBtn7Click();
  form_->btnCloseComClick();

  QStringList shown = ShownTexts(*form_);
  for (HelpWindow* w : AllHelpWindows()) shown << ShownTexts(*w);
  shown << statuses_ << dialogs_.shown;
  EXPECT_GE(dialogs_.shown.size(), 3);
  for (const QString& text : shown) EXPECT_FALSE(HoldsChinese(text)) << text.toStdString();

  // And back: Chinese again where it was.
  Pick(Language::kChinese);
  EXPECT_TRUE(AllHelpWindows()[0]->Memo1->toPlainText().startsWith("★上位机功能："));
  EXPECT_EQ(AllHelpWindows()[0]->windowTitle(), "帮助");
}

TEST_F(LanguageTest, EveryControlSaysWhatItDoesAndCommandButtonsTheirBytes) {
  for (Language language : {Language::kChinese, Language::kEnglish}) {
    Pick(language);
    SCOPED_TRACE(LanguageSetting(language).toStdString());
    for (QWidget* w : form_->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           w->inherits("kq::UpDown") || w->inherits("QScrollBar");
      // Parts of a control (a box's own line edit, scroll bars of a text box) go with it.
      if (!control || w->objectName().isEmpty() || !w->isVisibleTo(form_.get())) continue;
      EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    const struct {
      const char* model;
      const char* button;
      const char* bytes;  // nullptr: the model has no such command
    } rows[] = {
        {"KQ620", "BitBtn2", "A5 57 FC"}, {"KQ620", "BitBtn3", "A5 85 2A"},
        {"KQ620", "BitBtn4", "A5 58 FD"}, {"KQ620", "BitBtn5", "A5 75 1A"},
        {"KQ630", "BitBtn4", "A5 58 FD"}, {"KQ630", "BitBtn5", "A5 75 1A"},
        {"KQ10", "BitBtn2", "A5 54"},     {"KQ10", "BitBtn4", "A5 55"},
        {"KQ10", "BitBtn3", nullptr},     {"KQ10", "BitBtn5", nullptr},
    };
    for (const auto& r : rows) {
      SetModel(r.model);
      const QString tip = test::Find<QPushButton>(*form_, r.button)->toolTip();
      SCOPED_TRACE(std::string(r.model) + " " + r.button + ": " + tip.toStdString());
      if (r.bytes) {
        EXPECT_TRUE(tip.endsWith(QStringLiteral(" ") + r.bytes));
      } else {
        EXPECT_FALSE(tip.contains("A5"));
      }
      EXPECT_EQ(HoldsChinese(tip), language == Language::kChinese);
    }
  }
}

}  // namespace
}  // namespace kq
