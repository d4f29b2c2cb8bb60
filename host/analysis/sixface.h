// Six-face accelerometer calibration from one recording: the module rests on each of its six
// faces in turn; the rests are found in the data, each is assigned the face that points up,
// and bias and scale per axis are solved so that every rest reads 1 g after correction.
//
// Rest: windows of `windowSeconds` whose readings scatter less than `maxScatter` times the
// recording's median magnitude (the root of the summed per-axis variances), neighbouring
// still windows whose means agree joined into spans, spans shorter than `minRestSeconds`
// dropped. Face: the axis holding at least `faceCosine` of a span's mean, with its sign; a
// rest on an edge or a corner belongs to no face and is left out.
// Solution: for every axis whose two faces are present, a first guess from the two faces
// (bias = (up + down) / 2, scale = (up - down) / 2), then Gauss-Newton on
// |(mean - bias) / scale| - 1 over every rest, which takes out the tilt of a face that was
// not quite level. An axis missing a face is not solved (bias 0, scale the mean of the solved
// ones), the missing faces are listed, and the solution leaves that axis out: its faces and
// its part of the other faces' readings (so a tilt shows as a residual of the order of its
// square there). With one rest per face the fit is exact; resting on
// a face twice leaves residuals that check it.
// Units: bias in the readings' unit, scale in that unit per g (1 for readings in g).
#ifndef KQ_ANALYSIS_SIXFACE_H
#define KQ_ANALYSIS_SIXFACE_H

#include <Eigen/Dense>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/outcome.h"

namespace kq::analysis {

enum class Face { kPlusX, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ };
inline constexpr int kFaces = 6;
std::string_view FaceName(Face f);  // "+x" ... "-z"

struct SixFaceOptions {
  double windowSeconds = 0.5;
  double maxScatter = 0.01;  // share of the median magnitude
  double minRestSeconds = 2.0;
  double faceCosine = 0.9;
};

struct RestSpan {
  std::size_t first = 0, count = 0;  // samples
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  int face = -1;        // Face, or -1 for a rest on no face
  double residual = 0;  // |corrected mean| - 1, g
};

struct FaceSummary {
  bool present = false;
  std::size_t samples = 0;
  int rests = 0;
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();  // readings, sample-weighted over its rests
  double residual = 0;                             // RMS over its rests of |corrected mean| - 1, g
};

struct SixFaceCalibration {
  Eigen::Vector3d bias = Eigen::Vector3d::Zero();
  Eigen::Vector3d scale = Eigen::Vector3d::Ones();
  std::array<bool, 3> axisSolved{};
  std::array<FaceSummary, kFaces> faces{};
  std::vector<Face> missing;
  std::vector<RestSpan> rests;  // every rest found, in order
  int iterations = 0;

  Eigen::Vector3d Correct(const Eigen::Vector3d& a) const {
    return (a - bias).cwiseQuotient(scale);
  }
};

// Errors: too few samples for one window, no rest found, no axis with both faces.
Outcome<SixFaceCalibration> CalibrateSixFace(std::span<const Eigen::Vector3d> acc,
                                             double sampleRateHz,
                                             const SixFaceOptions& options = {});

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_SIXFACE_H
