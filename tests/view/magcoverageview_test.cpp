#include "view/magcoverageview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>

#include "faketimer.h"
#include "pictures.h"
#include "protocol/frames.h"
#include "protocol/sinkfanout.h"
#include "protocol/streamdecoder.h"
#include "recordings.h"

namespace kq {
namespace {

using analysis::MagVerdict;
using analysis::SensorErrors;

// A module's magnetometer range in uT: counts are uT * 32768 / range.
constexpr double kMagRange = 100;

int16_t Count(double ut) {
  return static_cast<int16_t>(std::clamp(std::round(ut / kMagRange * 32768.0), -32768.0, 32767.0));
}

SensorErrors HardAndSoftIron() {
  SensorErrors e;
  Eigen::Matrix3d soft;
  soft << 1.10, 0.04, 0, 0.04, 0.92, -0.03, 0, -0.03, 1.0;
  e.mag = {{15, -25, 35}, soft, 50, 0.2};
  return e;
}

// The view's timer, driven by the test's fake time.
class TestTimer : public Timer {
 public:
  explicit TestTimer(test::FakeTimer& t) : t_(t) {
    t_.OnTimeout([this] { Timeout(); });
  }
  void Start(int64_t ms) override { t_.Start(ms); }
  void Stop() override { t_.Stop(); }
  bool active() const override { return t_.active(); }

 private:
  test::FakeTimer& t_;
};

class MagCoverageViewTest : public ::testing::Test {
 protected:
  MagCoverageViewTest() : view_(sinks_, nullptr, std::make_unique<TestTimer>(time_.NewTimer())) {
    decoder_.SetSink(sinks_);
  }
  ~MagCoverageViewTest() override { view_.close(); }

  // The readings as the module sends them, with an Euler and an accelerometer frame beside
  // each: decoded in blocks of `perBlock` periods.
  void Send(const std::vector<Eigen::Vector3d>& mag, std::size_t perBlock = 10) {
    std::vector<uint8_t> block;
    for (std::size_t i = 0; i < mag.size(); ++i) {
      for (const auto& f : {BuildEulerFrame(100, -200, 300), BuildAccFrame(1, 2, 2048),
                            BuildMagFrame(Count(mag[i].x()), Count(mag[i].y()), Count(mag[i].z()))})
        block.insert(block.end(), f.begin(), f.end());
      if ((i + 1) % perBlock == 0 || i + 1 == mag.size()) {
        decoder_.DecodeIncoming(block, ModuleModel::kKq630, kGroupNone);
        block.clear();
      }
    }
  }
  // One turn of the view's timer.
  void Tick() { time_.Advance(MagCoverageView::kRefreshMs); }
  // Enough turns for a fit over every reading so far, however long the last one waits.
  void Settle() {
    for (int i = 0; i <= MagCoverageView::kLongestFitWait; ++i) Tick();
  }
  void ShowAndSettle() {
    view_.show();
    Spin();
  }
  static void Spin() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  SinkFanOut sinks_;
  StreamDecoder decoder_;
  test::FakeTime time_;
  MagCoverageView view_;
};

TEST_F(MagCoverageViewTest, CoverageRisesWithTheTurningAndTheVerdictTurnsGood) {
  const SensorErrors e = HardAndSoftIron();
  ShowAndSettle();
  // First turned only a little (the field within 35 deg of level), then all round.
  Send(analysis::testing::Tumble(e, 200, 11, 35).samples);
  Settle();
  EXPECT_NE(view_.verdict(), MagVerdict::kGood);
  EXPECT_EQ(view_.verdictText().contains(QStringLiteral("转动")), true);
  const double little = view_.coverage();
  EXPECT_LT(little, 0.4);

  const auto all = analysis::testing::Tumble(e, 800, 12).samples;
  std::vector<double> seen{little};
  for (std::size_t from = 0; from < all.size(); from += 100) {
    Send({all.begin() + long(from), all.begin() + long(std::min(from + 100, all.size()))});
    Settle();
    seen.push_back(view_.coverage());
  }
  EXPECT_GT(seen[3], little);
  EXPECT_GE(seen.back(), 0.7);
  EXPECT_GT(seen.back(), seen[1]);
  ASSERT_TRUE(view_.fit().has_value());
  EXPECT_EQ(view_.verdict(), MagVerdict::kGood);
  EXPECT_EQ(view_.verdictText(), QStringLiteral("已转够：可以停止转动"));
  // The fit is the analysis library's, in the module's counts.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(view_.fit()->hardIron[k], Count(e.mag.hardIron[k]), 0.01 * Count(50)) << k;
  EXPECT_LT(view_.fit()->residualAfter, 0.01);
}

TEST_F(MagCoverageViewTest, TakesTheStreamOnlyWhileOpen) {
  const auto mag = analysis::testing::Tumble(HardAndSoftIron(), 50, 3).samples;
  EXPECT_FALSE(sinks_.Contains(view_.samples()));
  Send(mag);
  EXPECT_EQ(view_.samples().received(), 0u);

  ShowAndSettle();
  EXPECT_TRUE(sinks_.Contains(view_.samples()));
  Send(mag);
  EXPECT_EQ(view_.samples().received(), mag.size());  // the mag frames only

  view_.close();
  EXPECT_FALSE(sinks_.Contains(view_.samples()));
  Send(mag);
  EXPECT_EQ(view_.samples().received(), mag.size());

  // Each opening starts afresh.
  ShowAndSettle();
  EXPECT_TRUE(sinks_.Contains(view_.samples()));
  EXPECT_EQ(view_.samples().received(), 0u);
  EXPECT_TRUE(view_.samples().readings().empty());
}

TEST_F(MagCoverageViewTest, DrawsOnItsTimerNotPerFrame) {
  test::PaintCounter paints(&view_);
  ShowAndSettle();
  paints.paints = 0;
  // Thousands of frames, each block decoded with the event loop turning in between.
  const auto mag = analysis::testing::Tumble(HardAndSoftIron(), 3000, 5).samples;
  for (std::size_t from = 0; from < mag.size(); from += 30) {
    Send({mag.begin() + long(from), mag.begin() + long(from + 30)});
    QCoreApplication::processEvents();
  }
  Spin();
  EXPECT_EQ(paints.paints, 0);
  EXPECT_FALSE(view_.fit().has_value());  // not refitted per frame either

  Tick();
  Spin();
  EXPECT_EQ(paints.paints, 1);
  EXPECT_TRUE(view_.fit().has_value());
  // Nothing new: no refit, no paint.
  const uint64_t fits = view_.fits();
  for (int i = 0; i < 10; ++i) Tick();
  Spin();
  EXPECT_EQ(paints.paints, 1);
  EXPECT_EQ(view_.fits(), fits);
}

TEST_F(MagCoverageViewTest, FitsAtMostAtTheTimersPaceAndLessWhenTheFitWorksHard) {
  const SensorErrors e = HardAndSoftIron();
  const struct {
    const char* name;
    double capDeg;    // how far the module is turned
    int least, most;  // fits over 25 turns (5 s), new readings at each
  } rows[] = {
      {"all round: each fit is quick", 180, 25, 25},
      // A small cap makes the refinement take many steps: the fits wait, yet one a second.
      {"a little: each fit works hard", 50, 5, 15},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    view_.close();
    ShowAndSettle();
    test::PaintCounter paints(&view_);
    const auto mag = analysis::testing::Tumble(e, 25 * 60, 40, r.capDeg).samples;
    for (std::size_t from = 0; from < mag.size(); from += 60) {
      Send({mag.begin() + long(from), mag.begin() + long(from + 60)});
      Tick();
      QCoreApplication::processEvents();
    }
    EXPECT_GE(view_.fits(), uint64_t(r.least));
    EXPECT_LE(view_.fits(), uint64_t(r.most));
    EXPECT_LE(paints.paints, 25);  // the readings drawn at each turn, no more
    EXPECT_GE(paints.paints, 20);
  }
}

TEST_F(MagCoverageViewTest, KeepsReadingsThatMoveInABoundedSet) {
  MagSamples s;
  // All round: every reading moves, and the set stops at its bound with the newest kept.
  const auto mag = analysis::testing::Tumble(HardAndSoftIron(), 3000, 9).samples;
  for (const Eigen::Vector3d& m : mag) s.Add({Count(m.x()), Count(m.y()), Count(m.z())});
  EXPECT_EQ(s.readings().size(), MagSamples::kCapacity);
  EXPECT_EQ(s.received(), mag.size());
  const Eigen::Vector3d& newest = mag.back();
  const MagSamples::Reading last{Count(newest.x()), Count(newest.y()), Count(newest.z())};
  EXPECT_NE(std::find(s.readings().begin(), s.readings().end(), last), s.readings().end());
  // Then held still with a few counts of noise: the set does not fill with one place.
  const uint64_t before = s.version();
  for (int i = 0; i < 5000; ++i)
    s.Add({int16_t(1000 + i % 5), int16_t(-2000 - i % 3), int16_t(3000 + i % 4)});
  EXPECT_LE(s.version() - before, 1u);
}

TEST_F(MagCoverageViewTest, PictureShowsThePointsAndTheOutlineInEachProjection) {
  ShowAndSettle();
  Send(analysis::testing::Tumble(HardAndSoftIron(), 1000, 21).samples);
  Tick();
  ASSERT_EQ(view_.verdict(), MagVerdict::kGood);
  const QSize size = view_.sizeHint();
  const QImage picture = view_.Render(size);
  if (const QString dir = qEnvironmentVariable("KQ_PICTURE_DIR"); !dir.isEmpty())
    picture.save(dir + "/liveview.png");
  // Panels side by side across the top; count the points' and the outline's colours in each.
  for (int p = 0; p < 3; ++p) {
    int points = 0, outline = 0;
    const int left = size.width() * p / 3, right = size.width() * (p + 1) / 3;
    for (int y = 0; y < size.height() - 100; ++y) {
      for (int x = left; x < right; ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.blue() > 200 && c.red() < 120) ++points;
        if (c.red() > 200 && c.green() < 120 && c.blue() < 100) ++outline;
      }
    }
    EXPECT_GT(points, 500) << p;
    EXPECT_GT(outline, 300) << p;
  }
}

}  // namespace
}  // namespace kq
