// A line edit the stream rewrites many times a second. While it does not have the focus it
// draws from a cached frame and a text laid out once per text, over its parent's background:
// the picture the plain line edit draws, at a fraction of the cost, and without the parent
// painting under it each time. With the focus, a selection, or a text wider than the box,
// it is the plain line edit.
#ifndef KQ_VIEW_READOUTEDIT_H
#define KQ_VIEW_READOUTEDIT_H

#include <QLineEdit>
#include <QHash>
#include <QPixmap>
#include <QTextLayout>

namespace kq {

class ReadoutEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReadoutEdit(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // With the focus, a selection or anything but a plain left-aligned text.
  bool Plain() const;
  void PaintPlain(QPaintEvent* event);
  // The frame over the parent's background, and where the text line goes in it.
  void BuildFrame();
  void LayOut();
  // The height of the text's bounding box, from each character's, measured once per font.
  int BoundingHeight(const QString& text);

  QPixmap under_;   // the parent's picture under the box
  QPixmap frame_;   // with the panel drawn over it
  QRect lineRect_;  // as the line edit places it; its height is the font's
  QRect clip_;      // the contents rect the text is clipped to
  QTextLayout layout_;
  QString laidOut_;  // the text layout_ holds
  // Top and bottom of each character's bounding box: a stream shows the same few characters.
  QHash<char16_t, std::pair<qreal, qreal>> extents_;
  int textWidth_ = 0;
  int boundingHeight_ = 0;
  int ascent_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_READOUTEDIT_H
