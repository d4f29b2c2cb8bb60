// The waveform chart: twelve series of the four value groups, their scrolling windows, the
// check-box group rules, automatic axes and the mouse gestures. Drives widgets the main window
// owns; drawing is throttled to the screen rate, independent of the data rate.
#ifndef KQ_VIEW_WAVEFORMCHART_H
#define KQ_VIEW_WAVEFORMCHART_H

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "protocol/livedata.h"

class QCheckBox;
class QCPGraph;
class QCustomPlot;

namespace kq {

class ChartGestures;

class WaveformChart : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSeriesCount = 12;
  static constexpr int kGroupCount = 4;
  // Samples kept per series: the latest ones of its group, each at its own sample number.
  static constexpr int kWindow = 499;
  // A counter passing this value starts again at 0.
  static constexpr int32_t kCounterLimit = 0x40000000;
  static constexpr int kReplotIntervalMs = 16;

  WaveformChart(QCustomPlot* rpy, std::array<QCheckBox*, kSeriesCount> boxes,
                QObject* parent = nullptr);
  ~WaveformChart() override;

  // One sample for each series of `group` (1..4) from `d`; any other group is ignored.
  void UpdateChart(uint8_t group, const LiveData& d);
  // Handler rule of box `index` (0..11); runs after the box has taken its new state.
  void BoxClicked(int index);

  int selectedChartGroup() const { return selectedGroup_; }
  // Sample number of the group's next point (group 1..4).
  int32_t sampleCounter(int group) const;
  void SetSampleCounter(int group, int32_t value);

  QCPGraph* series(int index) const;
  std::vector<QPointF> SeriesPoints(int index) const;
  // True while the axes show a range the user zoomed or panned to.
  bool userView() const { return userView_; }

  // Draws pending changes at once instead of at the next timer tick.
  void ReplotNow();
  // Shortest time between two redraws; the default gives the screen rate.
  void SetReplotInterval(int ms) { replotTimer_.setInterval(ms); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLook();
  void ApplyMargins();
  void ScheduleReplot();
  void Replot();
  void RescaleToData();

  QCustomPlot* rpy_;
  std::array<QCheckBox*, kSeriesCount> boxes_;
  std::array<QCPGraph*, kSeriesCount> series_{};
  std::array<int32_t, kGroupCount + 1> counters_{};  // indexed by group 1..4
  int selectedGroup_ = 0;
  bool userView_ = false;
  QTimer replotTimer_;
  ChartGestures* gestures_;
};

}  // namespace kq

#endif  // KQ_VIEW_WAVEFORMCHART_H
