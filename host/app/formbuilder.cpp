/*
 * Turns the layout tables into live Qt widgets and returns typed pointers to them. BuildForm makes
 * one widget per row, stores it in Made under its name, then sets its text, font, colours and
 * place. A second pass fills the combo boxes and a third sets ranges, both finding their controls
 * by name. Bound comes last and casts the stored widgets into the FormUi slots. A parent, or the
 * edit a stepper belongs to, must stand earlier in the table than the row naming it.
 */
#include "app/formbuilder.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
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
#include "view/attitudeview.h"
#include "view/readoutedit.h"
#include "view/readoutmemo.h"
#include "view/uitext.h"

namespace kq {
namespace {

using layout::Colour;
using layout::Control;
using layout::Face;
using layout::Kind;

// The layout's faces first, then what a Linux desktop has that covers CJK.
QStringList Families(Face face) {
  // Qt takes the first family that is installed and turns to the later ones for glyphs it lacks,
  // so the order matters. kSans is served by the default branch.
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
  // The top byte tells a literal colour from a system one; the low 24 bits are then red, green and
  // blue, so 0xA6CAF0 gives A6, CA, F0. An unlisted value ends as an invalid QColor, which is why
  // callers test for kInherit first.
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
  // A pixel size of 0 means the control keeps the font it inherits from its parent.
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
    // Labels draw with WindowText, fields with Text and buttons with ButtonText; setting all three
    // spares a case for each kind.
    for (auto group : kUsable)
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(group, role, fg);
  }
  if (c.bg != layout::kInherit) {
    const QColor bg = ToColor(c.bg);
    // Line and text edits fill their inside with Base, so the Window and Button roles would not
    // colour them. Setting a role without a group covers the disabled state too: such a control
    // keeps its background while its text greys.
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
  // Captions hold characters beyond Latin-1, such as "ΔS" and the Chinese ones, so they are read
  // as UTF-8.
  const QString text = QString::fromUtf8(c.text);
  switch (c.kind) {
    case Kind::kLabel: {
      auto* l = new QLabel(text, parent);
      if (auto* bar = qobject_cast<QStatusBar*>(parent)) bar->addPermanentWidget(l);
      return l;
    }
    case Kind::kStaticText: {
      auto* l = new QLabel(text, parent);
      l->setAutoFillBackground(true);
      return l;
    }
    case Kind::kEdit: {
      auto* e = new ReadoutEdit(text, parent);
      e->setFrame(!(c.flags & layout::kNoBorder));
      e->setReadOnly(c.flags & layout::kReadOnly);
      e->setCursorPosition(0);
      return e;
    }
    case Kind::kMemo: {
      auto* m = new ReadoutMemo(text, parent);
      m->setReadOnly(c.flags & layout::kReadOnly);
      m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setLineWrapMode(QPlainTextEdit::NoWrap);
      // Qt's default margin of 4 would take 8 of the 17 pixels of Memo3's height; 1 takes only 2.
      m->document()->setDocumentMargin(1);
      return m;
    }
    case Kind::kComboBox: {
      auto* b = new DropDownBox(parent);
      if (c.flags & layout::kFixedList) {
        // Only picked, never typed; placed by its parent (the status bar).
        if (auto* bar = qobject_cast<QStatusBar*>(parent)) bar->addPermanentWidget(b);
        return b;
      }
      // Must come first: the box has no line edit before this, and the completer and length
      // settings below act on that line edit.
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
      // The factory has to return a widget, since BuildForm uses the result unchecked. The same
      // holds for a new Kind, which needs its own case above.
      return makeSpecial(c.kind, parent);
  }
  return nullptr;
}

// Kinds whose text is a caption, shown in the current language; the others show data.
bool Captioned(Kind kind) {
  switch (kind) {
    case Kind::kLabel:
    case Kind::kStaticText:
    case Kind::kButton:
    case Kind::kBitBtn:
    case Kind::kCheckBox:
    case Kind::kGroupBox:
      return true;
    // Includes kUpDown, whose text is the name of its edit and must never be translated.
    default:
      return false;
  }
}

}  // namespace

QFont WindowFont() {
  QFont f;
  f.setFamilies(Families(Face::kSans));
  f.setPixelSize(11);
  f.setBold(true);
  return f;
}

namespace {

// The controls made so far, by object name: only BuildForm looks names up.
class Made {
 public:
  // Names have to be unique: a second widget under the same name would replace the first here.
  void Add(const char* name, QWidget* w) { byName_.insert(QString::fromLatin1(name), w); }
  QWidget* Widget(const char* name) const { return byName_.value(QString::fromLatin1(name)); }
  template <typename T>
  void Bind(T*& slot, const char* name) const {
    // An unknown name and a widget of the wrong class both give null. The assertion stops a debug
    // build with the name; a release build goes on with a null slot.
    slot = qobject_cast<T*>(Widget(name));
    Q_ASSERT_X(slot, "BuildForm", name);
  }
  // A family named prefix + number, from `first` on.
  template <typename T, std::size_t N>
  void Bind(std::array<T*, N>& family, const char* prefix, int first) const {
    for (std::size_t i = 0; i < N; ++i) {
      // The array's length sets how many names are tried: lineBoxes has 4 slots and starts at 2,
      // so it takes ComboBox2 to ComboBox5.
      const QByteArray name = prefix + QByteArray::number(first + int(i));
      Bind(family[i], name.constData());
    }
  }

 private:
  QHash<QString, QWidget*> byName_;
};

FormUi Bound(const Made& m) {
  FormUi ui;
  ReadoutControls& r = ui.readout;
  m.Bind(r.euler, "Edit", 1);
  m.Bind(r.sensors, "Edit", 4);
  m.Bind(r.quaternion, "Edit", 15);
  m.Bind(r.ranges, "Edit", 19);
  m.Bind(r.status, "Edit22");
  m.Bind(r.rxTotal, "Edit13");
  m.Bind(r.rate, "Edit41");
  m.Bind(r.stats, "Edit", 32);
  m.Bind(r.hexLog, "Memo2");
  m.Bind(r.showHex, "CheckBox13");
  m.Bind(r.showStats, "CheckBox15");
  m.Bind(r.statsPanel, "Panel1");
  m.Bind(r.ratePanel, "Panel2");

  PanelControls& p = ui.panel;
  m.Bind(p.modelBox, "ComboBox6");
  m.Bind(p.commandLine, "ComboBox7");
  m.Bind(p.accGyrButton, "BitBtn2");
  m.Bind(p.rangeButton, "BitBtn3");
  m.Bind(p.magButton, "BitBtn4");
  m.Bind(p.statusButton, "BitBtn5");
  m.Bind(p.helpButton, "BitBtn6");
  m.Bind(p.pidCells, "Edit", 23);

  m.Bind(ui.ComboBox1, "ComboBox1");
  m.Bind(ui.lineBoxes, "ComboBox", 2);
  m.Bind(ui.btnOpenCom, "btnOpenCom");
  m.Bind(ui.btnCloseCom, "btnCloseCom");
  m.Bind(ui.BitBtn1, "BitBtn1");
  m.Bind(ui.BitBtn7, "BitBtn7");
  m.Bind(ui.BitBtn8, "BitBtn8");
  m.Bind(ui.CheckBox16, "CheckBox16");
  m.Bind(ui.Label36, "Label36");
  m.Bind(ui.CheckBox17, "CheckBox17");
  m.Bind(ui.CheckBox18, "CheckBox18");
  m.Bind(ui.ComboBox8, "ComboBox8");
  m.Bind(ui.CheckBox19, "CheckBox19");
  m.Bind(ui.ComboBox9, "ComboBox9");
  m.Bind(ui.btnSendData, "btnSendData");
  m.Bind(ui.CheckBox14, "CheckBox14");
  m.Bind(ui.Memo3, "Memo3");
  m.Bind(ui.Edit14, "Edit14");
  // The same widget as panel.accGyrButton, reachable through both structures.
  m.Bind(ui.BitBtn2, "BitBtn2");
  m.Bind(ui.BitBtn9, "BitBtn9");
  m.Bind(ui.Button1, "Button1");
  m.Bind(ui.Button2, "Button2");
  m.Bind(ui.GLSceneViewer1, "GLSceneViewer1");
  m.Bind(ui.ScrollBar1, "ScrollBar1");
  m.Bind(ui.RPY, "RPY");
  m.Bind(ui.seriesBoxes, "CheckBox", 1);
  m.Bind(ui.StatusBar1, "StatusBar1");
  return ui;
}

}  // namespace

FormUi BuildForm(QWidget* form, const SpecialWidgetFactory& makeSpecial) {
  Made made;
  for (const Control& c : layout::Controls()) {
    // A name not yet made gives null here, and the widget would become a window of its own.
    QWidget* parent = c.parent ? made.Widget(c.parent) : form;
    QWidget* w = MakeWidget(c, parent, makeSpecial);
    w->setObjectName(c.name);
    made.Add(c.name, w);
    if (Captioned(c.kind) && *c.text) ShowText(w, layout::kTextContext, c.text);
    ApplyFont(w, c.font);
    ApplyColours(w, c);
    if (qobject_cast<QStatusBar*>(parent)) {
      // Placed by the status bar itself.
    } else if (c.flags & layout::kAutoSize) {
      // The size hint depends on text and font, so both are set before this.
      w->adjustSize();
      w->move(c.x, c.y);
    } else {
      w->setGeometry(c.x, c.y, c.w, c.h);
    }
    if (c.flags & layout::kHidden) w->hide();
    // Here the row's text names the edit to step, which must already exist.
    if (c.kind == Kind::kUpDown)
      static_cast<UpDown*>(w)->SetAssociate(qobject_cast<QLineEdit*>(made.Widget(c.text)));
  }
  for (const layout::ComboItems& list : layout::ComboBoxItems()) {
    auto* box = qobject_cast<QComboBox*>(made.Widget(list.box));
    for (const char* item : list.items) AddItem(box, layout::kTextContext, item);
  }
  for (const layout::Range& r : layout::Ranges()) {
    QWidget* w = made.Widget(r.control);
    if (auto* bar = qobject_cast<QScrollBar*>(w)) {
      // The range goes first because setValue clamps to the range in force.
      bar->setRange(r.min, r.max);
      bar->setPageStep(0);
      bar->setValue(r.position);
    } else if (auto* spin = qobject_cast<UpDown*>(w)) {
      // Only the bounds apply to a stepper; the row's position is not used.
      spin->SetRange(r.min, r.max);
    }
  }
  return Bound(made);
}

}  // namespace kq
