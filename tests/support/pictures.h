// Comparing pictures of widgets drawn two ways.
#ifndef KQ_TEST_PICTURES_H
#define KQ_TEST_PICTURES_H

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace kq::test {

// The largest difference of one colour channel between two pixels.
inline int ChannelStep(QRgb p, QRgb q) {
  return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                   std::abs(qBlue(p) - qBlue(q))});
}

// The largest difference of one colour channel between two pictures of one size.
inline int WorstChannelStep(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x)
      worst = std::max(worst, ChannelStep(a.pixel(x, y), b.pixel(x, y)));
  }
  return worst;
}

// How far the screen's picture of `area` of a shown top-level window is from what a full paint
// of that area gives (-1 if the sizes differ): a part a repaint left out that had changed
// shows here.
inline int StepFromFullPaint(QWidget& window, QRect area = {}) {
  if (area.isNull()) area = window.rect();
  const QImage full = window.grab(area).toImage();
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(area);
  if (shown.size() != full.size()) return -1;
  return WorstChannelStep(shown.convertToFormat(full.format()), full);
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QObject* watched = nullptr) {
    if (watched) Watch(*watched);
  }
  void Watch(QObject& watched) { watched.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace kq::test

#endif  // KQ_TEST_PICTURES_H
