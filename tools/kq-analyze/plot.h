// The pictures of kq-analyze's reports (--plot FILE.png), drawn with the window's chart
// library into a PNG without a display. Sizes and colours are here so that a test can tell a
// drawn picture from a blank one.
#ifndef KQ_ANALYZE_PLOT_H
#define KQ_ANALYZE_PLOT_H

#include <cstdint>
#include <memory>
#include <string>

#include "report.h"

namespace kq::analyze {

struct PlotSize {
  int width, height;  // pixels
};
inline constexpr PlotSize kMagPlot{1500, 1000};   // three projections, before over after
inline constexpr PlotSize kAllanPlot{1400, 620};  // gyroscope beside accelerometer
inline constexpr PlotSize kAccelPlot{900, 560};
inline constexpr PlotSize kCheckPlot{1100, 820};  // angle over time above the histogram

// 0xRRGGBB
inline constexpr uint32_t kAxisColours[3] = {0xd62728, 0x2ca02c, 0x1f77b4};  // x, y, z
inline constexpr uint32_t kRawColour = 0x1f77b4;        // readings as they came
inline constexpr uint32_t kCorrectedColour = 0xff7f0e;  // readings after the calibration
inline constexpr uint32_t kAngleColour = 0x1f77b4;      // quaternion against Euler angles
inline constexpr uint32_t kFlagColour = 0xd62728;       // the line a frame is flagged above

// Pictures written to one PNG file. Starts the toolkit on its offscreen platform (the file is
// the only output: no display is needed, nor used when there is one).
std::unique_ptr<Pictures> PngPictures(const std::string& path);

}  // namespace kq::analyze

#endif  // KQ_ANALYZE_PLOT_H
