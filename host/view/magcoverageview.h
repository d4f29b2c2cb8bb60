// The magnetometer coverage view: a window of its own that shows the magnetometer readings as
// they come, in the three projections XY, YZ and ZX, with the outline of the fitted ellipsoid,
// the sphere coverage and the residual, and says when the module has been turned enough.
//
// It costs the stream nothing while closed: its readings take the decoder's runs only while the
// window is open. It refits and redraws on its own timer, a few times a second and only when
// new readings were kept, never per frame.
#ifndef KQ_VIEW_MAGCOVERAGEVIEW_H
#define KQ_VIEW_MAGCOVERAGEVIEW_H

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/ellipsoidfit.h"
#include "link/timer.h"
#include "view/magsamples.h"

class QPainter;

namespace kq {

class SinkFanOut;

class MagCoverageView : public QWidget {
  Q_OBJECT

 public:
  // Five refits and pictures a second.
  static constexpr int kRefreshMs = 200;

  // While shown, the view's readings are registered with `sinks`; `timer` (default: a Qt
  // timer) paces the refits.
  explicit MagCoverageView(SinkFanOut& sinks, QWidget* parent = nullptr,
                           std::unique_ptr<Timer> timer = nullptr);
  ~MagCoverageView() override;

  // Shows the window in front. Each opening starts with no readings; one already open keeps
  // what it has.
  void Open();

  // Refits over the kept readings if new ones came, and asks for one paint. The timer calls it.
  void Refresh();

  const MagSamples& samples() const { return samples_; }
  // What the last refresh found: the fit (none while the readings do not make one), the sphere
  // coverage (with no fit, about the middle of the readings) and the verdict.
  const std::optional<analysis::EllipsoidFit>& fit() const { return fit_; }
  double coverage() const { return coverage_; }
  analysis::MagVerdict verdict() const {
    return fit_ ? fit_->verdict : analysis::MagVerdict::kPoor;
  }
  QString verdictText() const { return verdictText_; }

  void Paint(QPainter& painter, QSize size) const;
  QImage Render(QSize size) const;

  QSize sizeHint() const override { return {780, 360}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Register(bool open);
  void Refit();

  SinkFanOut& sinks_;
  MagSamples samples_;
  std::unique_ptr<Timer> timer_;
  bool registered_ = false;
  uint64_t fitted_ = 0;  // the readings' version the figures are of

  std::vector<Eigen::Vector3d> points_;  // the kept readings, in counts, reused
  std::optional<analysis::EllipsoidFit> fit_;
  double coverage_ = 0;
  QString verdictText_;
  // Where the panels are centred and how far from it they reach, in counts.
  Eigen::Vector3d centre_ = Eigen::Vector3d::Zero();
  double reach_ = 1;
};

}  // namespace kq

#endif  // KQ_VIEW_MAGCOVERAGEVIEW_H
