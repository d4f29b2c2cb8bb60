// End to end: kq-sim writes a capture of a module with errors of known size (its --capture,
// at simulated time, so a long recording takes a moment), kq-analyze reads it back, and what
// it finds is held against what was set, as the recovery table the analysis tests print.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "analysis/ellipsoidfit.h"
#include "childprocess.h"
#include "recordings.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using analysis::testing::PrintRecoveryHeader;
using analysis::testing::PrintRecoveryRow;
using test::Finished;

// Every number of a JSON text that follows "key": (a number, or the numbers of an array of
// numbers), in order.
std::vector<double> Numbers(const std::string& json, const std::string& key) {
  std::vector<double> out;
  const std::regex item("\"" + key + "\":(\\[[-0-9.eE+,\\[\\]]*\\]|[-0-9.eE+]+)");
  for (std::sregex_iterator it(json.begin(), json.end(), item), end; it != end; ++it) {
    const std::regex number("[-0-9.eE+]+");
    const std::string text = (*it)[1].str();
    for (std::sregex_iterator n(text.begin(), text.end(), number); n != end; ++n)
      out.push_back(std::stod(n->str()));
  }
  return out;
}

class SimAnalyze : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kq-simanalyze-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // kq-sim --capture NAME args; the file's path.
  std::string Capture(const std::string& name, const std::string& args) {
    const std::string path = (dir_ / name).string();
    const Finished f = test::RunCommand(std::string(KQ_SIM_PATH) + " --model KQ630 --capture " + path + " " + args);
    EXPECT_EQ(f.status, 0) << args;
    return path;
  }
  Finished Analyze(const std::string& what, const std::string& path) {
    Finished f = test::RunCommand(std::string(KQ_ANALYZE_PATH) + " " + what + " --json " + path);
    EXPECT_EQ(f.status, 0) << f.out;
    return f;
  }

  fs::path dir_;
};

// A tumble with hard and soft iron: the offset within 0.5 % of the set one, the soft-iron
// correction and the field within 0.5 % as well, for several seeds.
TEST_F(SimAnalyze, MagFindsTheSetHardAndSoftIron) {
  const Eigen::Vector3d hard(12, -20, 30);  // uT
  Eigen::Matrix3d soft;
  soft << 1.08, 0.03, 0, 0.03, 0.95, -0.02, 0, -0.02, 1.0;
  const double field = 50, range = 4800, perCount = range / 32768;
  const analysis::EllipsoidTruth truth = analysis::TrueCalibration(soft, field);
  PrintRecoveryHeader();
  for (const int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    const std::string cap = Capture(
        "tumble.kqcap", "--motion tumble --duration 60 --seed " + std::to_string(seed) +
                            " --mag-hard 12,-20,30 --mag-soft 1.08,0.03,0,0.03,0.95,-0.02,0,-0.02,1"
                            " --mag-field 50 --mag-noise 0.2");
    const Finished f = Analyze("mag", cap);
    const std::vector<double> found = Numbers(f.out, "hardIronCounts");
    const std::vector<double> w = Numbers(f.out, "softIron");
    const std::vector<double> radius = Numbers(f.out, "radiusMicroTesla");
    ASSERT_EQ(found.size(), 3u) << f.out;
    ASSERT_EQ(w.size(), 9u) << f.out;
    ASSERT_EQ(radius.size(), 1u) << f.out;
    const Eigen::Vector3d b = Eigen::Vector3d(found[0], found[1], found[2]) * perCount;
    const Eigen::Matrix3d fw = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(
        w.data());
    EXPECT_LT((b - hard).norm() / hard.norm(), 0.005) << b.transpose();
    EXPECT_LT((fw - truth.softIron).norm() / truth.softIron.norm(), 0.005) << fw;
    EXPECT_LT(std::fabs(radius[0] - truth.radius) / truth.radius, 0.005);
    const char* axes[] = {"hard-iron x uT", "hard-iron y uT", "hard-iron z uT"};
    for (int i = 0; i < 3; ++i)
      PrintRecoveryRow(axes[i], uint64_t(seed), "offset", hard[i], b[i], hard.norm());
    PrintRecoveryRow("soft-iron W", uint64_t(seed), "|W - truth|", 0,
                     (fw - truth.softIron).norm(), truth.softIron.norm());
    PrintRecoveryRow("field uT", uint64_t(seed), "radius", truth.radius, radius[0]);
    fs::remove(cap);
  }
}

// Lying still: the white noise Allan deviation reads back is the set one, within 10 %, for
// gyroscope (angle random walk) and accelerometer (velocity random walk).
TEST_F(SimAnalyze, AllanFindsTheSetNoise) {
  const double arw = 1.2, accNoise = 150;  // deg/sqrt(h), ug/sqrt(Hz)
  PrintRecoveryHeader();
  for (const int seed : {1, 2}) {
    SCOPED_TRACE(seed);
    const std::string cap = Capture(
        "still.kqcap", "--motion still --rate 200 --duration 600 --seed " + std::to_string(seed) +
                           " --gyro-arw 1.2 --gyro-bias 0.3,-0.2,0.1 --gyr-range 250"
                           " --acc-noise 150 --acc-bias 20 --acc-range 2");
    const Finished f = Analyze("allan", cap);
    const std::vector<double> white = Numbers(f.out, "white");
    ASSERT_EQ(white.size(), 6u) << f.out;
    for (int i = 0; i < 3; ++i) {
      const double foundArw = white[std::size_t(i)] * 60;
      const double foundAcc = white[std::size_t(i) + 3] * 1e6;
      EXPECT_NEAR(foundArw, arw, 0.1 * arw) << i;
      EXPECT_NEAR(foundAcc, accNoise, 0.1 * accNoise) << i;
      const char* gyr[] = {"gyro x deg/sqrt(h)", "gyro y deg/sqrt(h)", "gyro z deg/sqrt(h)"};
      const char* acc[] = {"acc x ug/sqrt(Hz)", "acc y ug/sqrt(Hz)", "acc z ug/sqrt(Hz)"};
      PrintRecoveryRow(gyr[i], uint64_t(seed), "ARW", arw, foundArw);
      PrintRecoveryRow(acc[i], uint64_t(seed), "white", accNoise, foundAcc);
    }
    fs::remove(cap);
  }
}

// Resting on six faces: bias and scale per axis within 0.2 % of the set ones, every face
// found.
TEST_F(SimAnalyze, AccelFindsTheSetBiasAndScale) {
  const Eigen::Vector3d bias(20, -15, 10), scale(1.01, 0.995, 1.003);  // mg, read per true
  const double perG = 32768.0 / 2;
  PrintRecoveryHeader();
  for (const int seed : {1, 2}) {
    SCOPED_TRACE(seed);
    const std::string cap = Capture(
        "faces.kqcap", "--motion six-face --face-rest 20 --duration 132 --acc-range 2 --seed " +
                           std::to_string(seed) +
                           " --acc-bias 20,-15,10 --acc-scale 1.01,0.995,1.003 --acc-noise 50");
    const Finished f = Analyze("accel", cap);
    const std::vector<double> b = Numbers(f.out, "biasCounts");
    const std::vector<double> s = Numbers(f.out, "scaleCountsPerG");
    ASSERT_EQ(b.size(), 3u) << f.out;
    ASSERT_EQ(s.size(), 3u) << f.out;
    EXPECT_EQ(f.out.find("\"present\":false"), std::string::npos) << f.out;
    for (int i = 0; i < 3; ++i) {
      const double foundBias = b[std::size_t(i)] / perG * 1000, foundScale = s[std::size_t(i)] / perG;
      EXPECT_NEAR(foundBias, bias[i], 0.002 * std::fabs(bias[i])) << i;
      EXPECT_NEAR(foundScale, scale[i], 0.002 * scale[i]) << i;
      const char* names[] = {"acc x", "acc y", "acc z"};
      PrintRecoveryRow(names[i], uint64_t(seed), "bias mg", bias[i], foundBias);
      PrintRecoveryRow(names[i], uint64_t(seed), "scale", scale[i], foundScale);
    }
    fs::remove(cap);
  }
}

}  // namespace
}  // namespace kq
