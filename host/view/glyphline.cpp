/*
 * Builds a glyph run for a short text from cached measurements instead of shaping the whole text.
 * SetFont must come first, as it picks the measurements, which objects with an equal font key
 * share. LayOut then walks the text, asking Measure about each character and PairPlain about each
 * neighbouring pair, and gives up at the first that the text layout would treat specially. Both
 * answers are cached, refusals too, so only characters and pairs not met before cost a real
 * layout.
 */
#include "view/glyphline.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kq {
namespace {

struct Reference {
  QList<QGlyphRun> runs;
  qreal ascent = 0;
};

// The text as a line edit lays it out.
Reference LaidOut(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option = layout.textOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return {};
  return {layout.glyphRuns(), line.ascent()};
}

}  // namespace

void GlyphLine::SetFont(const QFont& font) {
  // Boxes of one font share what was measured.
  static QHash<QString, std::weak_ptr<Measured>> shared;
  // The map holds weak pointers, so measurements die with their last user; lock() gives null for
  // an expired entry as for a missing one, and both are measured afresh.
  const QString key = font.key();
  font_ = shared.value(key).lock();
  if (!font_) {
    font_ = std::make_shared<Measured>();
    font_->font = font;
    shared.insert(key, font_);
  }
  run_ = QGlyphRun();
}

GlyphLine::Glyph GlyphLine::Measure(QChar c) {
  Measured& m = *font_;
  if (auto at = m.glyphs.constFind(c.unicode()); at != m.glyphs.constEnd()) return *at;
  Glyph g;
  const Reference ref = LaidOut(QString(c), m.font);
  // Half of a surrogate pair means nothing alone, so text outside the 16-bit range is left to the
  // text layout.
  if (!c.isSurrogate() && ref.runs.size() == 1 && ref.runs[0].glyphIndexes().size() == 1) {
    const QGlyphRun& run = ref.runs[0];
    // The font the layout picked for it (the first one measured sets it for all).
    if (!m.haveBaseline) {
      m.raw = run.rawFont();
      m.ascent = ref.ascent;
      m.baseline = run.positions().value(0).y();
      m.haveBaseline = m.raw.isValid();
    }
    g.index = run.glyphIndexes()[0];
    // A character taken from a fallback font has another raw font and is not plain, since one run
    // can carry only one font.
    g.plain = m.haveBaseline && run.rawFont() == m.raw && ref.ascent == m.ascent &&
              run.positions().value(0) == QPointF(0, m.baseline);
    if (g.plain) {
      QPointF advance;
      m.raw.advancesForGlyphIndexes(&g.index, &advance, 1);
      g.advance = advance.x();
      const QRectF box = QFontMetricsF(m.font).boundingRect(c);
      g.top = box.top();
      g.bottom = box.bottom();
    }
  }
  m.glyphs.insert(c.unicode(), g);
  return g;
}

bool GlyphLine::PairPlain(QChar a, QChar b) {
  Measured& m = *font_;
  // Order matters: 'A' then 'B' gives 0x00410042, 'B' then 'A' another key.
  const quint32 key = (quint32(a.unicode()) << 16) | b.unicode();
  if (auto at = m.pairs.constFind(key); at != m.pairs.constEnd()) return *at;
  const Glyph ga = Measure(a);
  const Glyph gb = Measure(b);
  const Reference ref = LaidOut(QString(a) + b, m.font);
  // A ligature fails here by its glyph count, kerning below by the second glyph's position.
  bool plain =
      ref.runs.size() == 1 && ref.runs[0].glyphIndexes() == QList<quint32>{ga.index, gb.index};
  if (plain) {
    const QList<QPointF> at = ref.runs[0].positions();
    plain = at.size() == 2 && at[0] == QPointF(0, m.baseline) &&
            at[1] == QPointF(ga.advance, m.baseline);
  }
  m.pairs.insert(key, plain);
  return plain;
}

bool GlyphLine::LayOut(const QString& text) {
  run_ = QGlyphRun();
  if (text.isEmpty() || !font_) return false;
  indexes_.clear();
  positions_.clear();
  qreal x = 0, top = 0, bottom = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const Glyph g = Measure(c);
    // Refusing leaves run_ empty, but width_ and boundingHeight_ keep the values of the last text
    // that succeeded.
    if (!g.plain || (i > 0 && !PairPlain(text[i - 1], c))) return false;
    indexes_.append(g.index);
    positions_.append(QPointF(x, font_->baseline));
    // With advances 7, 7, 4 and 7, "12.5" puts its glyphs at 0, 7, 14 and 18 and is 25 wide.
    x += g.advance;
    top = i == 0 ? g.top : std::min(top, g.top);
    bottom = i == 0 ? g.bottom : std::max(bottom, g.bottom);
  }
  run_.setRawFont(font_->raw);
  run_.setGlyphIndexes(indexes_);
  run_.setPositions(positions_);
  width_ = x;
  // Glyphs of one line only move sideways: the text's box spans their tops and bottoms.
  boundingHeight_ = int(std::floor(bottom - top + 0.5));
  return true;
}

}  // namespace kq
