// kq-analyze --plot: each command's picture is written as a PNG of its size with its curves
// in it, without a display; a file that cannot be written is the one error line.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <functional>

#include "analysis/sensorerrors.h"
#include "kqanalyze.h"
#include "motion.h"
#include "plot.h"
#include "protocol/wire.h"
#include "recordings.h"

namespace kq::analysis {
namespace {

using analyze::PlotSize;

void WriteTumble(const fs::path& p) {
  SensorErrors e;
  Eigen::Matrix3d soft;
  soft << 1.1, 0.04, 0, 0.04, 0.9, -0.03, 0, -0.03, 1.0;
  e.mag = {{15, -20, 30}, soft, 50, 0.3};
  TripleCapture(wire::FT_MAG, testing::Tumble(e, 1500, 3).samples, kMagRange).Write(p);
}

// The three axes far enough apart that each curve shows beside the others.
void WriteStill(const fs::path& p) {
  SensorErrors e;
  const double white[3] = {0.02, 0.06, 0.18};  // deg/s/sqrt(Hz)
  for (int a = 0; a < 3; ++a) {
    e.gyr[static_cast<std::size_t>(a)] = {0.3, white[a], white[a] / 20, white[a] / 200};
    e.acc[static_cast<std::size_t>(a)] = {0.01, 1, white[a] / 50};
  }
  StillCapture(testing::Still(e, kRate, 600, 5)).Write(p);
}

// Every face twice, tilted a little: residuals a bar can show.
void WriteSixFace(const fs::path& p) {
  SensorErrors e;
  e.acc = {AccelAxisErrors{0.04, 1.01, 1e-4}, {-0.03, 0.99, 1e-4}, {0.05, 1.02, 1e-4}};
  const auto acc =
      testing::SixFace(e, kRate, 5, {4, 0, 2, 5, 1, 3, 5, 3, 1, 4, 2, 0}, 3, 9).samples;
  TripleCapture(wire::FT_ACC, acc, kAccRange).Write(p);
}

// Quaternion and Euler frames of the standard motion, one of them 1.5 deg apart, with a gap.
void WriteMotion(const fs::path& p) {
  CaptureFile cap;
  for (int i = 0; i < 3000; ++i) {
    if (i >= 1000 && i < 1003) continue;
    const sim::MotionSample s = sim::SampleMotion(i / kRate);
    cap.Append(i / kRate, AttitudeBlock(s, i == 2000 ? s.yaw + 1.5 : s.yaw));
  }
  cap.Write(p);
}

// Pixels within a few levels of the colour (the centre of a line or a dot; its edges blend).
int PixelsOf(const QImage& image, uint32_t rgb) {
  const QColor want = QColor::fromRgb(static_cast<QRgb>(rgb));
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) <= 12 && std::abs(c.green() - want.green()) <= 12 &&
          std::abs(c.blue() - want.blue()) <= 12)
        ++n;
    }
  }
  return n;
}

TEST_F(KqAnalyze, PlotOfEachCommandIsAPngOfItsSizeWithItsCurves) {
  struct Case {
    const char* command;
    std::function<void(const fs::path&)> write;
    PlotSize size;
    std::vector<uint32_t> colours;  // each of them drawn, more than a legend's sample of it
  };
  const Case cases[] = {
      {"mag", WriteTumble, analyze::kMagPlot, {analyze::kRawColour, analyze::kCorrectedColour}},
      {"allan",
       WriteStill,
       analyze::kAllanPlot,
       {analyze::kAxisColours[0], analyze::kAxisColours[1], analyze::kAxisColours[2]}},
      {"accel",
       WriteSixFace,
       analyze::kAccelPlot,
       {analyze::kAxisColours[0], analyze::kAxisColours[1], analyze::kAxisColours[2]}},
      {"check", WriteMotion, analyze::kCheckPlot, {analyze::kAngleColour, analyze::kFlagColour}},
  };
  // No display and no platform chosen: the tool needs neither.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const fs::path recording = File("recording.kqcap");
    const fs::path png = dir_ / (std::string(c.command) + ".png");
    c.write(recording);
    const RunResult r =
        Analyze(std::string(c.command) + " " + recording.string() + " --plot " + png.string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_FALSE(r.out.empty());  // the report as well
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()), "PNG"));
    EXPECT_EQ(image.width(), c.size.width);
    EXPECT_EQ(image.height(), c.size.height);
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    }
    EXPECT_GT(seen.size(), 20);
    for (const uint32_t colour : c.colours) {
      EXPECT_GT(PixelsOf(image, colour), 400) << std::hex << colour;
    }
  }
}

TEST_F(KqAnalyze, PlotThatCannotBeWrittenIsOneLineAndExitOne) {
  WriteTumble(File("tumble.kqcap"));
  fs::create_directories(File("taken.png"));
  for (const fs::path& png : {File("absent") / "mag.png", File("taken.png")}) {
    SCOPED_TRACE(png);
    const RunResult r = Analyze("mag " + File("tumble.kqcap").string() + " --plot " + png.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("plot " + png.string() + " cannot be written"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(File("absent")));
}

}  // namespace
}  // namespace kq::analysis
