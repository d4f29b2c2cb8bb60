// Tick labels drawn from glyphs measured once per character. The chart's labels start at the
// range's lower end, so while the data scrolls every label is a new text at every frame: the
// plot's own label cache then always misses, and each label was shaped twice (once to size the
// margins, once to draw) and painted through a pixmap of its own. Where shaping would only set
// the glyphs side by side, these labels are sized and drawn as the plot would draw them;
// anything else (rotated or exponent labels, exports, a text that needs shaping) is left to
// the plot's own painter.
#ifndef KQ_VIEW_CHARTLABELS_H
#define KQ_VIEW_CHARTLABELS_H

#include <qcustomplot.h>

#include <optional>
#include <vector>

#include "view/glyphline.h"

// The painter derives from the plot's private axis painter, overrides its protected virtuals,
// copies its members one by one (TakeOver) and is swapped in through the axis's protected
// mAxisPainter: none of it is the library's promise, and a new member or a virtual renamed
// would go unseen. Read against the version below; before it moves, check the class's members
// against TakeOver, the virtuals' names and signatures, and run the label tests (sizes, cache
// key, pictures against the plot's own painter).
#define KQ_GLYPH_LABELS_PLOT_VERSION 0x020100
#define KQ_GLYPH_LABELS_PLOT_VERSION_STR "2.1.0"
#if !defined(QCUSTOMPLOT_VERSION) || QCUSTOMPLOT_VERSION != KQ_GLYPH_LABELS_PLOT_VERSION
#error "The glyph label painter was read against QCustomPlot 2.1.0 only: see chartlabels.h"
#endif

namespace kq {

class GlyphLabelPainter : public QCPAxisPainterPrivate {
 public:
  explicit GlyphLabelPainter(QCustomPlot* plot) : QCPAxisPainterPrivate(plot) {}

  // The box a label of `text` takes, as the plot sizes it; none when the text needs shaping.
  std::optional<QRect> PlainBounds(const QFont& font, const QString& text) const;
  // Labels drawn from glyphs so far.
  int labelsFromGlyphs() const { return fromGlyphs_; }
  // A label of a horizontal axis that would reach within `pixels` of the plot's side is moved
  // inward to lie inside, where the plot would leave it out (the label at a zoomed view's
  // lower end, at the plot's left edge).
  void KeepLabelsInside(int pixels) { inset_ = pixels; }

 protected:
  void placeTickLabel(QCPPainter* painter, double position, int distanceToAxis, const QString& text,
                      QSize* tickLabelsSize) override;
  void getMaxTickLabelSize(const QFont& font, const QString& text,
                           QSize* tickLabelsSize) const override;
  // The plot's key for its label cache, asked for at every draw and every margin: made anew
  // only when what it is made of changes.
  QByteArray generateLabelParameterHash() const override;

 private:
  // What a font's labels are measured with. The margins are sized in the axis's font and the
  // labels drawn in the painter's, which compare unequal: each keeps its own.
  struct Measured {
    QFont font;
    GlyphLine glyphs;
    int lineHeight = 0;  // of one line, as the plot sizes it
  };
  // The font the plot measures labels in: a point size is nudged, as the plot does.
  static QFont LabelFont(const QFont& font);
  // The text laid out in the font's glyphs; none when it needs shaping.
  const Measured* LayOut(const QFont& font, const QString& text) const;
  static QRect Bounds(const Measured& m);
  // Where a label `width` wide centred at `position` lies inside the plot's sides.
  double Inside(double position, int width) const;

  mutable std::vector<Measured> fonts_;
  struct HashedFrom {
    double rotation;
    QCPAxis::LabelSide side;
    bool exponent, cross;
    QColor colour;
    QFont font;
    bool operator==(const HashedFrom&) const = default;
  };
  mutable std::optional<HashedFrom> hashedFrom_;
  mutable QByteArray hash_;
  int fromGlyphs_ = 0;
  std::optional<int> inset_;
};

// Gives `axis` a painter of glyph labels that takes over everything the axis has set.
GlyphLabelPainter* UseGlyphLabels(QCPAxis* axis);

}  // namespace kq

#endif  // KQ_VIEW_CHARTLABELS_H
