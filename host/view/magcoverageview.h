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

  // After new readings: draws them, and refits over them unless the last fit asks to wait.
  // The timer calls it.
  void Refresh();
  // A fit waits a turn of the timer for each this many steps of the last fit's refinement,
  // and never more than kLongestFitWait turns (as long after one that found too little
  // coverage).
  static constexpr int kStepsPerTurn = 10;
  static constexpr int kLongestFitWait = 4;

  const MagSamples& samples() const { return samples_; }
  // What the last refresh found: the fit (none while the readings do not make one), the sphere
  // coverage (with no fit, about the middle of the readings) and the verdict.
  const std::optional<analysis::EllipsoidFit>& fit() const { return fit_; }
  double coverage() const { return coverage_; }
  analysis::MagVerdict verdict() const {
    return fit_ ? fit_->verdict : analysis::MagVerdict::kPoor;
  }
  QString verdictText() const { return verdictText_; }
  // Fits made since the window opened.
  uint64_t fits() const { return fits_; }

  void Paint(QPainter& painter, QSize size) const;
  QImage Render(QSize size) const;

  QSize sizeHint() const override { return {780, 360}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Register(bool open);
  void TakeReadings();
  void Refit();
  void UpdateReach();

  SinkFanOut& sinks_;
  MagSamples samples_;
  std::unique_ptr<Timer> timer_;
  bool registered_ = false;
  uint64_t fitted_ = 0;  // the readings' version the fit is of
  uint64_t shown_ = 0;   // and the one drawn
  int fitWait_ = 0;      // turns of the timer before the next fit
  uint64_t fits_ = 0;

  std::vector<Eigen::Vector3d> points_;  // the kept readings, in counts, reused
  std::optional<analysis::EllipsoidFit> fit_;
  double coverage_ = 0;
  QString verdictText_;
  Eigen::Vector3d low_ = Eigen::Vector3d::Zero(), high_ = Eigen::Vector3d::Zero();  // their box
  // Where the panels are centred and how far from it they reach, in counts.
  Eigen::Vector3d centre_ = Eigen::Vector3d::Zero();
  double reach_ = 1;
  mutable QImage layer_;  // the background and the readings, reused from paint to paint
};

}  // namespace kq

#endif  // KQ_VIEW_MAGCOVERAGEVIEW_H
