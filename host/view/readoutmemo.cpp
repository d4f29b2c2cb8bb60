#include "view/readoutmemo.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace kq {

ReadoutMemo::ReadoutMemo(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {
  // The stream's texts are not edits to undo; keeping them would grow without end.
  document()->setUndoRedoEnabled(false);
}

void ReadoutMemo::ShowText(const QString& text) {
  // A cursor's insert leaves the lines to be laid out when they are drawn; a new plain text
  // would lay each one out at once. Inside an edit block the cursor does not lay out the
  // line it stands on either.
  QTextCursor all(document());
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  all.insertText(text);
  all.endEditBlock();
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void ReadoutMemo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) measured_ = false;
  QPlainTextEdit::changeEvent(event);
}

bool ReadoutMemo::Measure() {
  if (measured_) return lineHeight_ > 0;
  measured_ = true;
  const QFont font = document()->defaultFont();
  glyphs_.SetFont(font);
  // One line as the document's layout sets it: its leading included.
  QTextLayout probe(QStringLiteral("0"), font);
  probe.beginLayout();
  QTextLine line = probe.createLine();
  if (line.isValid()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
  }
  probe.endLayout();
  lineHeight_ = line.isValid() ? line.height() : 0;
  return lineHeight_ > 0;
}

bool ReadoutMemo::PaintGlyphs(QPaintEvent* event) {
  if (!isReadOnly() || !isEnabled() || hasFocus() || textCursor().hasSelection() ||
      !extraSelections().isEmpty() || verticalScrollBar()->value() != 0 ||
      horizontalScrollBar()->value() != 0 || layoutDirection() != Qt::LeftToRight ||
      !placeholderText().isEmpty() || !Measure())
    return false;
  const QTextDocument* doc = document();
  const qreal margin = doc->documentMargin();
  const qreal width = viewport()->width() - 2 * margin;
  runs_.clear();
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    if (text.isEmpty()) {
      runs_.append(QGlyphRun());
      continue;
    }
    if (!glyphs_.LayOut(text)) return false;
    // A line the layout would wrap is left to it.
    if (lineWrapMode() != NoWrap && glyphs_.width() > width) return false;
    runs_.append(glyphs_.run());
  }
  QPainter painter(viewport());
  painter.setClipRect(event->rect());
  painter.setPen(palette().text().color());
  // Lines one below the other from the document's top margin, each after the side margin.
  const QPointF origin = contentOffset() + QPointF(margin, 0);
  const int bottom = event->rect().bottom();
  for (qsizetype i = 0; i < runs_.size(); ++i) {
    const QPointF at = origin + QPointF(0, qreal(i) * lineHeight_);
    if (at.y() > bottom) break;
    if (!runs_[i].isEmpty()) painter.drawGlyphRun(at, runs_[i]);
  }
  return true;
}

void ReadoutMemo::paintEvent(QPaintEvent* event) {
  paintedFromGlyphs_ = PaintGlyphs(event);
  if (!paintedFromGlyphs_) QPlainTextEdit::paintEvent(event);
}

}  // namespace kq
