#include "app/formbuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QWidget>
#include <limits>

#include "app/dropdownbox.h"
#include "panel/updown.h"

namespace kq {
namespace {

using layout::Colour;
using layout::Control;
using layout::Face;
using layout::Kind;

// The layout's faces first, then what a Linux desktop has that covers CJK.
QStringList Families(Face face) {
  switch (face) {
    case Face::kCourier:
      return {"Courier New", "Liberation Mono", "Noto Sans Mono CJK SC", "DejaVu Sans Mono"};
    case Face::kArial:
      return {"Arial", "Liberation Sans", "Noto Sans CJK SC", "DejaVu Sans"};
    default:
      return {"MS Sans Serif", "Microsoft Sans Serif", "Noto Sans CJK SC", "DejaVu Sans"};
  }
}

QColor ToColor(Colour c) {
  if ((c & 0xFF000000u) == layout::kRgb) return QColor::fromRgb(c & 0xFFFFFFu);
  switch (c) {
    case layout::kSysButtonFace:
      return QColor(0xF0, 0xF0, 0xF0);
    case layout::kSysButtonText:
    case layout::kSysMenuText:
    case layout::kSysWindowText:
      return Qt::black;
    case layout::kSysGradientInactiveCaption:
      return QColor(0xD7, 0xE4, 0xF2);
    case layout::kSysHotLight:
      return QColor(0x00, 0x66, 0xCC);
    default:
      return {};
  }
}

void ApplyFont(QWidget* w, const layout::Font& f) {
  if (f.px == 0) return;
  QFont font = w->font();
  font.setFamilies(Families(f.face));
  font.setPixelSize(f.px);
  font.setBold(f.bold);
  w->setFont(font);
}

void ApplyColours(QWidget* w, const Control& c) {
  QPalette pal = w->palette();
  // The layout's colours are those of a usable control; the disabled group keeps
  // the style's greyed look so a disabled button does not pass for an enabled one.
  constexpr QPalette::ColorGroup kUsable[] = {QPalette::Active, QPalette::Inactive};
  if (c.fg != layout::kInherit) {
    const QColor fg = ToColor(c.fg);
    for (auto group : kUsable)
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(group, role, fg);
  }
  if (c.bg != layout::kInherit) {
    const QColor bg = ToColor(c.bg);
    const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
    if (field) {
      pal.setColor(QPalette::Base, bg);
    } else {
      // Buttons and check boxes paint with the Button role, panels with Window.
      pal.setColor(QPalette::Window, bg);
      pal.setColor(QPalette::Button, bg);
      w->setAutoFillBackground(true);
    }
  }
  w->setPalette(pal);
}

QWidget* MakeWidget(const Control& c, QWidget* parent, const SpecialWidgetFactory& makeSpecial) {
  const QString text = QString::fromUtf8(c.text);
  switch (c.kind) {
    case Kind::kLabel:
      return new QLabel(text, parent);
    case Kind::kStaticText: {
      auto* l = new QLabel(text, parent);
      l->setAutoFillBackground(true);
      return l;
    }
    case Kind::kEdit: {
      auto* e = new QLineEdit(text, parent);
      e->setFrame(!(c.flags & layout::kNoBorder));
      e->setReadOnly(c.flags & layout::kReadOnly);
      e->setCursorPosition(0);
      return e;
    }
    case Kind::kMemo: {
      auto* m = new QPlainTextEdit(text, parent);
      m->setReadOnly(c.flags & layout::kReadOnly);
      m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setLineWrapMode(QPlainTextEdit::NoWrap);
      m->document()->setDocumentMargin(1);
      return m;
    }
    case Kind::kComboBox: {
      auto* b = new DropDownBox(parent);
      b->setEditable(true);
      b->setInsertPolicy(QComboBox::NoInsert);
      // What is sent, opened or applied is exactly what was typed: no inline
      // completion, and item matching stays case-sensitive.
      b->setCompleter(nullptr);
      // A pasted command is kept whole rather than cut at the edit's default limit.
      b->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
      b->setEditText(text);
      return b;
    }
    case Kind::kButton:
    case Kind::kBitBtn:
      return new QPushButton(text, parent);
    case Kind::kCheckBox: {
      auto* box = new QCheckBox(text, parent);
      // Options kept beside the status text sit at its right end.
      if (auto* bar = qobject_cast<QStatusBar*>(parent)) bar->addPermanentWidget(box);
      return box;
    }
    case Kind::kGroupBox:
      return new QGroupBox(text, parent);
    case Kind::kPanel:
      return new QWidget(parent);
    case Kind::kScrollBar:
      return new QScrollBar(Qt::Horizontal, parent);
    case Kind::kUpDown:
      return new UpDown(parent);
    case Kind::kStatusBar: {
      auto* s = new QStatusBar(parent);
      s->setSizeGripEnabled(false);
      return s;
    }
    case Kind::kChart:
    case Kind::kViewer:
      return makeSpecial(c.kind, parent);
  }
  return nullptr;
}

}  // namespace

QFont WindowFont() {
  QFont f;
  f.setFamilies(Families(Face::kSans));
  f.setPixelSize(11);
  f.setBold(true);
  return f;
}

void BuildForm(QWidget* form, const SpecialWidgetFactory& makeSpecial) {
  for (const Control& c : layout::Controls()) {
    QWidget* parent = c.parent ? form->findChild<QWidget*>(c.parent) : form;
    QWidget* w = MakeWidget(c, parent, makeSpecial);
    w->setObjectName(c.name);
    ApplyFont(w, c.font);
    ApplyColours(w, c);
    if (qobject_cast<QStatusBar*>(parent)) {
      // Placed by the status bar itself.
    } else if (c.flags & layout::kAutoSize) {
      w->adjustSize();
      w->move(c.x, c.y);
    } else {
      w->setGeometry(c.x, c.y, c.w, c.h);
    }
    if (c.flags & layout::kHidden) w->hide();
    if (c.kind == Kind::kUpDown)
      static_cast<UpDown*>(w)->SetAssociate(form->findChild<QLineEdit*>(c.text));
  }
  for (const layout::ComboItems& list : layout::ComboBoxItems()) {
    auto* box = form->findChild<QComboBox*>(list.box);
    for (const char* item : list.items) box->addItem(QString::fromUtf8(item));
  }
  for (const layout::Range& r : layout::Ranges()) {
    QObject* w = form->findChild<QObject*>(r.control);
    if (auto* bar = qobject_cast<QScrollBar*>(w)) {
      bar->setRange(r.min, r.max);
      bar->setPageStep(0);
      bar->setValue(r.position);
    } else if (auto* spin = qobject_cast<UpDown*>(w)) {
      spin->SetRange(r.min, r.max);
    }
  }
}

}  // namespace kq
