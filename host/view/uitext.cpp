/*
 * Keeps each control's untranslated text and context on the control itself, as dynamic properties
 * or, for combo box items, as item data under two roles. The setters write these and show the
 * translation at once; Retranslate later walks the widget tree and repeats the lookup from what
 * was kept.
 */
#include "view/uitext.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QVariant>

namespace kq {
namespace {

constexpr int kItemSource = Qt::UserRole + 40;
constexpr int kItemContext = Qt::UserRole + 41;
constexpr char kText[] = "kqText", kTextContext[] = "kqTextContext";
constexpr char kTip[] = "kqTip", kTipContext[] = "kqTipContext", kTipSuffix[] = "kqTipSuffix";

// A widget of another kind is left unchanged, without an error.
void SetShown(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  }
}

QString Translated(const QVariant& context, const QVariant& source) {
  return UiText(context.toByteArray().constData(), source.toByteArray().constData());
}

void RetranslateOne(QWidget* w) {
  const QVariant text = w->property(kText);
  // A property never set reads as an invalid QVariant, so a widget that got its text some other
  // way keeps it.
  if (text.isValid()) SetShown(w, Translated(w->property(kTextContext), text));
  const QVariant tip = w->property(kTip);
  if (tip.isValid())
    w->setToolTip(Translated(w->property(kTipContext), tip) + w->property(kTipSuffix).toString());
  if (auto* menu = qobject_cast<QMenu*>(w)) {
    // Actions are not widgets, so the walk in Retranslate reaches them only through a menu that
    // lists them.
    for (QAction* a : menu->actions()) {
      const QVariant source = a->property(kText);
      if (source.isValid()) a->setText(Translated(a->property(kTextContext), source));
    }
  }
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < box->count(); ++i) {
      const QVariant source = box->itemData(i, kItemSource);
      if (source.isValid()) box->setItemText(i, Translated(box->itemData(i, kItemContext), source));
    }
  }
}

}  // namespace

QString UiText(const char* context, const char* source) {
  // Without a matching translation Qt returns the source text itself.
  return QCoreApplication::translate(context, source);
}

void ShowText(QWidget* w, const char* context, const char* source) {
  w->setProperty(kText, QByteArray(source));
  w->setProperty(kTextContext, QByteArray(context));
  SetShown(w, UiText(context, source));
}

void ShowText(QAction* a, const char* context, const char* source) {
  a->setProperty(kText, QByteArray(source));
  a->setProperty(kTextContext, QByteArray(context));
  a->setText(UiText(context, source));
}

QByteArray SourceText(const QWidget* w) { return w->property(kText).toByteArray(); }

void ShowTip(QWidget* w, const char* context, const char* source, const QString& suffix) {
  w->setProperty(kTip, QByteArray(source));
  w->setProperty(kTipContext, QByteArray(context));
  w->setProperty(kTipSuffix, suffix);
  w->setToolTip(UiText(context, source) + suffix);
}

void AddItem(QComboBox* box, const char* context, const char* source) {
  box->addItem(UiText(context, source));
  // The item just appended is the last: the third in a box has count 3 and index 2.
  box->setItemData(box->count() - 1, QByteArray(source), kItemSource);
  box->setItemData(box->count() - 1, QByteArray(context), kItemContext);
}

void Retranslate(QWidget* root) {
  // findChildren searches every level below the root but leaves out the root itself.
  RetranslateOne(root);
  for (QWidget* w : root->findChildren<QWidget*>()) RetranslateOne(w);
}

}  // namespace kq
