#include "view/waveformchart.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "link/dialogs.h"
#include "link/optionkeys.h"
#include "link/portsettings.h"
#include "link/settingssaver.h"
#include "view/chartexport.h"
#include "view/chartframe.h"
#include "view/chartgestures.h"
#include "view/chartgraph.h"
#include "view/chartlabels.h"
#include "view/chartplot.h"
#include "view/chartticker.h"
#include "view/uitext.h"

namespace kq {
namespace {

struct SeriesLook {
  const char* title;
  QRgb colour;
};

constexpr std::array<SeriesLook, WaveformChart::kSeriesCount> kSeries = {{
    {"Roll", 0xFF0000},
    {"Pitch", 0x008000},
    {"Yaw", 0xFFFF00},
    {"Acc_x", 0x0000FF},
    {"Acc_y", 0x808000},
    {"Acc_z", 0x800080},
    {"Gyr_x", 0x800040},
    {"Gyr_y", 0x0080FF},
    {"Gyr_z", 0x00FFFF},
    {"Mag_x", 0x00CCCC},
    {"Mag_y", 0x000080},
    {"Mag_z", 0xFFFFFF},
}};

// Groups whose boxes a click in group g clears, in the order they are visited.
constexpr std::array<std::array<int, 3>, WaveformChart::kGroupCount + 1> kOtherGroups = {{
    {0, 0, 0},
    {2, 3, 4},
    {1, 3, 4},
    {1, 2, 4},
    {1, 3, 2},
}};

constexpr int kPerGroup = 3;
// 1 px, not antialiased: a 2 px or antialiased pen makes each frame three to eight times dearer
// and the chart would no longer stay within its CPU budget at the screen rate.
constexpr int kSeriesPenWidth = 1;
constexpr double kTopBottomMargin = 0.05;  // of the chart's height
constexpr int kSideMargin = 4;
// The left axis spans 2 % to 98 % of the plot height: pad the data range by 2/96 each side.
constexpr double kValuePad = 0.02 / 0.96;

bool ValidGroup(int group) { return group >= kGroupEuler && group <= kGroupMag; }

int FirstSeries(int group) { return (group - 1) * kPerGroup; }

std::array<double, kPerGroup> Values(int group, const LiveData& d) {
  auto widen = [](const int16_t(&v)[3]) {
    return std::array<double, kPerGroup>{static_cast<double>(v[0]), static_cast<double>(v[1]),
                                         static_cast<double>(v[2])};
  };
  switch (group) {
    case kGroupEuler:
      return {d.roll, d.pitch, d.yaw};
    case kGroupAcc:
      return widen(d.acc);
    case kGroupGyr:
      return widen(d.gyr);
    default:
      return widen(d.mag);
  }
}

QColor Rgb(QRgb v) { return QColor::fromRgb(v); }

// A line break sits just before its sample: a NaN value, at a key of its own so that no
// sort can put it after the sample.
QCPGraphData LineBreak(double key) {
  return QCPGraphData(std::nextafter(key, -std::numeric_limits<double>::infinity()),
                      std::numeric_limits<double>::quiet_NaN());
}

QSharedPointer<QCPAxisTicker> SampleTicker() {
  // Grid lines between the labels: one minor tick halfway, its grid line shown, the major
  // hidden; the first label at the left end, as the window scrolls.
  return QSharedPointer<QCPAxisTicker>(new ChartTicker(10, 1, true));
}

QSharedPointer<QCPAxisTicker> SecondsTicker() {
  // Seconds read best at round values.
  return QSharedPointer<QCPAxisTicker>(new ChartTicker(0, 1, false));
}

}  // namespace

WaveformChart::WaveformChart(QCustomPlot* rpy, std::array<QCheckBox*, kSeriesCount> boxes,
                             QObject* parent)
    : QObject(parent),
      rpy_(rpy),
      direct_(qobject_cast<ChartPlot*>(rpy)),
      boxes_(boxes),
      gestures_(new ChartGestures(rpy, this)) {
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  clock_ = [started] { return double(started->nsecsElapsed()) * 1e-9; };
  for (int i = 0; i < kSeriesCount; ++i) {
    // Its points lie on whole pixels that move with the keys: a scrolled picture is exact.
    QCPGraph* g = new ChartGraph(rpy_->xAxis, rpy_->yAxis);
    g->setName(QString::fromLatin1(kSeries[static_cast<size_t>(i)].title));
    g->setPen(QPen(Rgb(kSeries[static_cast<size_t>(i)].colour), kSeriesPenWidth));
    g->setLineStyle(QCPGraph::lsLine);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    g->setAntialiased(false);
    series_[static_cast<size_t>(i)] = g;
    points_[static_cast<size_t>(i)] = g->data();
  }
  ApplyLook();
  ApplyMargins();
  BuildMenu();
  pausedLabel_ = new QLabel(rpy_);
  ShowText(pausedLabel_, "kq::WaveformChart", QT_TRANSLATE_NOOP("kq::WaveformChart", "已暂停"));
  pausedLabel_->setObjectName(QStringLiteral("chartPausedLabel"));
  pausedLabel_->setStyleSheet(QStringLiteral(
      "QLabel { color: #FFFF00; background: rgba(0, 0, 0, 96); padding: 1px 4px; }"));
  pausedLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  pausedLabel_->hide();
  connect(rpy_, &QCustomPlot::afterLayout, this, [this] {
    if (paused_) PlacePausedLabel();
  });
  rpy_->installEventFilter(this);
  prompt_ = [this](const QString& caption, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(rpy_->window(), caption, suggested, filter);
  };

  connect(gestures_, &ChartGestures::viewChanged, this, [this] {
    userView_ = true;
    reshaped_ = true;
    ScheduleReplot();
  });
  connect(gestures_, &ChartGestures::zoomUndone, this, &WaveformChart::ResetView);
  connect(gestures_, &ChartGestures::menuRequested, this,
          [this](QPoint at) { menu_->popup(rpy_->mapToGlobal(at)); });
}

// The menu lives on the plot, which may outlive the chart.
WaveformChart::~WaveformChart() { delete menu_; }

void WaveformChart::BuildMenu() {
  // Right clicks belong to the gestures: pan on a drag, this menu on a click.
  rpy_->setContextMenuPolicy(Qt::PreventContextMenu);
  rpy_->setFocusPolicy(Qt::ClickFocus);
  menu_ = new QMenu(rpy_);
  menu_->setObjectName(QStringLiteral("chartMenu"));
  pause_ = menu_->addAction(QString());
  ShowText(pause_, "kq::WaveformChart", QT_TRANSLATE_NOOP("kq::WaveformChart", "暂停"));
  pause_->setCheckable(true);
  pause_->setShortcut(Qt::Key_Space);
  pause_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  rpy_->addAction(pause_);
  connect(pause_, &QAction::toggled, this, &WaveformChart::SetPaused);
  QAction* reset = menu_->addAction(QString());
  ShowText(reset, "kq::WaveformChart", QT_TRANSLATE_NOOP("kq::WaveformChart", "恢复视图"));
  connect(reset, &QAction::triggered, this, &WaveformChart::ResetView);
  timeAxisAction_ = menu_->addAction(QString());
  ShowText(timeAxisAction_, "kq::WaveformChart",
           QT_TRANSLATE_NOOP("kq::WaveformChart", "横轴显示时间(秒)"));
  timeAxisAction_->setCheckable(true);
  connect(timeAxisAction_, &QAction::toggled, this, &WaveformChart::SetTimeAxis);
  menu_->addSeparator();
  exportPng_ = menu_->addAction(QString());
  ShowText(exportPng_, "kq::WaveformChart", QT_TRANSLATE_NOOP("kq::WaveformChart", "导出图片..."));
  connect(exportPng_, &QAction::triggered, this, [this] {
    ExportFromMenu(tr("导出图片"), QStringLiteral("chart.png"), tr("PNG 图片 (*.png)"),
                   &WaveformChart::ExportPng);
  });
  exportCsv_ = menu_->addAction(QString());
  ShowText(exportCsv_, "kq::WaveformChart", QT_TRANSLATE_NOOP("kq::WaveformChart", "导出数据..."));
  connect(exportCsv_, &QAction::triggered, this, [this] {
    ExportFromMenu(tr("导出数据"), QStringLiteral("chart.csv"), tr("CSV 文件 (*.csv)"),
                   &WaveformChart::ExportCsv);
  });
  for (QAction* a : {exportPng_, exportCsv_}) a->setEnabled(false);
}

void WaveformChart::SetDialogs(Dialogs& dialogs) {
  dialogs_ = &dialogs;
  for (QAction* a : {exportPng_, exportCsv_}) a->setEnabled(true);
}

void WaveformChart::ApplyLook() {
  QLinearGradient back(0, 0, 0, 1);
  back.setCoordinateMode(QGradient::StretchToDeviceMode);
  back.setColorAt(0, Rgb(0x808080));
  back.setColorAt(1, Rgb(0x408080));
  rpy_->setBackground(QBrush(back));
  // The back wall is transparent: the plot area shows the gradient, not its silver colour.
  rpy_->axisRect()->setBackground(Qt::NoBrush);
  // Hidden, the legend would still be laid out at every replot, its twelve items measured.
  rpy_->setAutoAddPlottableToLegend(false);
  delete rpy_->legend;
  // Nothing is drawn on the overlay: one paint buffer instead of two to clear and blend.
  rpy_->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  new ChartFrame(rpy_, QStringLiteral("background"), Rgb(0xDDDDDD));

  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  const QColor aqua = Rgb(0x00FFFF);
  for (QCPAxis* axis : {rpy_->xAxis, rpy_->yAxis}) {
    // Clear of the frame.
    UseGlyphLabels(axis)->KeepLabelsInside(ChartFrame::kBevelWidth + 1);
    axis->setTickLabelFont(font);
    axis->setTickLabelColor(aqua);
    axis->setLabelFont(font);
    axis->setLabelColor(aqua);
    axis->grid()->setZeroLinePen(Qt::NoPen);
  }

  QCPAxis* x = rpy_->xAxis;
  x->setBasePen(QPen(Qt::black, 1, Qt::DashDotLine));
  x->setTickLength(0, 1);
  // Sample numbers in full, never in exponent form.
  x->setNumberFormat(QStringLiteral("g"));
  x->setNumberPrecision(10);
  x->setTicker(SampleTicker());
  x->setSubTickLength(0, 0);
  x->grid()->setPen(Qt::NoPen);
  x->grid()->setSubGridPen(QPen(Rgb(0xA0A0A0), 0, Qt::DotLine));
  x->grid()->setSubGridVisible(true);

  // The hidden axes at the top and right lay out no ticks at every frame.
  for (QCPAxis* hidden : {rpy_->xAxis2, rpy_->yAxis2}) {
    hidden->setTicks(false);
    hidden->setTickLabels(false);
  }

  QCPAxis* y = rpy_->yAxis;
  y->setBasePen(QPen(Qt::black, 1));
  y->setTickPen(QPen(Rgb(0xFF8040), 0));
  y->setTickLength(0, 4);
  valueTicker_ = new ChartTicker(0, 2, false);
  y->setTicker(QSharedPointer<QCPAxisTicker>(valueTicker_));
  y->setSubTickPen(QPen(Rgb(0xFF8000), 0));
  y->setSubTickLength(0, 5);
  y->grid()->setPen(QPen(Rgb(0xAFAFAF), 0, Qt::DotLine));
  y->grid()->setSubGridPen(QPen(Rgb(0xFF8040), 0, Qt::DotLine));
  y->grid()->setSubGridVisible(false);
}

void WaveformChart::ApplyMargins() {
  const int edge = ChartFrame::kBevelWidth + 1;
  const int tb = edge + static_cast<int>(std::lround(kTopBottomMargin * rpy_->height()));
  rpy_->plotLayout()->setAutoMargins(QCP::msNone);
  rpy_->plotLayout()->setMargins(QMargins(edge + kSideMargin, tb, edge + kSideMargin, tb));
}

bool WaveformChart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rpy_ && event->type() == QEvent::Resize) ApplyMargins();
  return QObject::eventFilter(watched, event);
}

void WaveformChart::PlacePausedLabel() {
  // Top right of the plot area, inside it.
  constexpr int kInset = 4;
  pausedLabel_->adjustSize();
  const QRect area = rpy_->axisRect()->rect();
  pausedLabel_->move(area.right() - pausedLabel_->width() - kInset, area.top() + kInset);
}

void WaveformChart::UpdateChart(uint8_t group, const LiveData& d) {
  if (!ValidGroup(group)) return;
  const int first = FirstSeries(group);
  for (int i = first; i < first + kPerGroup; ++i) {
    series_[static_cast<size_t>(i)]->setVisible(boxes_[static_cast<size_t>(i)]->isChecked());
  }
  int32_t& counter = counters_[group];
  const int32_t c = counter;
  std::vector<PendingSample>& pending = pending_[static_cast<size_t>(group)];
  if (int64_t{c} + 1 > kCounterLimit) {
    // The point at the limit is added and cleared at once: the series start again empty.
    counter = 0;
    pending.clear();
    restart_[static_cast<size_t>(group)] = true;
    hasLast_[group] = false;
  } else {
    counter = c + 1;
    // Only the newest kWindow can still be drawn; older ones are dropped in bulk.
    if (pending.size() >= 2 * size_t(kWindow))
      pending.erase(pending.begin(), pending.end() - kWindow);
    const std::array<double, kPerGroup> values = Values(group, d);
    uint8_t breaks = 0;
    if (group == kGroupEuler && hasLast_[group]) {
      for (int k = 0; k < kPerGroup; ++k) {
        if (std::fabs(values[size_t(k)] - last_[group][size_t(k)]) > kWrapJump)
          breaks |= uint8_t(1u << k);
      }
    }
    last_[group] = values;
    hasLast_[group] = true;
    pending.push_back({c, clock_(), values, breaks});
  }
  if (!paused_) ScheduleReplot();
}

void WaveformChart::BoxClicked(int index) {
  if (index < 0 || index >= kSeriesCount) return;
  const int group = index / kPerGroup + 1;
  selectedGroup_ = group;
  reshaped_ = true;
  // Unchecking a checked box runs that box's handler right here, nested in this one.
  for (int other : kOtherGroups[static_cast<size_t>(group)]) {
    const int first = FirstSeries(other);
    for (int i = first; i < first + kPerGroup; ++i) {
      boxes_[static_cast<size_t>(i)]->setChecked(false);
      series_[static_cast<size_t>(i)]->setVisible(false);
    }
  }
  ScheduleReplot();
}

int32_t WaveformChart::sampleCounter(int group) const {
  return ValidGroup(group) ? counters_[static_cast<size_t>(group)] : 0;
}

void WaveformChart::SetSampleCounter(int group, int32_t value) {
  if (ValidGroup(group)) counters_[static_cast<size_t>(group)] = value;
  reshaped_ = true;
}

void WaveformChart::TakePending() const {
  for (int group = 1; group <= kGroupCount; ++group) {
    std::vector<PendingSample>& pending = pending_[static_cast<size_t>(group)];
    bool& restart = restart_[static_cast<size_t>(group)];
    if (pending.empty() && !restart) continue;
    std::deque<Stamp>& stamps = stamps_[static_cast<size_t>(group)];
    if (restart) stamps.clear();
    const int first = FirstSeries(group);
    const size_t from = pending.size() > size_t(kWindow) ? pending.size() - kWindow : 0;
    // A counter set back by hand (SetSampleCounter) makes the keys go down once.
    const bool sorted =
        timeAxis_ || std::is_sorted(pending.begin() + std::ptrdiff_t(from), pending.end(),
                                    [](const auto& a, const auto& b) { return a.key < b.key; });
    const double newest = points_[size_t(first)]->isEmpty()
                              ? -std::numeric_limits<double>::infinity()
                              : (points_[size_t(first)]->constEnd() - 1)->key;
    const double oldest =
        pending.empty() ? newest : (timeAxis_ ? pending[from].seconds : double(pending[from].key));
    // Points only after the last: the picture can scroll.
    if (restart || !sorted || !(oldest > newest)) reshaped_ = true;
    for (size_t i = from; i < pending.size(); ++i)
      stamps.push_back({pending[i].key, pending[i].seconds});
    while (stamps.size() > size_t(kWindow)) stamps.pop_front();
    for (int k = 0; k < kPerGroup; ++k) {
      QCPGraphDataContainer& points = *points_[static_cast<size_t>(first + k)];
      if (restart) points.clear();
      QVector<QCPGraphData> added;
      added.reserve(qsizetype(pending.size() - from));
      for (size_t i = from; i < pending.size(); ++i) {
        const PendingSample& p = pending[i];
        const double key = timeAxis_ ? p.seconds : double(p.key);
        if (p.breaks & (1u << k)) added.append(LineBreak(key));
        added.append(QCPGraphData(key, p.values[static_cast<size_t>(k)]));
      }
      points.add(added, sorted);
      // Keeps the latest kWindow samples: only the container's start moves, no value is copied.
      if (pending.empty()) continue;
      if (timeAxis_) {
        points.removeBefore(stamps.front().seconds);
      } else {
        points.removeBefore(double(int64_t{pending.back().key} + 1 - kWindow));
      }
    }
    pending.clear();
    restart = false;
  }
}

void WaveformChart::SetTimeAxis(bool seconds) {
  if (seconds == timeAxis_) return;
  TakePending();
  reshaped_ = true;
  Rekey(seconds);
  timeAxis_ = seconds;
  timeAxisAction_->setChecked(seconds);
  rpy_->xAxis->setTicker(seconds ? SecondsTicker() : SampleTicker());
  // A view zoomed in sample numbers means nothing in seconds.
  userView_ = false;
  if (paused_) {
    SyncAxes();
    Draw(false);
  } else {
    ScheduleReplot();
  }
}

void WaveformChart::Rekey(bool seconds) {
  for (int group = 1; group <= kGroupCount; ++group) {
    QHash<double, double> to;
    for (const Stamp& s : stamps_[static_cast<size_t>(group)]) {
      if (seconds) {
        to.insert(double(s.key), s.seconds);
      } else {
        to.insert(s.seconds, double(s.key));
      }
    }
    auto rekey = [&](QCPGraphDataContainer& points) {
      QVector<QCPGraphData> moved;
      moved.reserve(points.size());
      bool broken = false;
      for (const QCPGraphData& p : points) {
        if (std::isnan(p.value)) {
          broken = true;
          continue;
        }
        const auto at = to.constFind(p.key);
        if (at == to.constEnd()) continue;  // older than the window
        if (std::exchange(broken, false)) moved.append(LineBreak(*at));
        moved.append(QCPGraphData(*at, p.value));
      }
      points.set(moved, false);
    };
    for (int i = FirstSeries(group); i < FirstSeries(group) + kPerGroup; ++i) {
      rekey(*points_[static_cast<size_t>(i)]);
      // While paused the picture held is a copy of its own.
      const QSharedPointer<QCPGraphDataContainer> drawn = series_[static_cast<size_t>(i)]->data();
      if (drawn != points_[static_cast<size_t>(i)]) rekey(*drawn);
    }
  }
}

void WaveformChart::KeepTimeAxisIn(const PortSettingsFile& file, SettingsSaver& saver) {
  SetTimeAxis(file.Get(kChartTimeAxisOption));
  connect(timeAxisAction_, &QAction::toggled, this, [file, &saver](bool seconds) {
    saver.Save([file, seconds] { return file.Set(kChartTimeAxisOption, seconds); });
  });
}

QCPGraph* WaveformChart::series(int index) const {
  TakePending();
  return index >= 0 && index < kSeriesCount ? series_[static_cast<size_t>(index)] : nullptr;
}

std::vector<QPointF> WaveformChart::SeriesPoints(int index) const {
  std::vector<QPointF> points;
  if (series(index)) {
    const QCPGraphDataContainer& data = *points_[static_cast<size_t>(index)];
    points.reserve(static_cast<size_t>(data.size()));
    for (auto p = data.constBegin(); p != data.constEnd(); ++p) {
      if (!std::isnan(p->value)) points.emplace_back(p->key, p->value);
    }
  }
  return points;
}

void WaveformChart::ResetView() {
  userView_ = false;
  reshaped_ = true;
  ScheduleReplot();
}

void WaveformChart::SetPaused(bool paused) {
  if (paused == paused_) return;
  TakePending();  // the picture held has every sample up to now
  reshaped_ = true;
  paused_ = paused;
  pause_->setChecked(paused);
  PlacePausedLabel();
  pausedLabel_->setVisible(paused);
  for (int i = 0; i < kSeriesCount; ++i) {
    const auto& points = points_[static_cast<size_t>(i)];
    series_[static_cast<size_t>(i)]->setData(
        paused ? QSharedPointer<QCPGraphDataContainer>::create(*points) : points);
  }
  if (paused) {
    // The picture held is the points at this moment, drawn now, not an older frame.
    Replot();
  } else {
    ScheduleReplot();
  }
}

void WaveformChart::SyncAxes() {
  TakePending();
  if (!userView_) RescaleToData();
}

QString WaveformChart::ExportPng(const QString& path) {
  SyncAxes();
  return SaveChartPng(*rpy_, path, {SampleAxisTitle(), ValueAxisTitle()});
}

QString WaveformChart::SampleAxisTitle() const {
  return timeAxis_ ? tr("时间 (秒)") : tr("采样点");
}

QString WaveformChart::ValueAxisTitle() const {
  return selectedGroup_ == kGroupEuler ? tr("角度 (度)") : tr("原始值");
}

QString WaveformChart::ExportCsv(const QString& path) {
  SyncAxes();
  return SaveChartCsv(*rpy_, path, timeAxis_ ? "Seconds" : "Sample");
}

void WaveformChart::ExportFromMenu(const QString& caption, const QString& name,
                                   const QString& filter,
                                   QString (WaveformChart::*save)(const QString&)) {
  if (!dialogs_) return;
  const QDir folder(exportFolder_.isEmpty() ? QDir::currentPath() : exportFolder_);
  const QString path = prompt_(caption, folder.filePath(name), filter);
  if (path.isEmpty()) return;
  exportFolder_ = QFileInfo(path).absolutePath();
  if (const QString why = (this->*save)(path); !why.isEmpty()) dialogs_->Error(why);
}

void WaveformChart::ScheduleReplot() { frames_.Request(); }

void WaveformChart::ReplotNow() {
  frames_.Drop();
  SyncAxes();
  Draw(true);
}

void WaveformChart::Replot() {
  frames_.Drop();
  SyncAxes();
  Draw(false);
}

void WaveformChart::Draw(bool now) {
  if (direct_) {
    direct_->SetStillFoot(CoveredFootRows());
    direct_->SetStillEdge(ChartFrame::kBevelWidth + 1);
    // The user's view holds its keys: new points land inside the picture, not at its end.
    direct_->Redraw(now, !std::exchange(reshaped_, false) && !userView_ && !paused_);
  } else {
    rpy_->replot(now ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedRefresh);
  }
}

int WaveformChart::CoveredFootRows() const {
  // The boxes lie over the frame's outer rows, which hold nothing that moves; any more and a
  // box would hide part of the plot proper, which must then repaint under it.
  const QRect chart = rpy_->geometry();
  int rows = 0;
  for (const QCheckBox* box : boxes_) {
    if (!box->isVisible() || box->parentWidget() != rpy_->parentWidget()) continue;
    const QRect over = box->geometry() & chart;
    if (!over.isEmpty()) rows = std::max(rows, chart.bottom() - over.top() + 1);
  }
  return rows <= ChartFrame::kBevelWidth ? rows : 0;
}

void WaveformChart::RescaleToData() {
  std::optional<QCPRange> values;
  for (const QCPGraph* g : series_) {
    if (!g->visible() || g->data()->isEmpty()) continue;
    bool found = false;
    const QCPRange r = g->getValueRange(found);
    if (!found) continue;
    if (values) {
      values->expand(r);
    } else {
      values = r;
    }
  }
  if (!values) return;
  rpy_->xAxis->rescale(true);
  // A flat line is shown in a span of its own size.
  if (!(values->size() > 0)) *values = QCPRange(values->lower - 1, values->upper + 1);
  const auto padded = [](const QCPRange& r) {
    const double pad = r.size() * kValuePad;
    return QCPRange(r.lower - pad, r.upper + pad);
  };
  heldValues_ = HeldSpan(heldValues_, *values, valueTicker_->StepFor(padded(*values)));
  rpy_->yAxis->setRange(padded(heldValues_));
}

}  // namespace kq
