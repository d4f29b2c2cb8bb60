// kq-analyze run as a program by the tests: captures written like the suite writes them, and
// the tool's exit code and output.
#ifndef KQ_TESTS_ANALYSIS_KQANALYZE_H
#define KQ_TESTS_ANALYSIS_KQANALYZE_H

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "motion.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "protocol/wire.h"
#include "recordings.h"

namespace kq::analysis {

namespace fs = std::filesystem;

inline constexpr double kAccRange = 8, kGyrRange = 500, kMagRange = 100;  // g, deg/s, uT
inline constexpr double kRate = 100;

inline int16_t Count(double v, double range) {
  return static_cast<int16_t>(std::clamp(std::round(v / range * 32768.0), -32768.0, 32767.0));
}

// A KQ630 capture: a range frame, then one record a period with the frames of that period.
class CaptureFile {
 public:
  explicit CaptureFile(bool withRanges = true) {
    CaptureHeader h;
    h.model = "KQ630";
    EXPECT_EQ(writer_.AppendHeader(h, bytes_), "");
    if (withRanges) {
      const uint16_t ranges[] = {8, 500, 100};
      Append(0, BuildRangeFrame(ranges));
    }
  }
  void Append(double t, const std::vector<uint8_t>& block) {
    writer_.AppendRecord(static_cast<uint64_t>(std::llround(t * 1e6)) + 1000, block, bytes_);
  }
  void Write(const fs::path& p) const {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  CaptureWriter writer_;
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Triple(uint8_t type, const Eigen::Vector3d& v, double range) {
  return BuildTripleFrame(type, Count(v.x(), range), Count(v.y(), range), Count(v.z(), range));
}

// One frame of `type` a period.
inline CaptureFile TripleCapture(uint8_t type, const std::vector<Eigen::Vector3d>& samples,
                                 double range) {
  CaptureFile cap;
  for (std::size_t i = 0; i < samples.size(); ++i)
    cap.Append(static_cast<double>(i) / kRate, Triple(type, samples[i], range));
  return cap;
}

// The gyroscope and accelerometer frames of a still module, one record a period.
inline CaptureFile StillCapture(const testing::StillRecording& rec) {
  CaptureFile cap;
  for (std::size_t i = 0; i < rec.gyr.samples.size(); ++i) {
    std::vector<uint8_t> block = Triple(wire::FT_GYR, rec.gyr.samples[i], kGyrRange);
    const auto acc = Triple(wire::FT_ACC, rec.acc.samples[i], kAccRange);
    block.insert(block.end(), acc.begin(), acc.end());
    cap.Append(static_cast<double>(i) / kRate, block);
  }
  return cap;
}

// The quaternion and Euler frames of a moment of the motion, with the yaw given.
inline std::vector<uint8_t> AttitudeBlock(const sim::MotionSample& s, double yaw) {
  std::vector<uint8_t> block = BuildQuatFrame(QuatToRaw(s.quat[0]), QuatToRaw(s.quat[1]),
                                              QuatToRaw(s.quat[2]), QuatToRaw(s.quat[3]));
  const auto euler = BuildEulerFrame(AngleToRaw(s.roll), AngleToRaw(s.pitch), AngleToRaw(yaw));
  block.insert(block.end(), euler.begin(), euler.end());
  return block;
}

struct RunResult {
  int code;
  std::string out, err;
};

class KqAnalyze : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("kq_analyze_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!std::getenv("KQ_KEEP")) fs::remove_all(dir_);
  }
  fs::path File(const char* name) const { return dir_ / name; }

  RunResult Analyze(const std::string& args) const {
    const std::string cmd = std::string(KQ_ANALYZE_PATH) + " " + args + " > " +
                            (dir_ / "out").string() + " 2> " + (dir_ / "err").string();
    const int status = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
      std::ifstream in(p);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  fs::path dir_;
};

}  // namespace kq::analysis

#endif  // KQ_TESTS_ANALYSIS_KQANALYZE_H
