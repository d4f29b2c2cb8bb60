// kq-analyze: calibration and noise figures from a capture or a CSV log. See --help.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "recording.h"
#include "report.h"
#ifdef KQ_ANALYZE_PLOTS
#include "plot.h"
#endif

namespace {

// Turns the command line into an Options, has ReadRecording load the named file and Report build
// the text, then prints that text in one go. The command line is settled before the file is read,
// so status 2 means nothing was read and status 1 means that reading or reporting failed. Options
// and the two positional arguments may come in any order. In a build with plots, main also owns
// the Pictures object that the Options refer to by a raw pointer.
constexpr const char* kHelp = R"(Usage: kq-analyze COMMAND FILE [options]

Reads a capture (.kqcap, told by its contents) or a CSV log written by kq or kq-log and
prints a report.

Commands:
  mag     magnetometer ellipsoid fit: hard-iron offset, soft-iron matrix, field radius,
          residual before and after, sphere coverage and a verdict with its thresholds
  allan   Allan deviation of the gyroscope and the accelerometer per axis: white noise
          (angle / velocity random walk, at tau = 1 s), bias instability (curve minimum /
          0.664), rate random walk (at tau = 3 s)
  accel   six-face accelerometer calibration: the rests are found in the recording; bias
          and scale per axis, residual per face, missing faces
  check   per frame, the angle between the quaternion's and the Euler angles' attitude
          (flagged above 0.5 deg), frames near +-90 deg pitch, dropped frames and the
          frame-interval histogram

Options:
  --json               the report as one JSON object
  --rate HZ            sample rate (default: from the arrival times)
  --acc-range G        accelerometer full scale, +-g (default: the recording's range frame)
  --gyr-range DPS      gyroscope full scale, +-deg/s
  --mag-range UT       magnetometer full scale, +-uT
  --kalibr FILE        allan: also write the SI noise file of camera-IMU calibration
  --plot FILE.png      also draw the report: mag the three projections before and after,
                       allan the curves with the fitted lines, accel the residual per face,
                       check the angle over time and the interval histogram (no display
                       needed)
  --help               this text

Without ranges, values are in the module's raw counts. Errors are one line on standard
error and exit status 1; a wrong command line exits with 2.
)";

// Returns the status instead of exiting, so main can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "kq-analyze: %s (see kq-analyze --help)\n", message.c_str());
  return 2;
}

// The whole argument must be a number: "100" passes, "100Hz" stops at the H and fails, and an
// empty string leaves end at text and fails. The comparison with 0 also turns away NaN. out is
// written even when the result is false, so callers must not go on with it then.
bool ParsePositive(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  kq::analyze::Options o;
  std::vector<std::string> positional;
  std::string plotFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Reads the argument after the option and steps over it, so that the loop doesn't see the
    // number as a positional argument. i moves only on success; on failure the callers leave main.
    auto value = [&](double& out) {
      if (i + 1 >= argc || !ParsePositive(argv[i + 1], out)) return false;
      ++i;
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--rate") {
      if (!value(o.rateHz)) return Usage("--rate needs a positive number of Hz");
    } else if (a == "--acc-range") {
      if (!value(o.ranges.accG)) return Usage("--acc-range needs a positive number of g");
    } else if (a == "--gyr-range") {
      if (!value(o.ranges.gyrDps)) return Usage("--gyr-range needs a positive number of deg/s");
    } else if (a == "--mag-range") {
      if (!value(o.ranges.magMicroTesla)) return Usage("--mag-range needs a positive number of uT");
    } else if (a == "--kalibr") {
      if (i + 1 >= argc) return Usage("--kalibr needs a file name");
      o.noiseFile = argv[++i];
    } else if (a == "--plot") {
      if (i + 1 >= argc) return Usage("--plot needs a file name");
      plotFile = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short for this branch and counts as a positional argument.
      return Usage("unknown option " + std::string(a));
    } else {
      positional.emplace_back(a);
    }
  }
  if (positional.size() != 2) return Usage("give a command and one file");
  o.command = positional[0];
  o.path = positional[1];
  if (o.command != "mag" && o.command != "allan" && o.command != "accel" && o.command != "check") {
    return Usage("unknown command \"" + o.command + "\" (mag, allan, accel, check)");
  }
  if (!o.noiseFile.empty() && o.command != "allan") return Usage("--kalibr belongs to allan");

#ifdef KQ_ANALYZE_PLOTS
  // Declared outside the if so that it lives until main returns: o.pictures is a plain pointer
  // into it and is handed to Report below. It stays null without --plot.
  std::unique_ptr<kq::analyze::Pictures> pictures;
  if (!plotFile.empty()) {
    pictures = kq::analyze::PngPictures(plotFile);
    o.pictures = pictures.get();
  }
#else
  if (!plotFile.empty()) return Usage("this build draws no plots (built without the window)");
#endif

  const auto recording = kq::analyze::ReadRecording(o.path);
  if (!recording) {
    std::fprintf(stderr, "kq-analyze: %s\n", recording.error().message.c_str());
    return 1;
  }
  // The report comes back as a complete string, so a failure here leaves standard output empty and
  // puts one line on standard error.
  const auto report = kq::analyze::Report(*recording, o);
  if (!report) {
    std::fprintf(stderr, "kq-analyze: %s: %s\n", o.path.c_str(), report.error().message.c_str());
    return 1;
  }
  std::fputs(report->c_str(), stdout);
  return 0;
}
