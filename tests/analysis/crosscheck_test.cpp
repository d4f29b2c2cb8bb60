// The Allan deviation and the magnetometer fit of one recording, computed once more by numpy
// and scipy in a short script of their own, agree to 1 %.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/allan.h"
#include "analysis/ellipsoidfit.h"
#include "recordings.h"

namespace kq::analysis {
namespace {

namespace fs = std::filesystem;

// The same samples take two ways: through the C++ functions in memory, and through text files to
// the script, whose answers come back as lines starting with a keyword. Both sides must therefore
// work on identical numbers and identical averaging times.
TEST(CrossCheck, AllanDeviationAndEllipsoidFitAgreeWithNumpyAndScipy) {
  SensorErrors e;
  e.gyr[0] = {0.1, 0.004, 0.002, 1e-4};
  Eigen::Matrix3d soft;
  soft << 1.1, 0.05, -0.03, 0.05, 0.92, 0.04, -0.03, 0.04, 1.03;
  e.mag = {{14, -22, 31}, soft, 50, 0.3};
  constexpr double kRate = 100;
  const auto still = testing::Still(e, kRate, 1800, 77);
  const std::vector<double> rate = still.gyr.Axis(0);
  const auto mag = testing::Tumble(e, 1000, 77, 180, 0.15).samples;

  const auto curve = OverlappingAllan(rate, kRate);
  ASSERT_TRUE(curve.ok());
  const auto fit = FitEllipsoid(mag);
  ASSERT_TRUE(fit.ok()) << fit.error().message;

  const fs::path dir = fs::path(::testing::TempDir()) / "kq_analysis_crosscheck";
  fs::create_directories(dir);
  {
    // The streams live in a block of their own, so they are flushed and closed before the script
    // reads the files.
    std::ofstream r(dir / "rate.txt"), t(dir / "taus.txt"), m(dir / "mag.txt");
    // Seventeen significant digits bring a double back unchanged from text.
    r.precision(17);
    m.precision(17);
    r << kRate << '\n';
    for (double v : rate) r << v << '\n';
    // Averaging times travel as whole sample counts, 0.07 s at 100 Hz as 7, which also serve as
    // exact map keys when the results are read back.
    for (const AllanPoint& p : curve->points) t << std::llround(p.tau * kRate) << '\n';
    for (const Eigen::Vector3d& v : mag) m << v.x() << ' ' << v.y() << ' ' << v.z() << '\n';
  }
  const std::string command = std::string(KQ_NUMPY_PYTHON) + " " + KQ_CROSSCHECK_SCRIPT + " " +
                              (dir.string()) + " > " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream out(dir / "out.txt");
  std::map<long long, double> adev;
  // Zero stands for "not reported": if the script leaves out a result, the division by it below
  // gives infinity and the comparison fails.
  Eigen::Vector3d hard = Eigen::Vector3d::Zero();
  Eigen::Matrix3d w = Eigen::Matrix3d::Zero();
  double radius = 0;
  for (std::string line; std::getline(out, line);) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "adev") {
      long long m;
      double v;
      in >> m >> v;
      adev[m] = v;
    } else if (key == "hard") {
      in >> hard.x() >> hard.y() >> hard.z();
    } else if (key == "soft") {
      // The nine numbers come row by row; i = 5 lands in row 1, column 2.
      for (int i = 0; i < 9; ++i) in >> w(i / 3, i % 3);
    } else if (key == "radius") {
      in >> radius;
    }
  }
  // Checked before the loop, because at() throws for an averaging time the script did not return.
  ASSERT_EQ(adev.size(), curve->points.size());
  double worst = 0;
  for (const AllanPoint& p : curve->points) {
    const double other = adev.at(std::llround(p.tau * kRate));
    worst = std::max(worst, std::abs(p.deviation - other) / other);
  }
  EXPECT_LT(worst, 0.01);
  const double hardDiff = (fit->hardIron - hard).norm() / hard.norm();
  const double softDiff = (fit->softIron - w).norm() / w.norm();
  const double radiusDiff = std::abs(fit->radius - radius) / radius;
  EXPECT_LT(hardDiff, 0.01);
  EXPECT_LT(softDiff, 0.01);
  EXPECT_LT(radiusDiff, 0.01);
  std::printf(
      "largest difference: Allan deviation %.2e, hard iron %.2e, soft iron %.2e, "
      "radius %.2e (shares)\n",
      worst, hardDiff, softDiff, radiusDiff);
  // Reached unless an ASSERT ended the test earlier; in that case the files stay behind for
  // inspection.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kq::analysis
