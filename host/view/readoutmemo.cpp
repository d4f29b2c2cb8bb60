#include "view/readoutmemo.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace kq {

ReadoutMemo::ReadoutMemo(const QString& text, QWidget* parent)
    : QPlainTextEdit(text, parent),
      lag_(*this, *viewport(), [this](const QString& t) { Replace(t); }) {
  // The stream's texts are not edits to undo; keeping them would grow without end.
  document()->setUndoRedoEnabled(false);
  connect(document(), &QTextDocument::contentsChanged, &lag_, &LaggingText::OwnChanged);
}

bool ReadoutMemo::Interactive() const {
  return !isReadOnly() || !isEnabled() || hasFocus() || textCursor().hasSelection() ||
         !extraSelections().isEmpty() || verticalScrollBar()->value() != 0 ||
         horizontalScrollBar()->value() != 0 || layoutDirection() != Qt::LeftToRight ||
         !placeholderText().isEmpty();
}

void ReadoutMemo::ShowText(const QString& text) {
  if (text == (lag_.behind() ? lag_.shown() : toPlainText())) return;
  if (Interactive() || !LayOutLines(text.split(u'\n'))) return lag_.Write(text);
  lag_.Ahead(text, true);
  viewport()->update();
}

void ReadoutMemo::Replace(const QString& text) {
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

bool ReadoutMemo::LayOutLines(const QStringList& lines) {
  runs_.clear();
  if (!Measure()) return false;
  const qreal width = viewport()->width() - 2 * document()->documentMargin();
  for (const QString& text : lines) {
    if (text.isEmpty()) {
      runs_.append(QGlyphRun());
      continue;
    }
    if (!glyphs_.LayOut(text)) return false;
    if (lineWrapMode() != NoWrap && glyphs_.width() > width) return false;
    runs_.append(glyphs_.run());
  }
  return true;
}

void ReadoutMemo::paintEvent(QPaintEvent* event) {
  paintedFromGlyphs_ = false;
  if (!lag_.behind()) {
    QStringList lines;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) lines << b.text();
    if (Interactive() || !LayOutLines(lines)) {
      QPlainTextEdit::paintEvent(event);
      return;
    }
  } else if (Interactive()) {
    SyncText();  // the plain text box draws its document
    QPlainTextEdit::paintEvent(event);
    return;
  }
  paintedFromGlyphs_ = true;
  QPainter painter(viewport());
  painter.setClipRect(event->rect());
  painter.setPen(palette().text().color());
  // Lines one below the other from the document's top margin, each after the side margin.
  const QPointF origin = contentOffset() + QPointF(document()->documentMargin(), 0);
  const int bottom = event->rect().bottom();
  for (qsizetype i = 0; i < runs_.size(); ++i) {
    const QPointF at = origin + QPointF(0, qreal(i) * lineHeight_);
    if (at.y() > bottom) break;
    if (!runs_[i].isEmpty()) painter.drawGlyphRun(at, runs_[i]);
  }
}

}  // namespace kq
