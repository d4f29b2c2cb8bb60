// kq-analyze as a user runs it: on captures and CSV logs written like the suite writes them,
// with errors of known size, and on files it must refuse.
#include "kqanalyze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

#include "analysis/ellipsoidfit.h"
#include "analysis/sensorerrors.h"
#include "motion.h"
#include "protocol/capture.h"
#include "protocol/csvrow.h"
#include "protocol/frames.h"
#include "protocol/logrow.h"
#include "protocol/wire.h"
#include "recording.h"
#include "recordings.h"

namespace kq::analysis {
namespace {

// The numbers of a JSON array field: "key":[a,b,c].
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  // The pattern stops at inner brackets, so only a flat array matches. A missing key, a nested
  // array such as a matrix and an empty array all come back as an empty vector, which is why
  // callers check the size before they index. The key goes into the regular expression as it is
  // and must hold no special characters.
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":\\[([^\\]\\[]*)\\]"))) return {};
  std::vector<double> out;
  std::stringstream in(m[1].str());
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
  return out;
}
// NaN stands for a key that is absent or whose value is not a number, such as null. It compares
// unequal to everything and is near nothing, so a field that goes missing fails the checks below
// instead of passing as 0.
double JsonNumber(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":([-0-9.eE+]+)"))) return NAN;
  return std::stod(m[1].str());
}

TEST_F(KqAnalyze, MagFindsTheHardIronOfACaptureInCounts) {
  SensorErrors e;
  Eigen::Matrix3d soft;
  soft << 1.08, 0.03, 0, 0.03, 0.95, -0.02, 0, -0.02, 1.0;
  // Hard iron in uT, soft-iron matrix, field strength and noise. The same samples go into three
  // files, so a difference between their results comes from how a file is read, not from the data.
  e.mag = {{12, -20, 30}, soft, 50, 0.2};
  CaptureFile cap;
  std::ofstream csv(File("tumble.csv"), std::ios::binary);
  csv << kCsvHeader << kLogLineEnd;
  // Logs written before the columns in units and the empty fields: 20 columns, 0 for values
  // not received yet.
  std::ofstream old(File("tumble-counts-only.csv"), std::ios::binary);
  old << "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),q0 (unitless),q1 (unitless),"
         "q2 (unitless),q3 (unitless),acc_x (counts),acc_y (counts),acc_z (counts),"
         "gyr_x (counts),gyr_y (counts),gyr_z (counts),mag_x (counts),mag_y (counts),"
         "mag_z (counts),model,dropped (frames)"
      << kLogLineEnd;
  const auto mag = testing::Tumble(e, 1500, 3).samples;
  for (std::size_t i = 0; i < mag.size(); ++i) {
    cap.Append(static_cast<double>(i) / kRate, Triple(wire::FT_MAG, mag[i], kMagRange));
    CsvSample row;
    // 10 ms a row is the period of kRate, so the CSV rows carry the same times as the records of
    // the capture.
    row.sinceStartMs = static_cast<int64_t>(i) * 10;
    // The same rounding as the capture's frames: 12 uT of a 100 uT range is 3932.16 counts, stored
    // as 3932.
    for (int k = 0; k < 3; ++k) row.live.mag[k] = Count(mag[i][k], kMagRange);
    row.live.sensorReceived[2] = true;
    row.model = "KQ630";
    csv << FormatCsvRow(row) << kLogLineEnd;
    // Set only after the current-format row has been written: marking these sensors as received
    // makes their untouched values print as numbers, as the old logs had them.
    row.live.quatReceived = row.live.sensorReceived[0] = row.live.sensorReceived[1] = true;
    std::string counts = FormatCsvRow(row);
    // Cuts the row at its 20th comma, the one that ends the 20th field, so that it fits the
    // shorter header. The resize also ends the loop, since the index is then no longer below the
    // size.
    for (int field = 0, at = 0; at < int(counts.size()); ++at) {
      if (counts[std::size_t(at)] == ',' && ++field == 20) counts.resize(std::size_t(at));
    }
    old << counts << kLogLineEnd;
  }
  // The tool is another process and sees only what has reached the file, so both streams are
  // closed before it runs.
  csv.close();
  old.close();
  cap.Write(File("tumble.kqcap"));

  // The CSV log holds no range frame: the radius stays in counts there.
  const Eigen::Vector3d truth = e.mag.hardIron * (32768.0 / kMagRange);
  for (const char* name : {"tumble.kqcap", "tumble.csv", "tumble-counts-only.csv"}) {
    SCOPED_TRACE(name);
    const RunResult json = Analyze("mag " + File(name).string() + " --json");
    ASSERT_EQ(json.code, 0) << json.err;
    const auto hard = JsonNumbers(json.out, "hardIronCounts");
    ASSERT_EQ(hard.size(), 3u);
    // The error is taken on the whole vector: (12, -20, 30) uT is 38 uT long, or about 12452
    // counts, and 0.5 % of that allows some 62 counts.
    EXPECT_LT((Eigen::Vector3d(hard[0], hard[1], hard[2]) - truth).norm() / truth.norm(), 0.005);
    if (std::string(name) != "tumble.kqcap") {
      EXPECT_NE(json.out.find("\"radiusMicroTesla\":null"), std::string::npos);
    } else {
      // The soft iron changes the size of the sphere that is found, so the expected radius is
      // worked out from the same matrix instead of being taken as 50.
      EXPECT_NEAR(JsonNumber(json.out, "radiusMicroTesla"), TrueCalibration(soft, 50).radius, 0.25);
    }
  }

  const RunResult text = Analyze("mag " + File("tumble.kqcap").string());
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* line :
       {"hard-iron offset", "soft-iron matrix", "field radius", "residual RMS", "sphere coverage",
        "verdict             good", "good: coverage >= 70 %"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
}

TEST_F(KqAnalyze, AllanReadsTheRangeFrameAndWritesTheNoiseFile) {
  SensorErrors e;
  for (auto& g : e.gyr) g = {0.3, 0.02, 0, 0};  // deg/s/sqrt(Hz): 1.2 deg/sqrt(h)
  for (auto& a : e.acc) a = {0.01, 1, 4e-4};    // g/sqrt(Hz)
  // 20 minutes at 100 Hz make 120000 records, each with one gyroscope and one accelerometer frame.
  StillCapture(testing::Still(e, kRate, 1200, 5)).Write(File("still.kqcap"));

  const RunResult r =
      Analyze("allan " + File("still.kqcap").string() + " --kalibr " + File("noise.yaml").string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("unit deg/s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0.664"), std::string::npos);
  // White noise alone for 20 minutes shows no floor: the bias instability is a bound.
  EXPECT_NE(r.out.find("<= 0.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("record longer to see the floor"), std::string::npos);
  std::ifstream in(File("noise.yaml"));
  std::map<std::string, double> noise;
  // Reads "key: value" lines: the last character of the key, its colon, is cut off, and whatever
  // follows the number is skipped up to the line end. A key that is not in the file reads as 0
  // from the map, which is outside the 10 % tolerances below.
  for (std::string key; in >> key;) {
    in >> noise[key.substr(0, key.size() - 1)];
    in.ignore(1000, '\n');
  }
  // One count of 500 deg/s is 0.015 deg/s: rounding adds a little white noise of its own.
  EXPECT_NEAR(noise["gyroscope_noise_density"], 0.02 * std::numbers::pi / 180,
              0.1 * 0.02 * std::numbers::pi / 180);
  // The capture is in g but the noise file is in SI units: 4e-4 g/sqrt(Hz) has to come out near
  // 0.0039 m/s^2/sqrt(Hz).
  EXPECT_NEAR(noise["accelerometer_noise_density"], 4e-4 * 9.80665, 0.1 * 4e-4 * 9.80665);
  // No --rate is passed, so the tool has to get the 100 Hz from the capture itself.
  EXPECT_NEAR(noise["update_rate"], kRate, 0.5);
}

TEST_F(KqAnalyze, AccelCalibratesSixFacesAndNamesAMissingOne) {
  SensorErrors e;
  e.acc = {AccelAxisErrors{0.04, 1.01, 1e-4}, {-0.03, 0.99, 1e-4}, {0.05, 1.02, 1e-4}};
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all);
    // The second list leaves out 5, which is -z. Each pass writes over the same file.
    const std::vector<int> faces =
        all ? std::vector<int>{4, 0, 2, 5, 1, 3} : std::vector<int>{4, 0, 2, 1, 3};
    TripleCapture(wire::FT_ACC, testing::SixFace(e, kRate, 10, faces, 2, 9).samples, kAccRange)
        .Write(File("faces.kqcap"));
    const RunResult json = Analyze("accel " + File("faces.kqcap").string() + " --json");
    // A missing face is still a success: the other axes are solved and the report names what is
    // absent.
    ASSERT_EQ(json.code, 0) << json.err;
    const auto bias = JsonNumbers(json.out, "biasCounts");
    ASSERT_EQ(bias.size(), 3u);
    // 4096 counts per g. The bias of 0.04 g is thus 163.84 counts, allowed to be off by 1.6, and
    // the y scale is 4055 counts per g, allowed to be off by 8. Both figures belong to axes whose
    // two faces are there in either pass.
    const double perG = 32768.0 / kAccRange;
    EXPECT_NEAR(bias[0], 0.04 * perG, 0.01 * 0.04 * perG);
    EXPECT_NEAR(JsonNumbers(json.out, "scaleCountsPerG")[1], 0.99 * perG, 0.002 * perG);
    const RunResult text = Analyze("accel " + File("faces.kqcap").string());
    ASSERT_EQ(text.code, 0) << text.err;
    // Comparing with !all checks both ways: the words must appear when a face is left out and must
    // not appear when all six are there.
    EXPECT_EQ(text.out.find("missing faces: -z") != std::string::npos, !all) << text.out;
    // +z rested, but its axis has no second face to solve it.
    EXPECT_EQ(text.out.find("+z      1     10.0  - (axis not solved)") != std::string::npos, !all)
        << text.out;
  }
}

TEST_F(KqAnalyze, CheckOnACaptureAndOnTheCsvLogOfTheSameFrames) {
  CaptureFile cap;
  std::ofstream csv(File("log.csv"), std::ios::binary);
  csv << kCsvHeader << kLogLineEnd;
  int written = 0;
  std::string lastRow;
  for (int i = 0; i < 3000; ++i) {
    if (i >= 1000 && i < 1003) continue;  // three periods lost
    const sim::MotionSample s = sim::SampleMotion(i / kRate);
    const double yaw = i == 2000 ? s.yaw + 1.5 : s.yaw;  // one frame whose angles disagree
    cap.Append(i / kRate, AttitudeBlock(s, yaw));
    CsvSample row;
    row.sinceStartMs = i * 10;
    // The angles go through the raw format and back, so the log holds the rounded values that the
    // frames of the capture carry.
    row.live.roll = AngleFromRaw(AngleToRaw(s.roll));
    row.live.pitch = AngleFromRaw(AngleToRaw(s.pitch));
    row.live.yaw = AngleFromRaw(AngleToRaw(yaw));
    for (int k = 0; k < 4; ++k) row.live.quat[k] = QuatFromRaw(QuatToRaw(s.quat[k]));
    row.live.quatReceived = true;
    row.model = "KQ630";
    csv << FormatCsvRow(row) << kLogLineEnd;
    row.live.ranges.fullScale[2] = 4900;  // the last column then holds a number
    row.live.sensorReceived[2] = true;
    lastRow = FormatCsvRow(row);
    ++written;
  }
  // A row torn by a hard stop ends the log, also one cut in its last field (every field there).
  csv << lastRow.substr(0, lastRow.size() - 1);
  csv.close();
  cap.Write(File("motion.kqcap"));
  for (const char* name : {"motion.kqcap", "log.csv"}) {
    SCOPED_TRACE(name);
    const RunResult r = Analyze(std::string("check ") + File(name).string() + " --json");
    ASSERT_EQ(r.code, 0) << r.err;
    // 3000 periods less the 3 skipped give 2997. The torn row at the end of the log must not add
    // to that.
    EXPECT_EQ(JsonNumber(r.out, "frames"), written);
    // The loss shows only as a step in time, from 9.99 s to 10.03 s: four periods where one is
    // expected, so three frames are gone.
    EXPECT_EQ(JsonNumber(r.out, "dropped"), 3);
    // Frames are numbered by their place among those present: period 2000 comes after the three
    // lost ones and is frame 1997.
    EXPECT_EQ(JsonNumbers(r.out, "flagged"), std::vector<double>{1997});
    EXPECT_NEAR(JsonNumber(r.out, "maxDeg"), 1.5, 0.05);
  }
}

TEST_F(KqAnalyze, ErrorsAreOneLineAndANonZeroExit) {
  std::ofstream(File("notes.txt")) << "hello\n";
  CaptureFile few;
  // Ten magnetometer frames and no other samples: too few for mag, and nothing at all for accel or
  // check to work on.
  for (int i = 0; i < 10; ++i)
    few.Append(i / kRate, Triple(wire::FT_MAG, Eigen::Vector3d(10, 20, 30), kMagRange));
  few.Write(File("few.kqcap"));
  std::vector<uint8_t> torn = {0x89, 'K', 'Q', 'C', 'A', 'P', '\r', '\n', 1, 0};
  std::ofstream(File("torn.kqcap"), std::ios::binary)
      .write(reinterpret_cast<const char*>(torn.data()), 10);
  struct Row {
    std::string args;
    int code;
    const char* says;
  };
  // Exit code 1 is for a file that cannot be used, 2 for a command line that is wrong in itself.
  // The rows with code 2 that name a file use one that can be read, so the file is not what they
  // fail on.
  const Row rows[] = {
      {"mag " + File("absent.kqcap").string(), 1, "cannot be opened"},
      {"mag " + File("notes.txt").string(), 1, "neither a capture nor a CSV log"},
      {"mag " + File("torn.kqcap").string(), 1, "torn.kqcap"},
      {"mag " + File("few.kqcap").string(), 1, "at least 30 samples"},
      {"accel " + File("few.kqcap").string(), 1, "accelerometer"},
      {"check " + File("few.kqcap").string(), 1, "no Euler frame with a quaternion frame"},
      {"tilt " + File("few.kqcap").string(), 2, "unknown command"},
      {"mag", 2, "give a command and one file"},
      {"allan " + File("few.kqcap").string() + " --rate x", 2, "--rate"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const RunResult result = Analyze(r.args);
    EXPECT_EQ(result.code, r.code);
    // A refused run prints no part of a report, so a script reading the output never gets half a
    // result.
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
}  // namespace kq::analysis
