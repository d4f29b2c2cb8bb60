// What kq-analyze reads from a capture (.kqcap, by its contents) or a CSV log of the suite:
// the sensor triples with their arrival times, the attitude frames (each Euler frame paired
// with the quaternion frame next to it in the stream) and the module's ranges when a range
// frame was received. Captures are decoded with the suite's own stream decoder.
#ifndef KQ_ANALYZE_RECORDING_H
#define KQ_ANALYZE_RECORDING_H

#include <Eigen/Dense>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/attitudecheck.h"
#include "analysis/outcome.h"

namespace kq::analyze {

struct Series {
  std::vector<double> t;                // s, arrival
  std::vector<Eigen::Vector3d> counts;  // raw counts
  // Samples a second over the whole series; 0 with fewer than two.
  double Rate() const;
};

struct Ranges {
  double accG = 0, gyrDps = 0, magMicroTesla = 0;  // full scale, +-; 0 unknown
};

struct Recording {
  std::string kind;   // "capture" or "CSV log"
  std::string model;  // as the file names it
  Series acc, gyr, mag;
  std::vector<analysis::AttitudeSample> attitude;
  std::size_t unpaired = 0;     // Euler or quaternion frames without a partner
  uint64_t decoderDropped = 0;  // frames the decoder dropped (sum, tail, short)
  Ranges ranges;                // from the module's range frame
};

// Counts at full scale: a count is range / kFullScaleCounts.
inline constexpr double kFullScaleCounts = 32768.0;

analysis::Outcome<Recording> ReadRecording(const std::string& path);

}  // namespace kq::analyze

#endif  // KQ_ANALYZE_RECORDING_H
