// A plain text box the stream rewrites ten times a second (the hex receive log). While nobody
// works in it (read-only, without the focus or a selection, not scrolled) it draws its lines
// from glyphs measured once per character: the picture the plain text box draws, without
// shaping every line anew each time. A text given by ShowText() is drawn at the next paint;
// the document (what toPlainText() reads, a selection or a copy takes) follows at SyncText(),
// and at once when someone works in the box. Anything else, or a line that needs shaping,
// goes to the document at once and draws as the plain text box.
#ifndef KQ_VIEW_READOUTMEMO_H
#define KQ_VIEW_READOUTMEMO_H

#include <QGlyphRun>
#include <QList>
#include <QPlainTextEdit>

#include "view/frameclock.h"
#include "view/glyphline.h"

namespace kq {

class ReadoutMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ReadoutMemo(const QString& text, QWidget* parent = nullptr);

  // Shows `text` with its last line in view.
  void ShowText(const QString& text);
  // The document becomes the text shown.
  void SyncText() { lag_.Sync(); }
  // Whether the document is behind the text shown.
  bool textBehind() const { return lag_.behind(); }
  // Whether the last paint drew from glyphs rather than as the plain text box.
  bool paintedFromGlyphs() const { return paintedFromGlyphs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Whether someone works in the box, or it shows anything but its first lines as they are.
  bool Interactive() const;
  // Lays out `lines` in runs_; false where one needs shaping or the layout would wrap it.
  bool LayOutLines(const QStringList& lines);
  // The document's font, measured; false when it cannot be.
  bool Measure();
  // Puts `text` into the document with its last line in view.
  void Replace(const QString& text);

  GlyphLine glyphs_;
  qreal lineHeight_ = 0;  // of a line of the document, as its layout spaces them
  bool measured_ = false;
  QList<QGlyphRun> runs_;  // the lines shown, laid out
  bool paintedFromGlyphs_ = false;
  LaggingText lag_;
};

}  // namespace kq

#endif  // KQ_VIEW_READOUTMEMO_H
