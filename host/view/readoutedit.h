// A line edit the stream rewrites many times a second. While it does not have the focus it
// draws from a cached frame and glyphs measured once per character, over its parent's background:
// the picture the plain line edit draws, at a fraction of the cost, and without the parent
// painting under it each time. With the focus, a selection, a text wider than the box or one
// that needs shaping, it is the plain line edit. A text given by Show() is drawn at the next
// paint; the line edit's own text (what text() reads, a copy takes, a screen reader hears)
// follows at SyncText(), and at once when someone works in the box: shaping it anew for each
// value is what setting it costs.
#ifndef KQ_VIEW_READOUTEDIT_H
#define KQ_VIEW_READOUTEDIT_H

#include <QLineEdit>
#include <QPixmap>

#include "view/frameclock.h"
#include "view/glyphline.h"

namespace kq {

class ReadoutEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReadoutEdit(const QString& text, QWidget* parent = nullptr);

  // Shows `text` at the next paint; the line edit's own text follows at SyncText().
  void Show(const QString& text);
  // The line edit's own text becomes the one shown.
  void SyncText() { lag_.Sync(); }
  // Whether the line edit's own text is behind the one shown.
  bool textBehind() const { return lag_.behind(); }
  // The text a paint draws.
  QString Shown() const { return lag_.behind() ? lag_.shown() : text(); }
  // Whether the last paint drew from the cache rather than as the plain line edit.
  bool paintedFromCache() const { return paintedFromCache_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // With the focus, a selection or anything but a plain left-aligned text box.
  bool Interactive() const;
  // Whether the cache draws `text` (else the plain line edit must).
  bool Draws(const QString& text);
  // Where the text line goes in the frame.
  QRect Line() const;
  void PaintPlain(QPaintEvent* event);
  // The frame over the parent's background, and where the text line goes in it.
  void BuildFrame();
  // The part of the text area where the picture of glyphs_ differs from the one painted.
  QRect ChangedArea() const;

  QPixmap under_;     // the parent's picture under the box
  QPixmap frame_;     // with the panel drawn over it
  QRect clip_;        // the contents rect the text is clipped to
  QString laidOut_;   // the text glyphs_ holds
  GlyphLine glyphs_;  // the text, when shaping it would only set its glyphs side by side
  QGlyphRun painted_;  // the glyphs the last paint drew from the cache; empty after a plain one
  int inkBefore_ = 0;  // how far left of its place a glyph's ink may reach, with antialiasing
  bool paintedFromCache_ = false;
  bool laidOutPlain_ = false;  // else the text needs shaping: the plain line edit draws it
  LaggingText lag_;
};

}  // namespace kq

#endif  // KQ_VIEW_READOUTEDIT_H
