#include "panel/helpwindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <iterator>
#include <string_view>

#include "link/language.h"
#include "panel/controlpanel.h"
#include "protocol/modelprofile.h"

// Resources of a static library are not linked in unless asked for by name; the
// call has to stand outside any namespace.
static void LoadHelpResources() { Q_INIT_RESOURCE(help); }

namespace kq {

// The layouts of the windows the help pages name; a window not listed is laid out as the
// last row says.
struct HelpWindowLayout {
  const char* name;  // nullptr: any other window
  QSize size;
  bool outerSize;  // size includes the frame
  bool resizable;  // by its border; the text box keeps its size
  bool centred;    // on the screen when first shown; else at `at`
  QPoint at;
  bool scrollBars;  // window scroll bars come up when the text box does not fit
  QRect memo;
  bool memoBorder;
};

namespace {

// The KQ630 text box fits its window: one pixel wider, and the window's scroll bars come up
// and cover the box's own.
// clang-format off
constexpr HelpWindowLayout kLayouts[] = {
//   name     size        outer  resize centred at          bars   memo              border
    {"Form2", {856, 611}, false, false, true,  {},         true,  {0, 0, 856, 609}, true},
    {"Form3", {870, 627}, true,  true,  false, {250, 226}, false, {0, 0, 865, 593}, true},
    {"Form4", {866, 594}, false, false, false, {257, 231}, false, {0, 0, 865, 593}, false},
    {nullptr, {866, 594}, false, false, true,  {},         false, {0, 0, 865, 593}, true},
};
// clang-format on

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const HelpWindowLayout& LayoutOf(std::string_view window) {
  for (const HelpWindowLayout& layout : kLayouts) {
    if (layout.name == nullptr || window == layout.name) return layout;
  }
  return std::end(kLayouts)[-1];
}

// The manual in the current language: <manual>.txt in Chinese, <manual>.en.txt in English.
QString ManualText(std::string_view manual) {
  LoadHelpResources();
  const QString suffix =
      CurrentLanguage() == Language::kEnglish ? QStringLiteral(".en.txt") : QStringLiteral(".txt");
  QFile file(QStringLiteral(":/help/%1%2").arg(Text(manual), suffix));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll())
      .replace(QStringLiteral("{KQ_UPDATE_URL}"), UpdatePageAddress().toString());
}

QFont ManualFont() {
  QFont f;
  // SimSun where it is installed; elsewhere the nearest Song face with CJK coverage.
  f.setFamilies({"SimSun", "宋体", "NSimSun", "Noto Serif CJK SC", "AR PL UMing CN"});
  f.setPixelSize(21);
  f.setBold(false);
  return f;
}

}  // namespace

HelpWindow::HelpWindow(const ModelProfile& model, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Memo1(new QPlainTextEdit),
      layout_(LayoutOf(model.help.window)),
      manual_(model.help.manual) {
  const HelpWindowLayout& row = layout_;
  setObjectName(Text(model.help.window));
  // Closing only hides the window; it never keeps the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  if (row.resizable) {
    resize(row.size);
  } else {
    setFixedSize(row.size);
  }

  QWidget* holder = this;
  if (row.scrollBars) {
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(rect());
    holder = new QWidget;
    holder->resize(row.memo.right() + 1, row.memo.bottom() + 1);
    area->setWidget(holder);
  }
  Memo1->setParent(holder);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(row.memo);
  Memo1->setFont(ManualFont());
  if (!row.memoBorder) Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  ShowManual();

  if (!row.centred) move(row.at);
}

void HelpWindow::ShowManual() {
  setWindowTitle(tr("帮助"));
  Memo1->setPlainText(ManualText(manual_));
}

void HelpWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) ShowManual();
}

void HelpWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  const HelpWindowLayout& row = layout_;
  // Size and place count the frame, which is known only once the window is on the screen.
  if (row.outerSize && windowHandle()) resize(row.size.shrunkBy(windowHandle()->frameMargins()));
  if (row.centred) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
}

}  // namespace kq
