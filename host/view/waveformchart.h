// The waveform chart: twelve series of the four value groups, their scrolling windows, the
// check-box group rules, automatic axes, the mouse gestures and the chart's own menu (pause,
// reset view, samples or seconds along the bottom, export). Drives widgets the main window owns;
// drawing is throttled to the screen rate, independent of the data rate.
#ifndef KQ_VIEW_WAVEFORMCHART_H
#define KQ_VIEW_WAVEFORMCHART_H

#include <qcustomplot.h>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "protocol/livedata.h"
#include "view/frameclock.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;

namespace kq {

class ChartGestures;
class ChartPlot;
class ChartTicker;
class Dialogs;
class PortSettingsFile;
class SettingsSaver;

// Seconds on a steady clock: when a sample reached the chart.
using ChartClock = std::function<double()>;

// Asks for the file an export writes: caption, suggested path, name filter; empty cancels.
using SavePathPrompt =
    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;

class WaveformChart : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSeriesCount = 12;
  static constexpr int kGroupCount = 4;
  // Samples kept per series: the latest ones of its group, each at its own sample number.
  static constexpr int kWindow = 499;
  // A counter passing this value starts again at 0.
  static constexpr int32_t kCounterLimit = 0x40000000;
  // The longest time between two redraws on the chart's own clock (the screen's pace).
  static constexpr int kReplotIntervalMs = 16;

  WaveformChart(QCustomPlot* rpy, std::array<QCheckBox*, kSeriesCount> boxes,
                QObject* parent = nullptr);
  ~WaveformChart() override;

  // One sample for each series of `group` (1..4) from `d`; any other group is ignored.
  void UpdateChart(uint8_t group, const LiveData& d);
  // An angle moving further than this between two samples has wrapped at +-180: the line
  // breaks there instead of crossing the plot.
  static constexpr double kWrapJump = 180.0;
  // Handler rule of box `index` (0..11); runs after the box has taken its new state.
  void BoxClicked(int index);

  int selectedChartGroup() const { return selectedGroup_; }
  // Sample number of the group's next point (group 1..4).
  int32_t sampleCounter(int group) const;
  void SetSampleCounter(int group, int32_t value);

  QCPGraph* series(int index) const;
  // The samples the series holds, drawn or not (while paused the drawing shows older ones);
  // the breaks of its line are left out.
  std::vector<QPointF> SeriesPoints(int index) const;

  // The bottom axis counts samples (the default) or shows seconds since the chart started;
  // either way each series keeps its latest kWindow samples.
  void SetTimeAxis(bool seconds);
  bool timeAxis() const { return timeAxis_; }
  // Checkable item of the chart's menu.
  QAction* timeAxisAction() const { return timeAxisAction_; }
  // Takes the saved choice of axis from `file` and saves every change through `saver`.
  void KeepTimeAxisIn(const PortSettingsFile& file, SettingsSaver& saver);
  // Replaces the clock samples are stamped by.
  void SetClock(ChartClock clock) { clock_ = std::move(clock); }
  // True while the axes show a range the user zoomed or panned to.
  bool userView() const { return userView_; }
  // Back to the automatic axes.
  void ResetView();

  // While paused the chart keeps showing the points it had at the pause, to zoom, pan and
  // export; new samples still go into the series and show on resuming.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  // Checkable, shortcut Space while the chart has the focus; the window may add it elsewhere.
  QAction* pauseAction() const { return pause_; }
  // Shown on the chart while paused.
  QLabel* pausedLabel() const { return pausedLabel_; }
  QMenu* menu() const { return menu_; }

  // Exports of what the chart shows: empty on success, else the message naming the file.
  QString ExportPng(const QString& path);
  QString ExportCsv(const QString& path);
  // Failed exports from the menu are reported here; the menu's exports stay disabled until
  // the chart has somewhere to report.
  void SetDialogs(Dialogs& dialogs);
  // Replaces the file dialog the menu's exports ask with.
  void SetSavePathPrompt(SavePathPrompt prompt) { prompt_ = std::move(prompt); }

  // Draws pending changes at once instead of at the next frame.
  void ReplotNow();
  // The clock the chart draws by (its own, at the screen's pace, until given one).
  void UseFrameClock(FrameClock& clock) { frames_.Use(clock); }
  // Shortest time between two redraws, on the clock in use.
  void SetReplotInterval(int ms) { frames_.clock().SetIntervalMs(ms); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLook();
  void ApplyMargins();
  void BuildMenu();
  void ExportFromMenu(const QString& caption, const QString& name, const QString& filter,
                      QString (WaveformChart::*save)(const QString&));
  void SyncAxes();
  void ScheduleReplot();
  void Replot();
  // Draws the plot at the next paint, or at once: straight onto the widget where it can.
  void Draw(bool now);
  // The rows at the plot's foot that the series boxes lie over.
  int CoveredFootRows() const;
  void RescaleToData();
  void PlacePausedLabel();
  // Gives the points held and drawn the keys of the other axis.
  void Rekey(bool seconds);
  // The axes' titles of a picture of the chart.
  QString SampleAxisTitle() const;
  QString ValueAxisTitle() const;
  // Moves the samples taken since the last draw into the series.
  void TakePending() const;

  QCustomPlot* rpy_;
  ChartPlot* direct_;  // rpy_, when it is one
  std::array<QCheckBox*, kSeriesCount> boxes_;
  std::array<QCPGraph*, kSeriesCount> series_{};
  // Where samples go; the graphs draw these, or copies while paused.
  std::array<QSharedPointer<QCPGraphDataContainer>, kSeriesCount> points_{};
  std::array<int32_t, kGroupCount + 1> counters_{};  // indexed by group 1..4
  // Samples reach the series when they are drawn or read: a fast stream gives thousands a
  // second and only the newest kWindow of a group can be drawn. Indexed by group 1..4.
  struct PendingSample {
    int32_t key;
    double seconds;
    std::array<double, 3> values;
    uint8_t breaks;  // bit k: series k of the group breaks its line before this sample
  };
  // Sample number and time of a sample the series hold, oldest first: the window in seconds
  // and the way between the two axes.
  struct Stamp {
    int32_t key;
    double seconds;
  };
  mutable std::array<std::deque<Stamp>, kGroupCount + 1> stamps_{};
  std::array<std::array<double, 3>, kGroupCount + 1> last_{};  // the group's previous sample
  std::array<bool, kGroupCount + 1> hasLast_{};
  mutable std::array<std::vector<PendingSample>, kGroupCount + 1> pending_{};
  mutable std::array<bool, kGroupCount + 1> restart_{};  // a counter wrapped: start empty
  int selectedGroup_ = 0;
  bool userView_ = false;
  bool paused_ = false;
  bool timeAxis_ = false;
  ChartClock clock_;
  // At every frame: while the curves only scroll, a frame moves the picture and draws the
  // new strip.
  FrameClient frames_{[this](std::size_t) { Replot(); }, DrawPace::kPicture};
  // Something changed since the last draw besides new points after the last ones.
  mutable bool reshaped_ = true;
  ChartTicker* valueTicker_ = nullptr;  // owned by the value axis
  QCPRange heldValues_{0, 0};           // the value axis' span, before its margins
  ChartGestures* gestures_;
  QPointer<QMenu> menu_;
  QAction* pause_ = nullptr;
  QAction* timeAxisAction_ = nullptr;
  QLabel* pausedLabel_ = nullptr;
  QAction* exportPng_ = nullptr;
  QAction* exportCsv_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  SavePathPrompt prompt_;
  QString exportFolder_;  // where the last export went; the next one starts there
};

}  // namespace kq

#endif  // KQ_VIEW_WAVEFORMCHART_H
