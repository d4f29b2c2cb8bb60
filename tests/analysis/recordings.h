// Recordings with errors of known size, for the analysis tests and benchmarks: a module lying
// still, tumbling through every direction, and resting on each of its faces in turn.
#ifndef KQ_TESTS_ANALYSIS_RECORDINGS_H
#define KQ_TESTS_ANALYSIS_RECORDINGS_H

#include <Eigen/Dense>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "analysis/sensorerrors.h"

namespace kq::analysis::testing {

struct Triples {
  std::vector<Eigen::Vector3d> samples;
  // One axis as a contiguous series.
  std::vector<double> Axis(int axis) const;
};

// Rounds to a step, as the module's counts do.
Eigen::Vector3d Quantise(const Eigen::Vector3d& v, double step);

// Gyroscope (deg/s) and accelerometer (g) of a module lying level and still.
struct StillRecording {
  Triples gyr, acc;
};
StillRecording Still(const SensorErrors& errors, double rateHz, double seconds, uint64_t seed);

// Magnetometer readings (uT) at `count` attitudes spread over all directions, or only those
// that keep the field within `capDeg` of where a level module sees it (turned too little). The
// earth field is 20 uT north, 45 uT down before the field strength of the errors applies.
Triples Tumble(const SensorErrors& errors, std::size_t count, uint64_t seed, double capDeg = 180,
               double stepUt = 0);

// Accelerometer readings (g) resting `restSeconds` on each face named in `faces` (indices of
// Face: +x -x +y -y +z -z), each rest tilted by up to `tiltDeg`, with a second of turning
// between rests.
Triples SixFace(const SensorErrors& errors, double rateHz, double restSeconds,
                const std::vector<int>& faces, double tiltDeg, uint64_t seed, double stepG = 0);

// The recovery table the tests print: set against found, the error as a percentage of
// `scale` (the set value itself unless a vector's or a matrix's size says more).
void PrintRecoveryHeader();
void PrintRecoveryRow(const char* name, uint64_t seed, const char* figure, double set, double found,
                      double scale = 0);

}  // namespace kq::analysis::testing

#endif  // KQ_TESTS_ANALYSIS_RECORDINGS_H
