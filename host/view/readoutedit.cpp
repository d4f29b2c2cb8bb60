#include "view/readoutedit.h"

#include <QEvent>
#include <QPaintEvent>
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

ReadoutEdit::ReadoutEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), lag_(*this, *this, [this](const QString& t) { setText(t); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  glyphs_.SetFont(font());
  connect(this, &QLineEdit::textChanged, &lag_, &LaggingText::OwnChanged);
}

bool ReadoutEdit::Interactive() const {
  // Only a box that shows its text as is, left-aligned, without anything being edited.
  return !parentWidget() || hasFocus() || hasSelectedText() || echoMode() != Normal ||
         !textMargins().isNull() || layoutDirection() != Qt::LeftToRight ||
         (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft;
}

bool ReadoutEdit::Draws(const QString& text) {
  if (Interactive() || text.isEmpty() || frame_.isNull()) return false;
  if (laidOut_ != text) {
    laidOut_ = text;
    laidOutPlain_ = glyphs_.LayOut(text);
  }
  // A text near the width may be scrolled by a pixel: the line edit knows how.
  constexpr int kSafety = 2;
  return laidOutPlain_ && int(std::lround(glyphs_.width())) + 1 + kSafety <= Line().width();
}

QRect ReadoutEdit::Line() const {
  // The line edit's placement: a line of the font's height centred in the contents, the
  // text after the margin.
  const int lineHeight = std::max(glyphs_.boundingHeight(), fontMetrics().height());
  const QRect r = clip_;
  return {r.x() + kHorizontalMargin, r.y() + (r.height() - lineHeight + 1) / 2,
          r.width() - 2 * kHorizontalMargin, lineHeight};
}

void ReadoutEdit::Show(const QString& text) {
  if (text == Shown()) return;
  if (!Draws(text)) return lag_.Write(text);
  lag_.Ahead(text, text != QLineEdit::text());
  // Only the text changes, and mostly its last digits: a sibling over the frame (a check box
  // beside the box) is then not repainted with each value, nor are the digits that stay.
  update(frame_.isNull() ? rect() : ChangedArea());
}

QRect ReadoutEdit::ChangedArea() const {
  const QGlyphRun& next = glyphs_.run();
  if (painted_.isEmpty() || painted_.rawFont() != next.rawFont()) return clip_;
  const QList<quint32> a = painted_.glyphIndexes(), b = next.glyphIndexes();
  const QList<QPointF> pa = painted_.positions(), pb = next.positions();
  // The glyphs before the first that differs stay where they are.
  qsizetype same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same] && pa[same] == pb[same]) ++same;
  qreal from = 1e9;
  if (same < pa.size()) from = pa[same].x();
  if (same < pb.size()) from = std::min(from, pb[same].x());
  if (from >= 1e9) return {};
  const int left = Line().x() + int(std::floor(from)) - inkBefore_;
  return QRect(QPoint(left, clip_.top()), clip_.bottomRight()).intersected(clip_);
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
  painter.end();
  inkBefore_ = std::max(0, -fontMetrics().minLeftBearing()) + 1;
  // Where the parent paints all of it, the frame is opaque: drawn as a copy, not a blend.
  QImage image = frame_.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (!std::all_of(row, row + image.width(), [](QRgb px) { return qAlpha(px) == 255; })) return;
  }
  frame_ = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
  frame_.setDevicePixelRatio(ratio);
}

void ReadoutEdit::PaintPlain(QPaintEvent* event) {
  // Nothing is painted under an opaque widget: the parent's picture first.
  if (frame_.isNull()) BuildFrame();
  QPainter(this).drawPixmap(0, 0, under_);
  QLineEdit::paintEvent(event);
}

void ReadoutEdit::paintEvent(QPaintEvent* event) {
  paintedFromCache_ = false;
  painted_ = QGlyphRun();
  if (frame_.isNull()) BuildFrame();
  if (!Draws(Shown())) {
    SyncText();  // the plain line edit draws its own text
    PaintPlain(event);
    return;
  }
  paintedFromCache_ = true;
  const QRect line = Line();
  QPainter painter(this);
  painter.drawPixmap(0, 0, frame_);
  painter.setClipRect(clip_);
  painter.setPen(palette().text().color());
  const int ascent = int(std::lround(glyphs_.ascent()));
  painter.drawGlyphRun(QPointF(line.x(), line.y() - (ascent - fontMetrics().ascent())),
                       glyphs_.run());
  // The screen shows these glyphs now if the paint covered all that changed; else (a part
  // exposed) it may show a mix, and the next change repaints all of the text.
  const bool whole = QRegion(ChangedArea()).subtracted(event->region()).isEmpty();
  painted_ = whole ? glyphs_.run() : QGlyphRun();
}

}  // namespace kq
