#include "view/waveformchart.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef Q_OS_LINUX
#include <link.h>
#endif

#include "link/dialogs.h"
#include "link/optionkeys.h"
#include "link/portsettings.h"
#include "link/settingssaver.h"
#include "pictures.h"
#include "view/chartframe.h"
#include "view/chartlabels.h"
#include "view/chartplot.h"
#include "view/chartticker.h"

namespace kq {
namespace {

// Box i stands for series i, so one index serves both, and the twelve-digit strings below read
// left to right in that order.
constexpr int kBoxes = WaveformChart::kSeriesCount;

// The window's size and the chart's place in it, as the layout has them.
template <typename Plot>
Plot* PlacedIn(QWidget& window, Plot* plot) {
  window.resize(1200, 693);
  plot->setParent(&window);
  plot->setGeometry(16, 352, 1169, 305);
  return plot;
}

// The series boxes, where a test has no use for their place.
std::array<QCheckBox*, kBoxes> BareBoxes(QWidget& window) {
  std::array<QCheckBox*, kBoxes> boxes{};
  for (auto& b : boxes) b = new QCheckBox(&window);
  return boxes;
}

// Distinct values per sample k and per series, so a point at the wrong place shows.
LiveData Sample(int k) {
  // Sample 3 gives roll 3.25, pitch -1.5, yaw 9 and acc 3, -3, 10. Quarters and halves are exact
  // in a float at the numbers used here, so the points can be compared for equality after widening
  // to double.
  LiveData d;
  d.roll = static_cast<float>(k) + 0.25f;
  d.pitch = -0.5f * static_cast<float>(k);
  d.yaw = 3.0f * static_cast<float>(k);
  // The arithmetic is done in int and narrowed here. The largest number fed is 2499, whose triple
  // 7497 still fits 16 bits.
  auto s16 = [](int v) { return static_cast<int16_t>(v); };
  d.acc[0] = s16(k), d.acc[1] = s16(-k), d.acc[2] = s16(k + 7);
  d.gyr[0] = s16(2 * k), d.gyr[1] = s16(-2 * k), d.gyr[2] = s16(100 - k);
  d.mag[0] = s16(k + 1), d.mag[1] = s16(3 * k), d.mag[2] = s16(-3 * k);
  return d;
}

// Must stay in step with the chart's own order of series. Series 0 to 2 are the angles; from 3 on,
// the quotient picks the sensor and the remainder its axis: series 7 gives raw[1][1], which is
// gyr[1].
double Field(int series, const LiveData& d) {
  const int16_t* raw[] = {d.acc, d.gyr, d.mag};
  switch (series) {
    case 0:
      return d.roll;
    case 1:
      return d.pitch;
    case 2:
      return d.yaw;
    default:
      return raw[series / 3 - 1][series % 3];
  }
}

// The chart's widgets as the main window lays them out, each box's toggle wired to its handler.
class ChartTest : public ::testing::Test {
 protected:
  // The window is the Qt parent of the plot and the boxes and deletes them, so the plain pointers
  // kept here need no delete.
  ChartTest() {
    window_.resize(1200, 693);
    plot_ = new QCustomPlot(&window_);
    plot_->setObjectName("RPY");
    plot_->setGeometry(16, 352, 1169, 305);
    std::array<QCheckBox*, kBoxes> boxes{};
    for (int i = 0; i < kBoxes; ++i) {
      boxes[static_cast<size_t>(i)] = new QCheckBox(QString("CheckBox%1").arg(i + 1), &window_);
      boxes[static_cast<size_t>(i)]->setGeometry(16 + 64 * i, 656, 65, 17);
    }
    boxes_ = boxes;
    chart_ = std::make_unique<WaveformChart>(plot_, boxes);
    for (int i = 0; i < kBoxes; ++i) {
      // The chart is the context object, so the connection ends with it. The slot runs inside the
      // toggle, when the box already has its new state.
      QObject::connect(boxes_[static_cast<size_t>(i)], &QCheckBox::toggled, chart_.get(),
                       [this, i] { chart_->BoxClicked(i); });
    }
    window_.show();
  }

  // click() emits toggled before it returns, so the chart has applied its box rule by the next
  // line of a test.
  void Click(int box) { boxes_[static_cast<size_t>(box)]->click(); }

  // The chart numbers samples by its own counter, so `first` has to equal the group's current
  // count for value and position to agree: after Feed(1, 0, 100) the next call starts at 100.
  void Feed(int group, int first, int count) {
    for (int k = first; k < first + count; ++k) {
      chart_->UpdateChart(static_cast<uint8_t>(group), Sample(k));
    }
  }

  // One digit per box, box 1 first, so a failed comparison shows the whole row at once.
  std::string Checked() const {
    std::string s;
    for (QCheckBox* b : boxes_) s += b->isChecked() ? '1' : '0';
    return s;
  }

  // Reads the visibility of the series, which can differ from the boxes: a click alone may leave
  // it unchanged until the next sample.
  std::string Active() const {
    std::string s;
    for (int i = 0; i < kBoxes; ++i) s += chart_->series(i)->visible() ? '1' : '0';
    return s;
  }

  // Every series holds the samples first..first+count-1 of its group at their own numbers.
  void ExpectWindow(int group, int first, int count) const {
    // Groups count from 1 and series from 0, so group 2 covers series 3 to 5.
    for (int s = (group - 1) * 3; s < group * 3; ++s) {
      SCOPED_TRACE(testing::Message() << "series " << s + 1);
      const auto points = chart_->SeriesPoints(s);
      // A failed ASSERT leaves just this helper, not the calling test, but it keeps the loop below
      // from indexing past the points.
      ASSERT_EQ(points.size(), static_cast<size_t>(count));
      for (int j = 0; j < count; ++j) {
        const int x = first + j;
        ASSERT_EQ(points[static_cast<size_t>(j)].x(), x) << "point " << j;
        ASSERT_EQ(points[static_cast<size_t>(j)].y(), Field(s, Sample(x))) << "point " << j;
      }
    }
  }

  // Members are destroyed in reverse order, so chart_ goes before window_ takes the plot and boxes
  // with it. Keep the window first and the chart last.
  QWidget window_;
  QCustomPlot* plot_;
  std::array<QCheckBox*, kBoxes> boxes_{};
  std::unique_ptr<WaveformChart> chart_;
};

// One row of the box rules: the state after `click`, then the state after one further sample. Two
// activity strings are needed because the series' visibility is brought in line with the boxes by
// the sample, not always by the click.
struct BoxCase {
  const char* name;
  std::vector<int> clicks_before;  // box indices clicked on a fresh chart
  int click;
  const char* checked;  // box 1..12
  int selected;
  const char* active_after_click;   // series 1..12
  const char* active_after_update;  // after one update of the selected group
};

// A click in another group clears all boxes, the clicked one included. With one box checked
// before, the selection moves to the new group: {0} then 3 selects 2. With two or three checked it
// stays: {0, 1} then 3 keeps 1. A click made when nothing is checked, or within the same group,
// keeps its box and shows the whole group until the next sample narrows it to the checked boxes.
const BoxCase kBoxCases[] = {
    {"none_checked_then_euler", {}, 0, "100000000000", 1, "111000000000", "100000000000"},
    {"none_checked_then_mag", {}, 10, "000000000010", 4, "000000000111", "000000000010"},
    {"same_group_check_another", {0}, 2, "101000000000", 1, "111000000000", "101000000000"},
    {"same_group_uncheck_one", {0, 1}, 0, "010000000000", 1, "111000000000", "010000000000"},
    {"one_of_other_group", {0}, 3, "000000000000", 2, "000000000000", "000000000000"},
    {"one_of_other_group_gyr_to_mag", {6}, 9, "000000000000", 4, "000000000000", "000000000000"},
    {"two_of_other_group", {0, 1}, 3, "000000000000", 1, "000000000000", "000000000000"},
    {"three_of_other_group", {3, 4, 5}, 7, "000000000000", 2, "000000000000", "000000000000"},
    {"second_click_after_clearing", {0, 3}, 3, "000100000000", 2, "000000000000", "000100000000"},
    {"uncheck_only_box", {0}, 0, "000000000000", 1, "111000000000", "000000000000"},
};

// GoogleTest finds this by argument lookup and prints the name for a failing row instead of the
// struct's raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxRuleTest : public ChartTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxRuleTest, ClickGivesBoxesGroupAndActivity) {
  const BoxCase& c = GetParam();
  // The earlier clicks go through the same rule as the one under test, so {0, 3} leaves an empty
  // row of boxes with group 2 selected, not two checked boxes.
  for (int b : c.clicks_before) Click(b);
  Click(c.click);
  EXPECT_EQ(Checked(), c.checked);
  EXPECT_EQ(chart_->selectedChartGroup(), c.selected);
  EXPECT_EQ(Active(), c.active_after_click);

  // This sample brings visibility in line with the boxes. For uncheck_only_box the group goes from
  // "111" to "000" here, not at the click.
  chart_->UpdateChart(static_cast<uint8_t>(c.selected), Sample(0));
  EXPECT_EQ(Active(), c.active_after_update);
  // Hidden or not, the group's series take the sample.
  ExpectWindow(c.selected, 0, 1);
}

std::string CaseName(const ::testing::TestParamInfo<BoxCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, BoxRuleTest, ::testing::ValuesIn(kBoxCases), CaseName);

TEST_F(ChartTest, StartsWithNothingSelectedAndEverySeriesActive) {
  EXPECT_EQ(chart_->selectedChartGroup(), 0);
  // Before any click the series are all visible although no box is checked; the first click or
  // sample is what narrows them.
  EXPECT_EQ(Active(), "111111111111");
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(chart_->sampleCounter(g), 0);
  for (int s = 0; s < kBoxes; ++s) EXPECT_TRUE(chart_->SeriesPoints(s).empty());
}

class WindowTest : public ChartTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(WindowTest, KeepsLatestSamplesAtTheirOwnNumbers) {
  const auto [group, n] = GetParam();
  Feed(group, 0, n);
  EXPECT_EQ(chart_->sampleCounter(group), n);
  // Sample numbers run from 0 to n - 1, so the kept ones start at n - kept. The window is 499
  // long, which makes 2500 samples leave 2001 to 2499.
  const int kept = std::min(n, WaveformChart::kWindow);
  ExpectWindow(group, n - kept, kept);
  for (int s = 0; s < kBoxes; ++s) {
    // The series index is turned back into a group number counted from 1: series 5 gives 5 / 3 + 1
    // = 2.
    if (s / 3 + 1 != group) {
      EXPECT_TRUE(chart_->SeriesPoints(s).empty()) << "series " << s + 1;
    }
  }
}

// 499 fills the window exactly and 500 is the first count to push a point out; the larger counts
// make it slide many times over.
INSTANTIATE_TEST_SUITE_P(GroupsAndCounts, WindowTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4),
                                            ::testing::Values(1, 499, 500, 1000, 2500)));

class WrapTest : public ChartTest, public ::testing::WithParamInterface<int> {};

TEST_P(WrapTest, PassingTheLimitClearsOnlyTheGroupAndRestartsAtZero) {
  const int group = GetParam();
  // A second group with points of its own, to show that the wrap leaves it alone.
  const int other = group == 1 ? 2 : 1;
  Feed(other, 0, 2);
  Feed(group, 0, 3);

  // Jumps to the last number before the limit, as feeding that many samples would take too long.
  // The next sample is drawn at kCounterLimit - 1 and leaves the counter at the limit; the three
  // old points lie far behind it and are dropped.
  chart_->SetSampleCounter(group, WaveformChart::kCounterLimit - 1);
  chart_->UpdateChart(static_cast<uint8_t>(group), Sample(7));
  EXPECT_EQ(chart_->sampleCounter(group), WaveformChart::kCounterLimit);
  for (int s = (group - 1) * 3; s < group * 3; ++s) {
    const auto points = chart_->SeriesPoints(s);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], QPointF(WaveformChart::kCounterLimit - 1, Field(s, Sample(7))));
  }

  // With the counter at the limit, this sample is not drawn: it empties the group and sets the
  // counter to 0. Number 0 goes to the sample after it.
  chart_->UpdateChart(static_cast<uint8_t>(group), Sample(8));
  EXPECT_EQ(chart_->sampleCounter(group), 0);
  for (int s = (group - 1) * 3; s < group * 3; ++s) {
    EXPECT_TRUE(chart_->SeriesPoints(s).empty()) << "series " << s + 1;
  }
  ExpectWindow(other, 0, 2);

  // The first sample after the wrap is drawn as it is, at x = 0.
  chart_->UpdateChart(static_cast<uint8_t>(group), Sample(0));
  EXPECT_EQ(chart_->sampleCounter(group), 1);
  ExpectWindow(group, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Groups, WrapTest, ::testing::Values(1, 2, 3, 4));

TEST_F(ChartTest, UpdateOfNoGroupChangesNothing) {
  Click(0);
  Feed(1, 0, 3);
  Feed(3, 0, 2);
  const std::string active = Active();
  // Groups run from 1 to 4. These are the value just below, the one just above and the largest a
  // uint8_t can hold.
  for (uint8_t g : {uint8_t{0}, uint8_t{5}, uint8_t{255}}) {
    chart_->UpdateChart(g, Sample(42));
  }
  EXPECT_EQ(Active(), active);
  // Index 0 is padding, so that the group number can index the array directly.
  const int32_t counts[] = {0, 3, 0, 2, 0};
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(chart_->sampleCounter(g), counts[g]);
  ExpectWindow(1, 0, 3);
  ExpectWindow(3, 0, 2);
  EXPECT_TRUE(chart_->SeriesPoints(3).empty());
}

TEST_F(ChartTest, GroupSwitchKeepsOldPointsAndContinuesCounters) {
  // The test needs to come back to this group later, so its box is checked and three samples are
  // stored before the switch.
  Click(3);
  Feed(2, 0, 3);
  Click(0);  // clears ACC, selects Euler
  Click(0);
  ASSERT_EQ(Checked(), "100000000000");
  Feed(1, 0, 2);
  // The hidden group's points are still held; switching changes what is visible, not what is
  // stored.
  ExpectWindow(2, 0, 3);
  EXPECT_EQ(Active().substr(3, 3), "000");

  // Two clicks again: the first clears the Euler box and selects group 2, the second checks the
  // box.
  Click(3);
  Click(3);
  ASSERT_EQ(chart_->selectedChartGroup(), 2);
  // Carries number 3, because group 2 counted 0 to 2 before the switch. Had the counter restarted,
  // the value would sit at x = 0 and ExpectWindow would fail.
  chart_->UpdateChart(2, Sample(3));
  ExpectWindow(2, 0, 4);
  ExpectWindow(1, 0, 2);
  EXPECT_EQ(Active(), "000100000000");
  EXPECT_EQ(chart_->sampleCounter(1), 2);
  EXPECT_EQ(chart_->sampleCounter(2), 4);
}

TEST_F(ChartTest, DrawsAtScreenRateNotPerSample) {
  Click(0);
  QTest::qWait(3 * WaveformChart::kReplotIntervalMs);  // showing the window draws once
  QSignalSpy replots(plot_, &QCustomPlot::afterReplot);
  Feed(1, 0, 1000);
  // Feeding never returns to the event loop, so no replot can have come from a timer yet. A count
  // above 0 would mean that a sample draws directly.
  EXPECT_EQ(replots.count(), 0);
  QTest::qWait(3 * WaveformChart::kReplotIntervalMs);
  // One draw for 1000 samples: the request stays pending, however many samples come in before it
  // is served.
  EXPECT_EQ(replots.count(), 1);
  // Nothing new, nothing drawn.
  QTest::qWait(3 * WaveformChart::kReplotIntervalMs);
  EXPECT_EQ(replots.count(), 1);
}

// Mouse gestures and the chart's menu over a chart showing a rising roll curve.
class GestureTest : public ChartTest {
 protected:
  // The order matters: the replot settles the automatic axes over samples 0 to 99, and the ranges
  // saved after it are the ones a reset must bring back.
  void SetUp() override {
    Click(0);
    Feed(1, 0, 100);
    chart_->ReplotNow();
    rect_ = plot_->axisRect()->rect();
    x_ = plot_->xAxis->range();
    y_ = plot_->yAxis->range();
  }

  // Goes through the midpoint so that the chart sees a move on the way, not just a jump to the
  // end. The replot then makes the new ranges readable at once.
  void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(plot_, button, {}, from);
    QTest::mouseMove(plot_, (from + to) / 2);
    QTest::mouseMove(plot_, to);
    QTest::mouseRelease(plot_, button, {}, to);
    chart_->ReplotNow();
  }

  // Turns fractions of the plot area into a pixel, cut down to whole pixels. Values outside 0 to 1
  // are allowed and land on the axes around it.
  QPoint At(double fx, double fy) const {
    return rect_.topLeft() +
           QPoint(static_cast<int>(fx * rect_.width()), static_cast<int>(fy * rect_.height()));
  }

  // Qt counts 120 units for one notch of a common wheel, so 2 notches send 240. A positive count
  // zooms in, a negative one zooms out.
  void Wheel(QPoint at, int notches, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent wheel(at, plot_->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot_, &wheel);
    chart_->ReplotNow();
  }

  // Looks an item up by its shown text, so a renamed item is reported as a failure by name and
  // yields null.
  QAction* Action(const QString& text) const {
    for (QAction* a : chart_->menu()->actions()) {
      if (a->text() == text) return a;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
  }

  // The points the chart draws, which while paused are not those it holds.
  std::vector<QPointF> Drawn(int series) const {
    // Reads QCustomPlot's own data container, whereas SeriesPoints gives what the chart holds. The
    // two differ while the chart is paused.
    std::vector<QPointF> points;
    for (const QCPGraphData& p : *chart_->series(series)->data())
      points.emplace_back(p.key, p.value);
    return points;
  }

  // Plot area and axis ranges as they were before the gesture, taken in SetUp.
  QRect rect_;
  QCPRange x_, y_;
};

TEST_F(GestureTest, AutomaticAxesCoverTheActiveSeries) {
  EXPECT_DOUBLE_EQ(x_.lower, 0);
  EXPECT_DOUBLE_EQ(x_.upper, 99);
  // The comparison is strict because the value axis leaves a margin around the curve, while the
  // sample axis ends exactly on the first and last sample.
  EXPECT_LT(y_.lower, Field(0, Sample(0)));
  EXPECT_GT(y_.upper, Field(0, Sample(99)));
}

TEST_F(GestureTest, DragDownRightZoomsUntilDragUpLeftUndoes) {
  const QPoint from = At(0.25, 0.25), to = At(0.75, 0.5);
  // Both corners are converted before the drag, since the drag changes the very ranges that
  // pixelToCoord uses. Pixel rows grow downwards, so the lower value bound comes from `to`, the
  // lower corner on the screen.
  const double x0 = plot_->xAxis->pixelToCoord(from.x()), x1 = plot_->xAxis->pixelToCoord(to.x());
  const double y0 = plot_->yAxis->pixelToCoord(to.y()), y1 = plot_->yAxis->pixelToCoord(from.y());
  Drag(Qt::LeftButton, from, to);
  EXPECT_TRUE(chart_->userView());
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().lower, x0);
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, x1);
  EXPECT_DOUBLE_EQ(plot_->yAxis->range().lower, y0);
  EXPECT_DOUBLE_EQ(plot_->yAxis->range().upper, y1);

  // New samples do not move the user's view.
  Feed(1, 100, 50);
  chart_->ReplotNow();
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().lower, x0);
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, x1);

  // The direction alone makes this an undo. The axes are automatic again and take in the 50
  // samples fed meanwhile, hence 149 and not 99.
  Drag(Qt::LeftButton, to, from);
  EXPECT_FALSE(chart_->userView());
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().lower, 0);
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, 149);
}

TEST_F(GestureTest, ShortDragChangesNothing) {
  const QPoint from = At(0.5, 0.5);
  // Two pixels either way count as a shaky click, not as a zoom or an undo.
  Drag(Qt::LeftButton, from, from + QPoint(2, 2));
  Drag(Qt::LeftButton, from, from - QPoint(2, 2));
  Drag(Qt::RightButton, from, from);
  EXPECT_FALSE(chart_->userView());
  EXPECT_EQ(plot_->xAxis->range(), x_);
  EXPECT_EQ(plot_->yAxis->range(), y_);
}

TEST_F(GestureTest, RightDragPansWithTheCursor) {
  const QPoint from = At(0.5, 0.5), to = from + QPoint(100, 50);
  // Pixels times units per pixel: if the plot area were 1000 pixels wide, 100 pixels over a range
  // of 99 would shift it by 9.9. Dragging right lowers the sample range. Dragging down raises the
  // value range, as that axis points up.
  const double dx = 100 * x_.size() / rect_.width(), dy = 50 * y_.size() / rect_.height();
  Drag(Qt::RightButton, from, to);
  EXPECT_TRUE(chart_->userView());
  EXPECT_NEAR(plot_->xAxis->range().lower, x_.lower - dx, 1e-9 * x_.size());
  EXPECT_NEAR(plot_->xAxis->range().upper, x_.upper - dx, 1e-9 * x_.size());
  EXPECT_NEAR(plot_->yAxis->range().lower, y_.lower + dy, 1e-9 * y_.size());
  EXPECT_NEAR(plot_->yAxis->range().upper, y_.upper + dy, 1e-9 * y_.size());

  // The up-left drag undoes a pan as well as a zoom.
  Drag(Qt::LeftButton, At(0.6, 0.6), At(0.3, 0.3));
  EXPECT_FALSE(chart_->userView());
  EXPECT_EQ(plot_->xAxis->range(), x_);
  EXPECT_EQ(plot_->yAxis->range(), y_);
}

// One right button gesture and its outcome. The jitter is in pixels because the limit between
// click and drag is one of pixels, not of fractions.
struct RightClickCase {
  const char* name;
  QPointF from, to;  // fractions of the plot area
  QPoint jitter;     // added to `to`
  bool menu;
  bool pans;
};

// The fraction -0.01 lies just left of the plot area, over the value axis, where the menu must
// open too.
const RightClickCase kRightClicks[] = {
    {"click_on_plot", {0.5, 0.5}, {0.5, 0.5}, {0, 0}, true, false},
    {"click_with_jitter", {0.5, 0.5}, {0.5, 0.5}, {2, -1}, true, false},
    {"click_on_the_value_axis", {-0.01, 0.5}, {-0.01, 0.5}, {0, 0}, true, false},
    {"drag", {0.5, 0.5}, {0.6, 0.7}, {0, 0}, false, true},
};

class RightClickTest : public GestureTest, public ::testing::WithParamInterface<RightClickCase> {};

TEST_P(RightClickTest, ClickOpensTheMenuDragPans) {
  const RightClickCase& c = GetParam();
  // The jitter is added after the conversion to pixels, so {2, -1} moves the end by exactly that
  // much.
  const QPoint from = At(c.from.x(), c.from.y()), to = At(c.to.x(), c.to.y()) + c.jitter;
  QTest::mousePress(plot_, Qt::RightButton, {}, from);
  QTest::mouseMove(plot_, to);
  QTest::mouseRelease(plot_, Qt::RightButton, {}, to);
  chart_->ReplotNow();
  EXPECT_EQ(chart_->menu()->isVisible(), c.menu);
  EXPECT_EQ(chart_->userView(), c.pans);
  // Compares two booleans: the range has to differ from the saved one when the case pans and be
  // equal to it when it does not.
  EXPECT_EQ(plot_->xAxis->range() != x_, c.pans);
  chart_->menu()->hide();
}

INSTANTIATE_TEST_SUITE_P(Table, RightClickTest, ::testing::ValuesIn(kRightClicks),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(GestureTest, MenuOffersPauseResetAndExports) {
  QStringList texts;
  for (QAction* a : chart_->menu()->actions()) {
    if (!a->isSeparator()) texts << a->text();
  }
  EXPECT_EQ(texts,
            QStringList({"暂停", "恢复视图", "横轴显示时间(秒)", "导出图片...", "导出数据..."}));
  EXPECT_TRUE(Action("暂停")->isCheckable());
  EXPECT_TRUE(Action("横轴显示时间(秒)")->isCheckable());
  EXPECT_EQ(Action("暂停")->shortcut(), QKeySequence(Qt::Key_Space));
}

enum class Zooms { kBoth, kSamples, kValues };

struct WheelCase {
  const char* name;
  QPointF at;   // fractions of the plot area; beyond 0..1 lies over an axis's labels
  int notches;  // towards the user zooms in
  Qt::KeyboardModifiers modifiers;
  Zooms zooms;
  bool sideways = false;  // the system turned it into a horizontal wheel (Shift)
};

const WheelCase kWheels[] = {
    {"plot_area_in", {0.3, 0.4}, 1, {}, Zooms::kBoth},
    {"plot_area_out", {0.7, 0.8}, -2, {}, Zooms::kBoth},
    {"ctrl_sample_axis_in", {0.3, 0.4}, 1, Qt::ControlModifier, Zooms::kSamples},
    {"ctrl_sample_axis_out", {0.8, 0.2}, -1, Qt::ControlModifier, Zooms::kSamples},
    {"over_the_sample_labels", {0.6, 1.04}, 2, {}, Zooms::kSamples},
    {"shift_value_axis", {0.4, 0.6}, 1, Qt::ShiftModifier, Zooms::kValues},
    {"shift_turned_sideways", {0.4, 0.6}, -1, Qt::ShiftModifier, Zooms::kValues, true},
    {"over_the_value_axis", {-0.005, 0.3}, 2, {}, Zooms::kValues},
};

class WheelTest : public GestureTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, ZoomsAboutThePointer) {
  const WheelCase& c = GetParam();
  const QPoint at = At(c.at.x(), c.at.y());
  struct Axis {
    QCPAxis* axis;
    int pixel;
    bool zoomed;
    QCPRange before;
    double under;
  };
  Axis axes[] = {{plot_->xAxis, at.x(), c.zooms != Zooms::kValues, {}, 0},
                 {plot_->yAxis, at.y(), c.zooms != Zooms::kSamples, {}, 0}};
  for (Axis& a : axes) {
    a.before = a.axis->range();
    a.under = a.axis->pixelToCoord(a.pixel);
  }

  const QPoint delta = c.sideways ? QPoint(120 * c.notches, 0) : QPoint(0, 120 * c.notches);
  QWheelEvent wheel(at, plot_->mapToGlobal(at), QPoint(), delta, Qt::NoButton, c.modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(plot_, &wheel);
  EXPECT_TRUE(chart_->userView());
  const double factor = std::pow(0.85, c.notches);
  for (const Axis& a : axes) {
    SCOPED_TRACE(a.axis == plot_->xAxis ? "sample axis" : "value axis");
    if (!a.zoomed) {
      EXPECT_EQ(a.axis->range(), a.before);
      continue;
    }
    EXPECT_NEAR(a.axis->range().size(), factor * a.before.size(), 1e-9 * a.before.size());
    // Measured before the plot lays out its new labels, which may move the plot area.
    EXPECT_NEAR(a.axis->pixelToCoord(a.pixel), a.under, 1e-9 * a.before.size());
  }

  // New samples leave the user's view alone.
  chart_->ReplotNow();
  const QCPRange x = plot_->xAxis->range(), y = plot_->yAxis->range();
  Feed(1, 100, 20);
  chart_->ReplotNow();
  EXPECT_EQ(plot_->xAxis->range(), x);
  EXPECT_EQ(plot_->yAxis->range(), y);
}

INSTANTIATE_TEST_SUITE_P(Table, WheelTest, ::testing::ValuesIn(kWheels),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(GestureTest, ResetViewReturnsToAutomaticAxes) {
  // Each change has to alter the sample axis, as the loop asserts before it resets. That is why
  // the wheel entry holds Ctrl.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"wheel", [&] { Wheel(At(0.5, 0.5), 3, Qt::ControlModifier); }},
      {"right drag", [&] { Drag(Qt::RightButton, At(0.5, 0.5), At(0.2, 0.1)); }},
      {"zoom drag", [&] { Drag(Qt::LeftButton, At(0.1, 0.1), At(0.4, 0.6)); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    ASSERT_TRUE(chart_->userView());
    ASSERT_NE(plot_->xAxis->range(), x_);
    Action("恢复视图")->trigger();
    chart_->ReplotNow();
    EXPECT_FALSE(chart_->userView());
    EXPECT_EQ(plot_->xAxis->range(), x_);
    EXPECT_EQ(plot_->yAxis->range(), y_);
  }
  // Automatic again: the axes follow new samples.
  Feed(1, 100, 50);
  chart_->ReplotNow();
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, 149);
}

TEST_F(GestureTest, PauseHoldsThePictureWhileSamplesGoOn) {
  // A key reaches the menu item's shortcut only in an active window, so activation and focus come
  // before the key press.
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  plot_->setFocus();
  QTest::keyClick(plot_, Qt::Key_Space);
  ASSERT_TRUE(chart_->paused());
  EXPECT_TRUE(Action("暂停")->isChecked());
  // A copy taken at the pause, to compare with the drawn points once the held series have moved
  // on.
  const std::vector<QPointF> held = chart_->SeriesPoints(0);
  ASSERT_EQ(held.size(), 100u);

  QSignalSpy replots(plot_, &QCustomPlot::afterReplot);
  // Brings the numbers up to 699. The held window becomes 201 to 699, 499 points, while the drawn
  // curve must still end at 99.
  Feed(1, 100, 600);
  QTest::qWait(3 * WaveformChart::kReplotIntervalMs);
  EXPECT_EQ(replots.count(), 0);
  EXPECT_EQ(Drawn(0), held);
  EXPECT_EQ(plot_->xAxis->range(), x_);
  // The decoder's samples kept arriving: the series hold the latest window.
  ExpectWindow(1, 201, WaveformChart::kWindow);

  // The item is checkable, so triggering it again takes the pause off. The chart then redraws by
  // itself, and the test waits for that instead of forcing it.
  Action("暂停")->trigger();
  EXPECT_FALSE(chart_->paused());
  ASSERT_TRUE(QTest::qWaitFor([&] { return replots.count() > 0; }));
  EXPECT_EQ(Drawn(0), chart_->SeriesPoints(0));
  EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, 699);
}

// Pixels of `area` whose colour is within `step` of `colour`.
int CountNear(const QImage& image, const QRect& area, QRgb colour, int step = 0) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x)
      n += test::ChannelStep(image.pixel(x, y), colour) <= step ? 1 : 0;
  }
  return n;
}

TEST_F(GestureTest, PngIsTheChartWithAxisTitlesAndALegend) {
  Click(2);  // Yaw beside Roll; Pitch hidden
  Feed(1, 100, 1);
  chart_->ReplotNow();
  struct Picture {
    QImage png;
    QRect chart;  // where the chart lies in it
  };
  auto exported = [&] {
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    EXPECT_EQ(chart_->ExportPng(path), QString());
    Picture p;
    EXPECT_TRUE(p.png.load(path, "PNG"));
    p.png = p.png.convertToFormat(QImage::Format_RGB32);
    // The titles and the legend frame the chart on the left and below.
    p.chart = QRect(QPoint(p.png.width() - plot_->width(), 0), plot_->size());
    return p;
  };
  const Picture samples = exported();
  ASSERT_GT(samples.chart.left(), 0);
  ASSERT_GT(samples.png.height(), plot_->height());

  // The curves and grid as on the screen; only text is smoothed differently off the screen.
  const QRect area = plot_->axisRect()->rect();
  const QImage screen = plot_->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
  EXPECT_EQ(samples.png.copy(area.translated(samples.chart.topLeft())), screen);

  const QRect left(0, 0, samples.chart.left(), samples.chart.height());
  const QRect foot(0, plot_->height(), samples.png.width(), samples.png.height() - plot_->height());
  EXPECT_GT(CountNear(samples.png, left, qRgb(0, 0, 0), 128), 20) << "no title beside the chart";
  // The legend: a swatch for each shown series, none for the hidden one.
  EXPECT_GT(CountNear(samples.png, foot, 0xFF0000), 20) << "Roll";
  EXPECT_GT(CountNear(samples.png, foot, 0xFFFF00), 20) << "Yaw";
  EXPECT_EQ(CountNear(samples.png, foot, 0x008000), 0) << "Pitch is hidden";
  EXPECT_GT(CountNear(samples.png, foot, qRgb(0, 0, 0), 128), 20) << "no title below the chart";

  // The titles name the axes: seconds give another one below, the same beside.
  chart_->SetTimeAxis(true);
  const Picture seconds = exported();
  ASSERT_EQ(seconds.png.size(), samples.png.size());
  EXPECT_EQ(seconds.png.copy(left), samples.png.copy(left));
  const int titleRows = foot.height() / 2;
  const QRect bottomTitle(area.left() + samples.chart.left(), foot.top(), area.width(), titleRows);
  EXPECT_NE(seconds.png.copy(bottomTitle), samples.png.copy(bottomTitle));
}

QByteArray Number(double v) { return QByteArray::number(v, 'g', 10); }

TEST_F(GestureTest, CsvHoldsExactlyTheVisiblePointsOfTheHeldPicture) {
  Click(2);  // Yaw beside Roll, Pitch hidden
  Feed(1, 100, 1);
  // Four notches leave about 0.85^4 = 0.52 of the range, roughly samples 19 to 71, so that points
  // are cut off at both ends. The two asserts below make sure of it.
  Wheel(At(0.4, 0.5), 4, Qt::ControlModifier);
  const QCPRange x = plot_->xAxis->range();
  ASSERT_GT(x.lower, 1);
  ASSERT_LT(x.upper, 99);
  // The pause comes before the next feed, so those 600 samples are held but not drawn and must not
  // appear in the export.
  chart_->SetPaused(true);
  Feed(1, 101, 600);  // not in the picture
  // A comma and quotes in one name force the quoted form: the field is wrapped in quotes and each
  // inner quote is doubled.
  chart_->series(0)->setName("Roll, \"deg\"");

  QByteArray expected = "Sample,\"Roll, \"\"deg\"\"\",Yaw\r\n";
  // Rows begin at the first whole number not left of the view and end at the last one not right of
  // it: a range of 19.1 to 71.3 gives 20 to 71.
  for (int k = static_cast<int>(std::ceil(x.lower)); k <= x.upper; ++k) {
    const LiveData d = Sample(k);
    expected += QByteArray::number(k) + ',' + Number(d.roll) + ',' + Number(d.yaw) + "\r\n";
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("chart.csv");
  ASSERT_EQ(chart_->ExportCsv(path), QString());
  QFile file(path);
  // Opened without text mode, so the \r\n line ends are compared byte for byte.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), expected.toStdString());
}

// Yaw turning past 180 degrees comes back at -180: the line breaks there instead of crossing
// the plot, on either axis, and the samples around the break are all kept.
TEST_F(ChartTest, AngleWrapBreaksTheLineInsteadOfCrossingThePlot) {
  double now = 0;
  chart_->SetClock([&] { return now; });
  Click(2);  // Yaw alone
  std::vector<float> yaws;
  for (int k = 0; k < 300; ++k) yaws.push_back(std::remainder(150.0f + 1.5f * float(k), 360.0f));
  for (size_t k = 0; k < yaws.size(); ++k) {
    LiveData d = Sample(int(k));
    d.yaw = yaws[k];
    now = 0.004 * double(k);
    chart_->UpdateChart(1, d);
  }
  for (const bool seconds : {false, true, false}) {
    SCOPED_TRACE(seconds ? "seconds" : "samples");
    chart_->SetTimeAxis(seconds);
    chart_->ReplotNow();
    const std::vector<QPointF> points = chart_->SeriesPoints(2);
    ASSERT_EQ(points.size(), yaws.size());
    for (size_t k = 0; k < points.size(); ++k) ASSERT_EQ(points[k].y(), yaws[k]) << k;
    const QImage image = plot_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = plot_->axisRect()->rect();
    // A column of the plot holds a few pixels of the curve; the jump would fill one top to
    // bottom.
    int tallest = 0, drawn = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
      const int n = CountNear(image, QRect(x, area.top(), 1, area.height()), 0xFFFF00);
      tallest = std::max(tallest, n);
      drawn += n;
    }
    EXPECT_GT(drawn, area.width() / 2) << "the curve is drawn";
    EXPECT_LT(tallest, area.height() / 10);
  }
  // The table holds the samples, not the breaks.
  QTemporaryDir dir;
  ASSERT_EQ(chart_->ExportCsv(dir.filePath("yaw.csv")), QString());
  QFile csv(dir.filePath("yaw.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray text = csv.readAll();
  EXPECT_EQ(text.count("\r\n"), qsizetype(yaws.size()) + 1);
  EXPECT_FALSE(text.toLower().contains("nan"));
}

TEST_F(GestureTest, PausedChartSaysSoInsideThePlot) {
  QLabel* label = chart_->pausedLabel();
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->isVisible());
  chart_->SetPaused(true);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), QString("已暂停"));
  EXPECT_TRUE(plot_->axisRect()->rect().contains(label->geometry())) << label->geometry().x();
  // Still inside after the window changes the chart's size.
  plot_->resize(800, 260);
  QApplication::processEvents();
  EXPECT_TRUE(plot_->axisRect()->rect().contains(label->geometry()));
  Action("暂停")->trigger();
  EXPECT_FALSE(label->isVisible());
}

// After a zoom the first label sits at the view's lower end, at no round number: it reads to
// the axis's precision (whole samples, or the seconds between two labels) and lies inside the
// plot, clear of its frame.
TEST_F(GestureTest, ZoomedLabelsReadToTheAxisPrecisionInsideThePlot) {
  const struct {
    const char* name;
    bool seconds;
    QRegularExpression label;
  } cases[] = {
      {"samples", false, QRegularExpression("^\\d+$")},
      {"seconds", true, QRegularExpression("^\\d+(\\.\\d{1,3})?$")},
  };
  double now = 100;
  chart_->SetClock([&] { return now; });
  chart_->SetSampleCounter(1, 5316);
  for (int k = 0; k < 400; ++k, now += 0.004) chart_->UpdateChart(1, Sample(k));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chart_->SetTimeAxis(c.seconds);
    chart_->ReplotNow();
    Drag(Qt::LeftButton, At(0.137, 0.1), At(0.611, 0.9));
    ASSERT_TRUE(chart_->userView());
    ASSERT_NE(plot_->xAxis->range().lower, std::round(plot_->xAxis->range().lower));
    const QVector<QString> labels = plot_->xAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 2);
    for (const QString& label : labels)
      EXPECT_TRUE(c.label.match(label).hasMatch()) << label.toStdString();

    // The label row: the first label is drawn, from the frame's inner edge on, not cut.
    const QImage image = plot_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = plot_->axisRect()->rect();
    const QRect row(0, area.bottom() + 2, image.width(),
                    image.height() - area.bottom() - 2 - ChartFrame::kBevelWidth);
    int leftmost = image.width(), rightmost = -1;
    for (int y = row.top(); y <= row.bottom(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) < 0x30 && qGreen(p) > 0xA0 && qBlue(p) > 0xA0) {  // the labels' aqua
          leftmost = std::min(leftmost, x);
          rightmost = std::max(rightmost, x);
        }
      }
    }
    EXPECT_GE(leftmost, ChartFrame::kBevelWidth + 1);
    // Samples label the view's lower end; seconds read at round values.
    if (!c.seconds) {
      EXPECT_LT(leftmost, area.left() + 8) << "the first label is left out";
    }
    EXPECT_LE(rightmost, image.width() - ChartFrame::kBevelWidth - 2);
    Action("恢复视图")->trigger();
  }
}

// The bottom axis counts samples unless the settings file says seconds; a change from the
// menu is saved there, and the points move to the keys of the axis chosen.
struct AxisModeCase {
  const char* name;
  const char* saved;  // nullptr: no such key
  bool seconds;
};

const AxisModeCase kAxisModes[] = {
    {"missing", nullptr, false},
    {"samples", "0", false},
    {"seconds", "1", true},
    {"unreadable", "yes", false},
};

class AxisModeTest : public ChartTest, public ::testing::WithParamInterface<AxisModeCase> {};

TEST_P(AxisModeTest, SavedChoiceGivesTheAxisAndAChangeIsSaved) {
  const AxisModeCase& c = GetParam();
  QTemporaryDir dir;
  const PortSettingsFile file(dir.filePath("Basic_Set_620.ini"));
  if (c.saved) {
    ASSERT_FALSE(file.SetOption("ChartTimeAxis", c.saved));
  }
  double now = 12.5;
  chart_->SetClock([&] { return now; });
  SettingsSaver saver;
  chart_->KeepTimeAxisIn(file, saver);
  EXPECT_EQ(chart_->timeAxis(), c.seconds);
  EXPECT_EQ(chart_->timeAxisAction()->isChecked(), c.seconds);
  saver.Wait();
  EXPECT_EQ(file.Option("ChartTimeAxis"), c.saved ? std::optional<QString>(c.saved) : std::nullopt)
      << "taking the choice writes nothing";

  Click(0);
  const int count = WaveformChart::kWindow + 101;
  for (int k = 0; k < count; ++k) {
    now = 12.5 + 0.004 * k;
    chart_->UpdateChart(1, Sample(k));
  }
  auto expectKeys = [&](bool seconds) {
    const std::vector<QPointF> points = chart_->SeriesPoints(0);
    ASSERT_EQ(points.size(), size_t(WaveformChart::kWindow));
    for (size_t j = 0; j < points.size(); ++j) {
      const int k = count - WaveformChart::kWindow + int(j);
      ASSERT_DOUBLE_EQ(points[j].x(), seconds ? 12.5 + 0.004 * k : k) << j;
      ASSERT_EQ(points[j].y(), Field(0, Sample(k))) << j;
    }
    chart_->ReplotNow();
    EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, points.back().x());
  };
  expectKeys(c.seconds);

  chart_->timeAxisAction()->trigger();
  EXPECT_EQ(chart_->timeAxis(), !c.seconds);
  expectKeys(!c.seconds);
  saver.Wait();
  EXPECT_EQ(file.Get(kChartTimeAxisOption), !c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Table, AxisModeTest, ::testing::ValuesIn(kAxisModes),
                         [](const auto& p) { return std::string(p.param.name); });

// Keeps the messages in order, each with its kind in front, so a test can tell an error from a
// notice without a real dialog waiting for a click.
class RecordingDialogs : public Dialogs {
 public:
  void Notice(const QString& text) override { shown << "Notice: " + text; }
  void Message(const QString& text) override { shown << "Message: " + text; }
  void Error(const QString& text) override { shown << "Error: " + text; }
  QStringList shown;
};

class MenuExportTest : public GestureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuExportTest, AsksForTheFileAndNamesItWhenTheWriteFails) {
  QAction* item = Action(QString::fromUtf8(GetParam()));
  ASSERT_TRUE(item);
  // Nowhere to report a failure yet: the export is not offered.
  EXPECT_FALSE(item->isEnabled());
  RecordingDialogs dialogs;
  // Giving the chart somewhere to report to is what enables the item.
  chart_->SetDialogs(dialogs);
  EXPECT_TRUE(item->isEnabled());

  QTemporaryDir dir;
  QString answer;
  QStringList asked;
  // The prompt captures `answer` by reference, so setting it between triggers decides what the
  // next export is told. The suggested path is kept for the last check.
  chart_->SetSavePathPrompt([&](const QString&, const QString& suggested, const QString&) {
    asked << suggested;
    return answer;
  });
  item->trigger();  // cancelled
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(dialogs.shown.isEmpty());

  // The folder "missing" does not exist, so opening the file for writing fails whichever format is
  // exported.
  answer = dir.filePath("missing/out");
  item->trigger();
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].startsWith("Error: "));
  EXPECT_TRUE(dialogs.shown[0].contains(QDir::toNativeSeparators(answer)));
  EXPECT_FALSE(QFile::exists(answer));

  answer = dir.filePath("out");
  item->trigger();
  // Still the one error from before: the successful export adds no message.
  EXPECT_EQ(dialogs.shown.size(), 1);
  EXPECT_GT(QFileInfo(answer).size(), 0);
  // The next export starts where the last one went.
  item->trigger();
  // The last suggestion was made after a successful write into this folder, so its directory must
  // be that one.
  EXPECT_EQ(QFileInfo(asked.last()).absolutePath(), dir.path());
}

// The names come from the index because GoogleTest accepts only letters, digits and underscores,
// which the menu texts are not made of.
INSTANTIATE_TEST_SUITE_P(Items, MenuExportTest, ::testing::Values("导出图片...", "导出数据..."),
                         [](const auto& p) { return std::string(p.index == 0 ? "png" : "csv"); });

// Opaque boxes over the plot's lower edge cut its region into many rectangles. The plot that
// paints them one at a time onto its backdrop must give the plain plot's picture, within one
// step of rounding per colour (it draws onto the backdrop instead of blending over it).
TEST(ChartPlotTest, PaintsAsThePlainPlotUnderOpaqueSiblings) {
  // With a background pixmap the plot cannot draw straight onto its backdrop: it must then
  // paint what a replot put in its buffers, not what they held before.
  for (const bool backgroundPixmap : {false, true}) {
    SCOPED_TRACE(backgroundPixmap ? "background pixmap" : "background brush");
    auto picture = [&](QCustomPlot* plot, const std::function<void()>& painted = {}) {
      QWidget window;
      PlacedIn(window, plot);
      std::array<QCheckBox*, kBoxes> boxes{};
      for (int i = 0; i < kBoxes; ++i) {
        boxes[static_cast<size_t>(i)] = new QCheckBox(QString("CheckBox%1").arg(i + 1), &window);
        boxes[static_cast<size_t>(i)]->setGeometry(16 + 64 * i, 656, 49, 17);
        boxes[static_cast<size_t>(i)]->setAutoFillBackground(true);
      }
      WaveformChart chart(plot, boxes);
      if (backgroundPixmap) {
        QPixmap tile(64, 64);
        tile.fill(Qt::darkCyan);
        plot->setBackground(tile, false);
      }
      window.grab();  // laid out and drawn once before the samples come
      boxes[0]->click();
      chart.BoxClicked(0);
      for (int k = 0; k < 300; ++k) chart.UpdateChart(1, Sample(k));
      chart.ReplotNow();
      QImage image = window.grab().toImage();
      if (painted) painted();
      return image;
    };
    const QImage plain = picture(new QCustomPlot);
    auto* plot = new ChartPlot;
    bool onBackdrop = false;
    const QImage ours = picture(plot, [&] { onBackdrop = plot->paintedOnBackdrop(); });
    EXPECT_EQ(onBackdrop, !backgroundPixmap);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), ours.size());
    EXPECT_LE(test::WorstChannelStep(plain, ours), 1);
  }
}

// The series boxes lie over the frame at the plot's foot. A stream must not repaint them with
// every frame, unless they reach past the frame into the plot; either way the screen shows the
// picture a full paint gives.
TEST(ChartPlotTest, BoxesOverTheFrameAtTheFootAreNotRepaintedPerFrame) {
  struct Case {
    int rowsIn;  // of the plot the boxes lie over
    bool repainted;
  };
  for (const Case c : {Case{1, false}, Case{ChartFrame::kBevelWidth, false}, Case{12, true}}) {
    SCOPED_TRACE(testing::Message() << c.rowsIn << " rows");
    QWidget window;
    auto* plot = PlacedIn(window, new ChartPlot);
    std::array<QCheckBox*, kBoxes> boxes{};
    test::PaintCounter boxPaints;
    for (int i = 0; i < kBoxes; ++i) {
      boxes[static_cast<size_t>(i)] = new QCheckBox(QString("CheckBox%1").arg(i + 1), &window);
      boxes[static_cast<size_t>(i)]->setGeometry(16 + 64 * i, 657 - c.rowsIn, 49, 17);
      boxPaints.Watch(*boxes[static_cast<size_t>(i)]);
    }
    WaveformChart chart(plot, boxes);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    boxes[0]->click();
    chart.BoxClicked(0);
    QApplication::processEvents();
    boxPaints.paints = 0;
    for (int k = 0; k < 300; k += 30) {
      for (int j = k; j < k + 30; ++j) chart.UpdateChart(1, Sample(j));
      chart.ReplotNow();
    }
    EXPECT_EQ(boxPaints.paints > 0, c.repainted);
    EXPECT_EQ(test::StepFromFullPaint(window), 0);
  }
}

// While the curves only scroll, a frame moves the picture and draws what the move leaves wrong.
// The screen must then show exactly what a full redraw gives at that moment, through breaks in
// a line, grid lines that stay or move with the keys, and frames where the value axis moves.
TEST(ChartPlotTest, ScrolledPictureIsTheFullRedraw) {
  struct Case {
    const char* name;
    bool seconds;
    int perFrame;  // samples between two frames
    bool wraps;    // yaw crosses +-180 now and then: breaks in its line
  };
  const Case cases[] = {
      {"samples", false, 1, false},
      {"samples_three_per_frame", false, 3, false},
      {"samples_yaw_wrapping", false, 1, true},
      {"seconds", true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* plot = PlacedIn(window, new ChartPlot);
    std::array<QCheckBox*, kBoxes> boxes{};
    for (int i = 0; i < kBoxes; ++i) {
      boxes[size_t(i)] = new QCheckBox(QString("CheckBox%1").arg(i + 1), &window);
      boxes[size_t(i)]->setGeometry(16 + 64 * i, 656, 49, 17);
    }
    WaveformChart chart(plot, boxes);
    double now = 0;
    chart.SetClock([&] { return now; });
    chart.SetTimeAxis(c.seconds);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i : {0, 1, 2}) boxes[size_t(i)]->setChecked(true);
    chart.BoxClicked(0);
    int k = 0;
    auto feed = [&](int count) {
      for (int j = 0; j < count; ++j, ++k) {
        LiveData d;
        d.roll = float(40 * std::sin(k * 0.02) + 3 * std::sin(k * 1.7));
        d.pitch = float(25 * std::cos(k * 0.013) + 2 * std::sin(k * 2.3));
        d.yaw = c.wraps ? float(std::remainder(170.0 + 1.3 * k, 360.0))
                        : float(10 * std::sin(k * 0.05));
        now = 0.004 * k;
        chart.UpdateChart(1, d);
      }
    };
    feed(WaveformChart::kWindow + 40);
    chart.ReplotNow();
    const int scrolls = plot->scrolls();
    constexpr int kFrames = 40;
    for (int f = 0; f < kFrames; ++f) {
      feed(c.perFrame);
      chart.ReplotNow();
      ASSERT_EQ(test::StepFromFullPaint(window, plot->geometry()), 0) << "frame " << f;
    }
    EXPECT_GT(plot->scrolls() - scrolls, kFrames / 2) << "the picture was drawn whole";

    // Whatever the user does between frames, the next frames show the full redraw's picture.
    const std::pair<const char*, std::function<void()>> acts[] = {
        {"pause", [&] { chart.SetPaused(true); }},
        {"resume", [&] { chart.SetPaused(false); }},
        {"wheel zoom",
         [&] {
           const QPoint at = plot->axisRect()->rect().center();
           QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                             Qt::NoScrollPhase, false);
           QApplication::sendEvent(plot, &wheel);
         }},
        {"reset view", [&] { chart.ResetView(); }},
        {"series off", [&] { boxes[1]->setChecked(false); }},
    };
    for (const auto& [what, act] : acts) {
      SCOPED_TRACE(what);
      act();
      for (int f = 0; f < 3; ++f) {
        feed(c.perFrame);
        chart.ReplotNow();
        ASSERT_EQ(test::StepFromFullPaint(window, plot->geometry()), 0) << "frame " << f;
      }
    }
  }
}

// Each frame shows the newest sample: at the right end of the lines, where a flat series
// ends, the moving one reaches its newest value. A sample pushed past the plot's right
// edge, or cut off with the end of the line, leaves that column on the value before.
TEST(ChartPlotTest, EveryFrameShowsTheNewestSampleAtTheLinesEnd) {
  for (const bool scrolls : {true, false}) {
    SCOPED_TRACE(scrolls ? "scrolled" : "drawn whole");
    QWidget window;
    QCustomPlot* plot = PlacedIn(window, scrolls ? new ChartPlot : new QCustomPlot);
    const std::array<QCheckBox*, kBoxes> boxes = BareBoxes(window);
    WaveformChart chart(plot, boxes);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i : {0, 1}) boxes[size_t(i)]->setChecked(true);
    chart.BoxClicked(0);
    int k = 0;
    auto feed = [&](float roll) {
      LiveData d;
      d.roll = roll;
      d.pitch = 170;
      chart.UpdateChart(1, d);
      ++k;
    };
    for (int j = 0; j < WaveformChart::kWindow + 20; ++j) feed(float(j % 2 ? 5 : -135));
    chart.ReplotNow();
    std::vector<int> late;
    for (int f = 0; f < 60; ++f) {
      // One or two samples a frame, as 100 a second at 60 frames a second.
      const int count = f % 3 == 2 ? 1 : 2;
      float roll = 0;
      for (int j = 0; j < count; ++j)
        feed(roll = float((k / 7) % 2 ? 5 + (k % 5) : -135 + (k % 5)));
      chart.ReplotNow();
      const QRect area = plot->axisRect()->rect().translated(plot->pos());
      const QImage shown = window.screen()
                               ->grabWindow(window.winId())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
      const int want = int(std::lround(plot->yAxis->coordToPixel(roll))) + plot->y();
      bool seen = false;
      for (int x = area.right() + 1; x >= area.left(); --x) {
        bool green = false;
        for (int y = area.top(); y <= area.bottom(); ++y) green |= shown.pixel(x, y) == 0xFF008000;
        if (!green) continue;
        for (int y = want - 1; y <= want + 1; ++y) seen |= shown.pixel(x, y) == 0xFFFF0000;
        break;
      }
      if (!seen) late.push_back(f);
    }
    EXPECT_TRUE(late.empty()) << testing::PrintToString(late);
  }
}

// A frame that scrolls hands on the new strip, the grid lines and the labels, not the plot.
TEST(ChartPlotTest, ScrollingFramePaintsAFractionOfThePlot) {
  QWidget window;
  auto* plot = PlacedIn(window, new ChartPlot);
  const std::array<QCheckBox*, kBoxes> boxes = BareBoxes(window);
  WaveformChart chart(plot, boxes);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  boxes[0]->setChecked(true);
  chart.BoxClicked(0);
  auto sample = [](int k) {
    LiveData d;
    d.roll = float(30 * std::sin(k * 0.02));
    return d;
  };
  int k = 0;
  for (; k < 600; ++k) chart.UpdateChart(1, sample(k));
  chart.ReplotNow();
  const int64_t before = plot->pixelsPainted();
  const int scrolls = plot->scrolls();
  for (int f = 0; f < 10; ++f) {
    chart.UpdateChart(1, sample(k++));
    chart.ReplotNow();
  }
  EXPECT_EQ(plot->scrolls() - scrolls, 10);
  const int64_t whole = int64_t(plot->width()) * plot->height();
  EXPECT_LT((plot->pixelsPainted() - before) / 10, whole / 8);
}

// The value axis holds its span while the curves move inside it: it takes multiples of the
// step around the data, and keeps a span that covers the data and lies at most a step beyond.
TEST(ChartTickerTest, ValueSpanHoldsWhileTheDataStaysInside) {
  struct Case {
    const char* name;
    QCPRange held, data;
    double step;
    QCPRange expected;
  };
  const Case cases[] = {
      {"first_fit", {0, 0}, {-3.5, 17.2}, 5, {-5, 20}},
      {"inside_stays", {-5, 20}, {-1, 12}, 5, {-5, 20}},
      {"one_step_slack_stays", {-10, 25}, {-4, 19}, 5, {-10, 25}},
      {"past_the_top_grows", {-5, 20}, {-1, 20.5}, 5, {-5, 25}},
      {"past_the_bottom_grows", {-5, 20}, {-5.1, 12}, 5, {-10, 15}},
      {"two_steps_free_shrinks", {-5, 20}, {-1, 9}, 5, {-5, 10}},
      {"on_the_multiples", {0, 0}, {-10, 10}, 5, {-10, 10}},
      {"flat_at_a_multiple", {0, 0}, {5, 5}, 5, {5, 10}},
      {"no_step", {0, 1}, {2, 3}, 0, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QCPRange got = HeldSpan(c.held, c.data, c.step);
    EXPECT_DOUBLE_EQ(got.lower, c.expected.lower);
    EXPECT_DOUBLE_EQ(got.upper, c.expected.upper);
  }
}

// Whole numbers take a short way to their label text; it must be the text the stock ticker gives.
TEST(ChartTickerTest, LabelsReadAsTheStockTickersDo) {
  // Opens up the protected label function. Ours goes through the virtual call, while Stock names
  // the base class and so skips the override.
  struct Probe : ChartTicker {
    Probe() : ChartTicker(10, 1, true) {}
    QString Ours(double t, const QLocale& l, QChar f, int p) { return getTickLabel(t, l, f, p); }
    QString Stock(double t, const QLocale& l, QChar f, int p) {
      return QCPAxisTicker::getTickLabel(t, l, f, p);
    }
  } ticker;
  // German writes decimals with a comma and groups digits with a dot, so a short way that ignores
  // the locale would show.
  const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German)};
  // Whole numbers of both signs, negative zero, values beyond 32 bits and fractions. At precision
  // 3 even a whole number such as 1234567 needs an exponent, so the short way cannot apply to
  // every whole number.
  const double ticks[] = {0,          -0.0,       1,    -1,    498, -40,    1234567,
                          1073741823, 9999999999, 1e10, -1e12, 0.5, -12.25, 1e-7};
  for (const QLocale& locale : locales) {
    for (const double tick : ticks) {
      for (const int precision : {3, 10}) {
        SCOPED_TRACE(QStringLiteral("%1 precision %2 %3")
                         .arg(tick)
                         .arg(precision)
                         .arg(locale.name())
                         .toStdString());
        EXPECT_EQ(ticker.Ours(tick, locale, u'g', precision),
                  ticker.Stock(tick, locale, u'g', precision));
      }
    }
  }
}

// The painter of glyph labels must size every label as the plot's own painter does (the
// margins follow from the sizes) and draw it where that one would, within a step of rounding.
struct StockLabels : GlyphLabelPainter {
  using GlyphLabelPainter::GlyphLabelPainter;
  // Asks the base class to lay the label out in full and takes the size it would reserve.
  QRect Stock(const QFont& font, const QString& text) const {
    return getTickLabelData(font, text).totalBounds;
  }
  QByteArray Hash() const { return generateLabelParameterHash(); }
  // The qualified name skips the override and computes the key anew, as a measure for the kept
  // one.
  QByteArray StockHash() const { return QCPAxisPainterPrivate::generateLabelParameterHash(); }
};

// A size in pixels does not depend on the screen's resolution, so the labels come out equally
// large everywhere.
QFont ChartFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  return font;
}

// The header's version is held when the painter compiles (chartlabels.h); the library loaded
// must be that version too, or the painter's copy of the private class is a guess.
TEST(GlyphLabelsTest, ThePlotLibraryIsTheVersionThePainterWasReadAgainst) {
  EXPECT_STREQ(QCUSTOMPLOT_VERSION_STR, KQ_GLYPH_LABELS_PLOT_VERSION_STR);
#ifdef Q_OS_LINUX
  QStringList loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* list) {
        const QString name = QString::fromLocal8Bit(info->dlpi_name);
        if (name.contains(QStringLiteral("QCustomPlot"), Qt::CaseInsensitive)) {
          static_cast<QStringList*>(list)->append(QFileInfo(name).canonicalFilePath());
        }
        return 0;
      },
      &loaded);
  // Linked in whole, the library is the header's; shared, its file carries its full version.
  for (const QString& file : loaded) {
    EXPECT_TRUE(file.endsWith(QStringLiteral(".so." KQ_GLYPH_LABELS_PLOT_VERSION_STR)))
        << "the plot library changed under the glyph label painter: " << file.toStdString();
  }
#endif
}

TEST(GlyphLabelsTest, SizeLabelsAsThePlotDoes) {
  QCustomPlot plot;
  StockLabels labels(&plot);
  // A size in points is converted by the screen's resolution and covers the other way a font can
  // be sized.
  QFont pointSized = QApplication::font();
  pointSized.setPointSizeF(9);
  for (const QFont& font : {ChartFont(), pointSized}) {
    for (const char* text : {"0", "1", "-1", "7.5", "-0.25", "10", "499", "12345", "-98765",
                             "1073741823", "3.14159", "-1000.5", "11111", "0.0001"}) {
      SCOPED_TRACE(text);
      const std::optional<QRect> ours = labels.PlainBounds(font, QString::fromLatin1(text));
      // The result is optional. Plain numbers like these must have one, and reading it below needs
      // it.
      ASSERT_TRUE(ours.has_value());
      EXPECT_EQ(*ours, labels.Stock(font, QString::fromLatin1(text)));
    }
  }
}

// The key of the plot's label cache is kept between draws; it must follow every change.
TEST(GlyphLabelsTest, LabelCacheKeyFollowsTheLabelLook) {
  QCustomPlot plot;
  StockLabels labels(&plot);
  EXPECT_EQ(labels.Hash(), labels.StockHash());
  // The changes pile up on one painter. The last two flip a flag instead of setting it, so they
  // are a change whatever the default is.
  const std::function<void()> changes[] = {
      [&] { labels.tickLabelFont = ChartFont(); },
      [&] { labels.tickLabelColor = Qt::darkCyan; },
      [&] { labels.tickLabelRotation = 45; },
      [&] { labels.tickLabelSide = QCPAxis::lsInside; },
      [&] { labels.substituteExponent = !labels.substituteExponent; },
      [&] { labels.numberMultiplyCross = !labels.numberMultiplyCross; },
  };
  for (const auto& change : changes) {
    // Asking for the key first makes sure that one has been kept, so a change that fails to drop
    // it shows up as an equal key.
    const QByteArray before = labels.Hash();
    change();
    EXPECT_NE(labels.Hash(), before);
    EXPECT_EQ(labels.Hash(), labels.StockHash());
  }
}

TEST(GlyphLabelsTest, DrawLabelsWhereThePlotDrawsThem) {
  // Draws one view with or without the glyph painters; all else is set the same, so a difference
  // in the picture comes from the labels.
  auto picture = [](bool glyphs, const QCPRange& x, const QCPRange& y, int* fromGlyphs) {
    QCustomPlot plot;
    plot.resize(640, 240);
    std::vector<GlyphLabelPainter*> painters;
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
      if (glyphs) painters.push_back(UseGlyphLabels(axis));
      axis->setTickLabelFont(ChartFont());
      axis->setTickLabelColor(Qt::darkCyan);
    }
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new ChartTicker(10, 1, true)));
    plot.xAxis->setNumberFormat(QStringLiteral("g"));
    plot.xAxis->setNumberPrecision(10);
    plot.xAxis->setRange(x);
    plot.yAxis->setRange(y);
    plot.replot(QCustomPlot::rpImmediateRefresh);
    QImage image = plot.grab().toImage();
    // The counts are read before the plot, and its axes with it, is destroyed at the end of the
    // lambda.
    for (const GlyphLabelPainter* p : painters) *fromGlyphs += p->labelsFromGlyphs();
    return image;
  };
  // Short numbers, seven-digit ones beside a fractional value range, and ranges that cross zero
  // with a minus sign and five digits.
  const std::pair<QCPRange, QCPRange> views[] = {
      {{0, 498}, {-1, 1}},
      {{1234567, 1235065}, {-180.5, 179.25}},
      {{-40.5, 3.25}, {-32768, 32767}},
  };
  for (const auto& [x, y] : views) {
    SCOPED_TRACE(QStringLiteral("x %1..%2").arg(x.lower).arg(x.upper).toStdString());
    int fromGlyphs = 0, none = 0;
    const QImage stock = picture(false, x, y, &none);
    const QImage ours = picture(true, x, y, &fromGlyphs);
    // Without this check the pictures could match simply because the labels had been drawn the
    // stock way.
    EXPECT_GT(fromGlyphs, 4);
    ASSERT_EQ(stock.size(), ours.size());
    EXPECT_LE(test::WorstChannelStep(stock, ours), 1);
  }
}

}  // namespace
}  // namespace kq

// Google Test takes its own flags out of argv before Qt reads the rest. The widgets in the tests
// need the application object, so it is created before they run.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt picks its platform when the application is constructed, so this has to come first. It
  // replaces a value set outside and lets the tests run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
