// A short line of text laid out from glyphs measured once per character: a readout shows the
// same dozen characters all day, and shaping each new text anew is most of what drawing it
// costs. Only where shaping would do nothing more than set the glyphs side by side (checked
// against the text layout, once per character and once per pair of neighbours); any other
// text is left to the text layout.
#ifndef KQ_VIEW_GLYPHLINE_H
#define KQ_VIEW_GLYPHLINE_H

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QString>

namespace kq {

class GlyphLine {
 public:
  // Forgets all it measured.
  void SetFont(const QFont& font);
  // False when the text needs the text layout; run() is then empty.
  bool LayOut(const QString& text);

  // Glyph positions as the text layout would give them, its baseline included.
  const QGlyphRun& run() const { return run_; }
  qreal width() const { return width_; }
  qreal ascent() const { return ascent_; }
  // The height of the text's bounding box, as font metrics give it.
  int boundingHeight() const { return boundingHeight_; }

 private:
  struct Glyph {
    quint32 index = 0;
    qreal advance = 0, top = 0, bottom = 0;
    bool plain = false;  // laid out alone, the text layout gives this glyph and advance
  };
  const Glyph& Measure(QChar c);
  bool PairPlain(QChar a, QChar b);

  QFont font_;
  QRawFont raw_;
  QHash<char16_t, Glyph> glyphs_;
  QHash<quint32, bool> pairs_;
  bool haveBaseline_ = false;  // the first character measured sets it for all
  qreal ascent_ = 0;
  qreal baseline_ = 0;
  QGlyphRun run_;
  QList<quint32> indexes_;
  QList<QPointF> positions_;
  qreal width_ = 0;
  int boundingHeight_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_GLYPHLINE_H
