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
#include <memory>

namespace kq {

class GlyphLine {
 public:
  // Measures in this font from now on.
  void SetFont(const QFont& font);
  // False when the text needs the text layout; run() is then empty.
  bool LayOut(const QString& text);

  // Glyph positions as the text layout would give them, its baseline included.
  const QGlyphRun& run() const { return run_; }
  qreal width() const { return width_; }
  qreal ascent() const { return font_ ? font_->ascent : 0; }
  // The height of the text's bounding box, as font metrics give it.
  int boundingHeight() const { return boundingHeight_; }

 private:
  struct Glyph {
    quint32 index = 0;
    qreal advance = 0, top = 0, bottom = 0;
    bool plain = false;  // laid out alone, the text layout gives this glyph and advance
  };
  struct Measured {
    QFont font;
    QRawFont raw;
    bool haveBaseline = false;  // the first character measured sets it for all
    qreal ascent = 0;
    qreal baseline = 0;
    QHash<char16_t, Glyph> glyphs;
    QHash<quint32, bool> pairs;
  };
  Glyph Measure(QChar c);
  bool PairPlain(QChar a, QChar b);

  std::shared_ptr<Measured> font_;
  QGlyphRun run_;
  QList<quint32> indexes_;
  QList<QPointF> positions_;
  qreal width_ = 0;
  int boundingHeight_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_GLYPHLINE_H
