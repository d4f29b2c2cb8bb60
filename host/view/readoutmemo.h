// A plain text box the stream rewrites ten times a second (the hex receive log). Its text is
// replaced without an undo step or a layout, and while nobody works in it (read-only, without
// the focus or a selection, not scrolled) it draws its lines from glyphs measured once per
// character: the picture the plain text box draws, without shaping every line anew each time.
// Anything else, or a line that needs shaping, draws as the plain text box.
#ifndef KQ_VIEW_READOUTMEMO_H
#define KQ_VIEW_READOUTMEMO_H

#include <QGlyphRun>
#include <QList>
#include <QPlainTextEdit>

#include "view/glyphline.h"

namespace kq {

class ReadoutMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ReadoutMemo(const QString& text, QWidget* parent = nullptr);

  // Replaces the text and keeps its last line in view.
  void ShowText(const QString& text);
  // Whether the last paint drew from glyphs rather than as the plain text box.
  bool paintedFromGlyphs() const { return paintedFromGlyphs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Draws the lines from glyphs; false, having drawn nothing, where it cannot.
  bool PaintGlyphs(QPaintEvent* event);
  // The document's font, measured; false when it cannot be.
  bool Measure();

  GlyphLine glyphs_;
  qreal lineHeight_ = 0;  // of a line of the document, as its layout spaces them
  bool measured_ = false;
  QList<QGlyphRun> runs_;  // reused between paints
  bool paintedFromGlyphs_ = false;
};

}  // namespace kq

#endif  // KQ_VIEW_READOUTMEMO_H
