#include "view/readoutedit.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// The line edit's own margins around its text line.
constexpr int kHorizontalMargin = 2;

}  // namespace

ReadoutEdit::ReadoutEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  glyphs_.SetFont(font());
}

bool ReadoutEdit::Plain() const {
  // Only a box that shows its text as is, left-aligned, without anything being edited.
  return !parentWidget() || hasFocus() || hasSelectedText() || echoMode() != Normal ||
         text().isEmpty() || !textMargins().isNull() || layoutDirection() != Qt::LeftToRight ||
         (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft;
}

void ReadoutEdit::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      glyphs_.SetFont(font());
      [[fallthrough]];
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
      frame_ = QPixmap();
      laidOut_.clear();
      break;
    default:
      break;
  }
  QLineEdit::changeEvent(event);
}

void ReadoutEdit::resizeEvent(QResizeEvent* event) {
  frame_ = QPixmap();
  QLineEdit::resizeEvent(event);
}

void ReadoutEdit::moveEvent(QMoveEvent* event) {
  frame_ = QPixmap();
  QLineEdit::moveEvent(event);
}

void ReadoutEdit::BuildFrame() {
  // What the parent paints under the box (a group box's frame shade, say), then the panel.
  const qreal ratio = devicePixelRatioF();
  under_ = QPixmap(size() * ratio);
  under_.setDevicePixelRatio(ratio);
  under_.fill(Qt::transparent);
  QWidget* p = parentWidget();
  p->render(&under_, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
  frame_ = under_;
  QPainter painter(&frame_);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  clip_ = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

void ReadoutEdit::LayOut() {
  laidOut_ = text();
  laidOutPlain_ = glyphs_.LayOut(laidOut_);
}

void ReadoutEdit::PaintPlain(QPaintEvent* event) {
  // Nothing is painted under an opaque widget: the parent's picture first.
  if (frame_.isNull()) BuildFrame();
  QPainter(this).drawPixmap(0, 0, under_);
  QLineEdit::paintEvent(event);
}

void ReadoutEdit::paintEvent(QPaintEvent* event) {
  paintedFromCache_ = false;
  if (Plain()) {
    PaintPlain(event);
    return;
  }
  if (frame_.isNull()) BuildFrame();
  if (laidOut_ != text()) LayOut();
  // The line edit's placement: a line of the font's height centred in the contents, the
  // text after the margin.
  const QFontMetrics fm = fontMetrics();
  const int lineHeight = std::max(glyphs_.boundingHeight(), fm.height());
  const QRect r = clip_;
  const QRect line(r.x() + kHorizontalMargin, r.y() + (r.height() - lineHeight + 1) / 2,
                   r.width() - 2 * kHorizontalMargin, lineHeight);
  // A text near the width may be scrolled by a pixel: the line edit knows how.
  constexpr int kSafety = 2;
  if (!laidOutPlain_ || int(std::lround(glyphs_.width())) + 1 + kSafety > line.width()) {
    PaintPlain(event);
    return;
  }
  paintedFromCache_ = true;
  QPainter painter(this);
  painter.drawPixmap(0, 0, frame_);
  painter.setClipRect(r);
  painter.setPen(palette().text().color());
  const int ascent = int(std::lround(glyphs_.ascent()));
  painter.drawGlyphRun(QPointF(line.x(), line.y() - (ascent - fm.ascent())), glyphs_.run());
}

}  // namespace kq
