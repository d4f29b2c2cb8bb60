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
  font_ = font;
  raw_ = QRawFont();
  glyphs_.clear();
  pairs_.clear();
  haveBaseline_ = false;
  run_ = QGlyphRun();
}

const GlyphLine::Glyph& GlyphLine::Measure(QChar c) {
  if (auto at = glyphs_.constFind(c.unicode()); at != glyphs_.constEnd()) return *at;
  Glyph g;
  const Reference ref = LaidOut(QString(c), font_);
  if (!c.isSurrogate() && ref.runs.size() == 1 && ref.runs[0].glyphIndexes().size() == 1) {
    const QGlyphRun& run = ref.runs[0];
    // The font the layout picked for it (the first one measured sets it for all).
    if (!haveBaseline_) {
      raw_ = run.rawFont();
      ascent_ = ref.ascent;
      baseline_ = run.positions().value(0).y();
      haveBaseline_ = raw_.isValid();
    }
    g.index = run.glyphIndexes()[0];
    g.plain = haveBaseline_ && run.rawFont() == raw_ && ref.ascent == ascent_ &&
              run.positions().value(0) == QPointF(0, baseline_);
    if (g.plain) {
      QPointF advance;
      raw_.advancesForGlyphIndexes(&g.index, &advance, 1);
      g.advance = advance.x();
      const QRectF box = QFontMetricsF(font_).boundingRect(c);
      g.top = box.top();
      g.bottom = box.bottom();
    }
  }
  return *glyphs_.insert(c.unicode(), g);
}

bool GlyphLine::PairPlain(QChar a, QChar b) {
  const quint32 key = (quint32(a.unicode()) << 16) | b.unicode();
  if (auto at = pairs_.constFind(key); at != pairs_.constEnd()) return *at;
  const Glyph& ga = Measure(a);
  const Glyph& gb = Measure(b);
  const Reference ref = LaidOut(QString(a) + b, font_);
  bool plain =
      ref.runs.size() == 1 && ref.runs[0].glyphIndexes() == QList<quint32>{ga.index, gb.index};
  if (plain) {
    const QList<QPointF> at = ref.runs[0].positions();
    plain =
        at.size() == 2 && at[0] == QPointF(0, baseline_) && at[1] == QPointF(ga.advance, baseline_);
  }
  return *pairs_.insert(key, plain);
}

bool GlyphLine::LayOut(const QString& text) {
  run_ = QGlyphRun();
  if (text.isEmpty()) return false;
  indexes_.clear();
  positions_.clear();
  qreal x = 0, top = 0, bottom = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const Glyph& g = Measure(c);
    if (!g.plain || (i > 0 && !PairPlain(text[i - 1], c))) return false;
    indexes_.append(g.index);
    positions_.append(QPointF(x, baseline_));
    x += g.advance;
    top = i == 0 ? g.top : std::min(top, g.top);
    bottom = i == 0 ? g.bottom : std::max(bottom, g.bottom);
  }
  run_.setRawFont(raw_);
  run_.setGlyphIndexes(indexes_);
  run_.setPositions(positions_);
  width_ = x;
  // Glyphs of one line only move sideways: the text's box spans their tops and bottoms.
  boundingHeight_ = int(std::floor(bottom - top + 0.5));
  return true;
}

}  // namespace kq
