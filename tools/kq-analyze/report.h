// The four analyses of kq-analyze on a recording, each as a readable report or JSON, or the
// one line that says why there is none.
#ifndef KQ_ANALYZE_REPORT_H
#define KQ_ANALYZE_REPORT_H

#include <Eigen/Dense>
#include <span>
#include <string>
#include <vector>

#include "analysis/allan.h"
#include "analysis/attitudecheck.h"
#include "analysis/ellipsoidfit.h"
#include "analysis/outcome.h"
#include "analysis/sixface.h"
#include "recording.h"

namespace kq::analyze {

// One sensor's Allan curves and the figures read from them, per axis x, y, z.
struct AllanSensor {
  std::string name;  // "gyroscope", "accelerometer"
  std::string unit;  // of the rate: deg/s, g or counts
  std::vector<analysis::AllanCurve> curves;
  std::vector<analysis::NoiseFigures> figures;
};

// Where a report hands what it found for a picture of it (--plot). The reports stay free of
// any drawing; each call returns an empty string when the picture is written, else the line
// for the user.
class Pictures {
 public:
  virtual ~Pictures() = default;
  // Readings and the unit they are in (the magnetometer's range applied, or counts).
  virtual std::string Mag(std::span<const Eigen::Vector3d> readings,
                          const analysis::EllipsoidFit& fit, const std::string& unit) = 0;
  virtual std::string Allan(std::span<const AllanSensor> sensors) = 0;
  virtual std::string Accel(const analysis::SixFaceCalibration& calibration) = 0;
  virtual std::string Check(std::span<const analysis::AttitudeSample> frames,
                            const analysis::AttitudeCheck& check,
                            const analysis::CheckOptions& options) = 0;
};

struct Options {
  std::string command;  // mag, allan, accel, check
  std::string path;
  bool json = false;
  double rateHz = 0;             // 0: from the arrival times
  Ranges ranges;                 // full scales given by the user; 0 takes the recording's
  std::string noiseFile;         // allan: where to write the SI noise file
  Pictures* pictures = nullptr;  // --plot: draws what the report found
};

// The ranges in force: the user's where given, else the recording's.
Ranges RangesOf(const Recording& r, const Options& o);

analysis::Outcome<std::string> MagReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> AllanReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> AccelReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> CheckReport(const Recording& r, const Options& o);

// The report of o.command, or kBadInput for an unknown command.
analysis::Outcome<std::string> Report(const Recording& r, const Options& o);

}  // namespace kq::analyze

#endif  // KQ_ANALYZE_REPORT_H
