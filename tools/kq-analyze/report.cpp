/*
 * Turns a recording already read into the answer of one command, as readable text or as a single
 * JSON object. Report picks the report by the command's name, and each report follows the same
 * path: hand raw data to an analysis routine, return its error if it fails, draw the picture if
 * one is asked for, then format the figures. The analyses of magnetometer and accelerometer faces
 * run on raw counts and meet physical units at output, while the Allan report scales its samples
 * first. RangesOf and RateOf settle what the options override. No state is kept between calls, but
 * pictures and the noise file are side effects that happen in both output formats.
 */
#include "report.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "analysis/allan.h"
#include "analysis/attitudecheck.h"
#include "analysis/ellipsoidfit.h"
#include "analysis/sixface.h"

namespace kq::analyze {

namespace {

using analysis::Error;
using analysis::ErrorKind;
using analysis::Outcome;

// Fixed-point text for the readable reports: 12.345 with 1 decimal gives "12.3". NaN and infinity
// come out as words here, so values for JSON go through JsonNum instead.
std::string Num(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Four significant digits.
std::string Sig(double v) {
  // Suits figures whose size is not known beforehand: 0.0123456 gives "0.01235" and 123456 gives
  // "1.235e+05".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
std::string JsonNum(double v) {
  // Unsolved or absent values arrive here as NaN, and null keeps the document parseable.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  // The fallback: 17 significant digits are enough to restore any finite double.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  // Tries 6 to 16 digits and stops at the first text that parses back to v. 0.1 stops at once,
  // since %g drops trailing zeros, while 1.0 / 3 needs 16 digits.
  for (int p = 6; p < 17; ++p) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*g", p, v);
    if (std::strtod(s, nullptr) == v) return s;
  }
  return buf;
}

// Quotes and escapes text for JSON. Bytes from 0x80 up pass through unchanged, so the result is
// valid UTF-8 only if the input was.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    // A quote or backslash in a path or model name would otherwise end the string early or start
    // an escape.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A JSON object written in order: Add("key", already formatted value).
class JsonObject {
 public:
  // The value is inserted as it stands, so text must come through JsonString, and booleans as
  // "true" or "false". The first call opens the brace and later ones put a comma first; a repeated
  // key is not detected.
  JsonObject& Add(const std::string& key, const std::string& value) {
    text_ += (text_.empty() ? "{" : ",") + JsonString(key) + ":" + value;
    return *this;
  }
  // Integers convert to double on their way here; a bool passed directly would also convert and be
  // written as 1 or 0.
  JsonObject& Add(const std::string& key, double v) { return Add(key, JsonNum(v)); }
  // Closes the brace on a copy, so more members can still be added after a call.
  std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// Items must already be JSON text; an empty list gives "[]".
std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// Takes a column vector, which is why matrix rows are transposed before they are passed in.
std::string JsonVector(const Eigen::Vector3d& v) {
  return JsonArray({JsonNum(v.x()), JsonNum(v.y()), JsonNum(v.z())});
}

// The members every JSON report starts with, so that a reader can tell which command and file an
// object belongs to. It is returned by value for the caller to extend.
JsonObject Head(const Recording& r, const Options& o) {
  JsonObject j;
  j.Add("command", JsonString(o.command))
      .Add("file", JsonString(o.path))
      .Add("kind", JsonString(r.kind))
      .Add("model", JsonString(r.model));
  return j;
}

// First line of a text report, the counterpart of Head. An empty model is left out together with
// its comma, so the brackets hold the kind alone.
std::string HeadLine(const Recording& r, const Options& o, const std::string& what) {
  return "kq-analyze " + o.command + ": " + o.path + " (" + r.kind +
         (r.model.empty() ? "" : ", " + r.model) + "), " + what + "\n";
}

std::string Vec(const Eigen::Vector3d& v, int decimals) {
  return "x " + Num(v.x(), decimals) + "  y " + Num(v.y(), decimals) + "  z " +
         Num(v.z(), decimals);
}

// A positive rate from the options wins over the one measured from arrival times. The result can
// be 0, when no rate is given and the series has fewer than two samples or spans no time.
double RateOf(const Series& s, const Options& o) { return o.rateHz > 0 ? o.rateHz : s.Rate(); }

// The picture's failure as the report's: one line, a non-zero exit.
std::optional<Error> Drawn(const std::string& failure) {
  // An empty string from the drawing calls means success; any other text is the message to report.
  if (failure.empty()) return std::nullopt;
  return Error{ErrorKind::kBadInput, failure};
}

}  // namespace

// Decides each range separately: a positive option replaces the recorded value, and 0 in both
// leaves it unknown. ReadCsv fills in no ranges, so for a CSV log the options are the only source,
// and without them the reports stay in counts.
Ranges RangesOf(const Recording& r, const Options& o) {
  Ranges g = r.ranges;
  if (o.ranges.accG > 0) g.accG = o.ranges.accG;
  if (o.ranges.gyrDps > 0) g.gyrDps = o.ranges.gyrDps;
  if (o.ranges.magMicroTesla > 0) g.magMicroTesla = o.ranges.magMicroTesla;
  return g;
}

// Fits an ellipsoid to the raw magnetometer counts and reports the correction, its quality and the
// limits it was judged by. The offset and matrix are given for raw counts even when the range is
// known; microtesla are added for the radius alone.
Outcome<std::string> MagReport(const Recording& r, const Options& o) {
  const analysis::MagThresholds th;
  const auto fit = analysis::FitEllipsoid(r.mag.counts, th);
  if (!fit) return fit.error();
  // Microtesla per count. With a range of 800 uT this is 800 / 32768 = 0.0244, so a radius of 2000
  // counts prints as 48.83 uT.
  const double uT = RangesOf(r, o).magMicroTesla / kFullScaleCounts;  // 0: unknown
  const auto& f = *fit;
  if (o.pictures) {
    // Scaled copies serve the picture, because the text and JSON below still print the fit in
    // counts.
    std::vector<Eigen::Vector3d> readings = r.mag.counts;
    analysis::EllipsoidFit shown = f;
    if (uT > 0) {
      for (Eigen::Vector3d& m : readings) m *= uT;
      // The offset and radius are lengths and scale with the readings. The soft-iron matrix is a
      // pure ratio and stays as it is.
      shown.hardIron *= uT;
      shown.radius *= uT;
    }
    // Drawn before the output format is chosen, so JSON runs get the picture too, and a drawing
    // failure replaces the whole report.
    if (auto e = Drawn(o.pictures->Mag(readings, shown, uT > 0 ? "uT" : "counts"))) return *e;
  }
  // Built from the same threshold object the fit was given, so the printed limits are the ones
  // applied. Coverage and residual are fractions, hence the factor 100.
  const std::string thresholds = "good: coverage >= " + Num(th.goodCoverage * 100, 0) +
                                 " % and residual <= " + Num(th.goodResidual * 100, 1) +
                                 " %; usable: coverage >= " + Num(th.usableCoverage * 100, 0) +
                                 " % and residual <= " + Num(th.usableResidual * 100, 1) +
                                 " %; no fit below " + Num(th.minCoverage * 100, 0) + " % coverage";
  if (o.json) {
    JsonObject j = Head(r, o);
    std::vector<std::string> rows;
    // Written row by row, so softIron[i][j] in the JSON is row i, column j.
    for (int i = 0; i < 3; ++i) rows.push_back(JsonVector(f.softIron.row(i).transpose()));
    j.Add("samples", static_cast<double>(f.samples))
        .Add("hardIronCounts", JsonVector(f.hardIron))
        .Add("softIron", JsonArray(rows))
        .Add("radiusCounts", f.radius)
        .Add("radiusMicroTesla", uT > 0 ? JsonNum(f.radius * uT) : "null")
        .Add("residualBeforePercent", f.residualBefore * 100)
        .Add("residualAfterPercent", f.residualAfter * 100)
        .Add("coveragePercent", f.coverage * 100)
        .Add("verdict", JsonString(std::string(analysis::MagVerdictName(f.verdict))))
        .Add("thresholds", JsonString(thresholds));
    return j.Text() + "\n";
  }
  std::string s = HeadLine(r, o, std::to_string(f.samples) + " magnetometer samples");
  s += "hard-iron offset    " + Vec(f.hardIron, 1) + " counts\n";
  s += "soft-iron matrix    (symmetric, determinant 1: corrected = W (reading - offset))\n";
  for (int i = 0; i < 3; ++i) {
    s += "                    " + Num(f.softIron(i, 0), 5) + "  " + Num(f.softIron(i, 1), 5) +
         "  " + Num(f.softIron(i, 2), 5) + "\n";
  }
  s += "field radius        " + Num(f.radius, 1) + " counts" +
       (uT > 0 ? " (" + Num(f.radius * uT, 2) + " uT)" : "") + "\n";
  s += "residual RMS        before " + Num(f.residualBefore * 100, 2) + " %, after " +
       Num(f.residualAfter * 100, 2) + " % of the field\n";
  s += "sphere coverage     " + Num(f.coverage * 100, 0) + " % of " +
       std::to_string(analysis::kCoverageBands * analysis::kCoverageSectors) +
       " equal-area regions\n";
  s += "verdict             " + std::string(analysis::MagVerdictName(f.verdict)) + "  (" +
       thresholds + ")\n";
  return s;
}

// Computes an Allan deviation curve for each axis of both sensors, reads noise figures from it and
// builds text and JSON side by side in one pass. A sensor with too few samples is skipped, but an
// analysis error on one axis ends the whole report.
Outcome<std::string> AllanReport(const Recording& r, const Options& o) {
  const Ranges g = RangesOf(r, o);
  struct Sensor {
    const char* name;
    const Series* series;
    double perCount;  // unit per count; 0: counts
    const char* unit;
  };
  // The order matters: index 0 is treated as the gyroscope by the unit conversions below and when
  // the figures are passed on for the noise file.
  const Sensor sensors[] = {
      {"gyroscope", &r.gyr, g.gyrDps / kFullScaleCounts, "deg/s"},
      {"accelerometer", &r.acc, g.accG / kFullScaleCounts, "g"},
  };
  std::string text, json;
  JsonObject j = Head(r, o);
  // One entry per axis for each sensor, in the order of sensors; a skipped sensor leaves its list
  // empty, which the noise file's check relies on.
  std::vector<analysis::NoiseFigures> figures[2];
  std::vector<AllanSensor> drawn;
  bool any = false, bounded = false;
  for (int k = 0; k < 2; ++k) {
    const Sensor& sn = sensors[k];
    // A short series is passed over without an error, so a recording with one usable sensor still
    // gets a report.
    if (sn.series->counts.size() < 16) continue;
    const double rate = RateOf(*sn.series, o);
    const bool physical = sn.perCount > 0;
    const std::string unit = physical ? sn.unit : "counts";
    std::vector<std::string> axesJson;
    // The reference stays valid while the axes are filled in, because drawn grows only here, once
    // per pass of the outer loop.
    AllanSensor& picture = drawn.emplace_back(AllanSensor{sn.name, unit, {}, {}});
    text += std::string(sn.name) + ": " + std::to_string(sn.series->counts.size()) +
            " samples at " + Num(rate, 2) + " Hz (" +
            Num(static_cast<double>(sn.series->counts.size()) / rate, 0) + " s), unit " + unit +
            "\n";
    for (int a = 0; a < 3; ++a) {
      std::vector<double> axis;
      axis.reserve(sn.series->counts.size());
      // Samples are scaled before the analysis, so the curve and figures come out in the sensor's
      // unit already. At a range of 2000 deg/s one count is 0.061 deg/s, and 100 counts enter as
      // 6.1.
      for (const Eigen::Vector3d& c : sn.series->counts)
        axis.push_back(c[a] * (physical ? sn.perCount : 1.0));
      const auto curve = analysis::OverlappingAllan(axis, rate);
      if (!curve)
        return Error{curve.error().kind, std::string(sn.name) + ": " + curve.error().message};
      const analysis::NoiseFigures f = analysis::ReadNoiseFigures(*curve);
      figures[k].push_back(f);
      picture.curves.push_back(*curve);
      picture.figures.push_back(f);
      const char* axisName[] = {"x", "y", "z"};
      // Remembers whether any axis of either sensor has only an upper bound, so the note
      // explaining "<=" is printed once, at the end.
      bounded = bounded || f.biasUpperBound;
      const bool gyro = k == 0;
      std::string white = "white " + Sig(f.whiteDensity) + " " + unit + "/sqrt(Hz)";
      std::string bias = "bias instability " + std::string(f.biasUpperBound ? "<= " : "") +
                         Sig(f.biasInstability) + " " + unit + " (minimum at tau " +
                         Num(f.biasTau, 1) + " s)";
      std::string walk = "random walk " + Sig(f.randomWalk) + " " + unit + "/sqrt(s)";
      // The customary units are derived from deg/s and g, so they are added only when the range is
      // known. They appear in the text; the JSON carries the figures in the unit it names.
      if (physical && gyro) {
        const auto u = analysis::GyroUnits(f);
        white += ", ARW " + Sig(u.arwDegPerSqrtHour) + " deg/sqrt(h)";
        bias += ", " + Sig(u.biasDegPerHour) + " deg/h";
        walk += ", RRW " + Sig(u.rrwDegPerHourSqrtHour) + " deg/h/sqrt(h)";
      } else if (physical) {
        const auto u = analysis::AccelUnits(f);
        white += ", VRW " + Sig(u.vrwMetresPerSecondSqrtHour) + " m/s/sqrt(h)";
        bias += ", " + Sig(u.biasMicroG) + " ug";
      }
      text += std::string("  ") + axisName[a] + "  " + white + "\n     " + bias + "\n     " + walk +
              "\n";
      // The curve goes into the JSON as [tau, deviation] pairs.
      std::vector<std::string> pts;
      for (const auto& p : curve->points)
        pts.push_back(JsonArray({JsonNum(p.tau), JsonNum(p.deviation)}));
      JsonObject ja;
      ja.Add("white", f.whiteDensity)
          .Add("biasInstability", f.biasInstability)
          .Add("biasTau", f.biasTau)
          .Add("biasUpperBound", f.biasUpperBound ? "true" : "false")
          .Add("curveMinimum", f.curveMinimum)
          .Add("randomWalk", f.randomWalk)
          .Add("quantisation", f.quantisation)
          .Add("curve", JsonArray(pts));
      axesJson.push_back(ja.Text());
    }
    JsonObject js;
    js.Add("rateHz", rate).Add("unit", JsonString(unit)).Add("axes", JsonArray(axesJson));
    // Keyed by the sensor's name; a skipped sensor has no member at all.
    j.Add(sn.name, js.Text());
    any = true;
  }
  if (!any) {
    return Error{ErrorKind::kTooFewSamples,
                 "too few gyroscope and accelerometer samples for an Allan deviation (16 needed)"};
  }
  text +=
      "white: the slope -1/2 line at tau = 1 s; random walk: the slope +1/2 line at tau = 3 s "
      "(fitted together with the flat and slope -1 lines); bias instability: the fitted "
      "curve's minimum / 0.664\n";
  if (bounded) {
    text +=
        "<=: the curve still falls at the longest averaging time trusted (a tenth of the "
        "recording): record longer to see the floor\n";
  }
  if (o.pictures) {
    if (auto e = Drawn(o.pictures->Allan(drawn))) return *e;
  }
  if (!o.noiseFile.empty()) {
    // The file is in SI units and covers both sensors, so counts or a single sensor will not do.
    // Checking before the file is opened leaves an existing one untouched on this error.
    if (!(g.gyrDps > 0) || !(g.accG > 0) || figures[0].empty() || figures[1].empty()) {
      return Error{ErrorKind::kBadInput,
                   "the noise file needs gyroscope and accelerometer samples and both ranges "
                   "(from a range frame, or --gyr-range and --acc-range)"};
    }
    // The gyroscope's rate stands for both sensors as the update rate.
    const auto si = analysis::ToImuNoiseSi(figures[0], figures[1], RateOf(r.gyr, o));
    std::ofstream out(o.noiseFile);
    out << "accelerometer_noise_density: " << JsonNum(si.accelNoiseDensity)
        << "  # m/s^2/sqrt(Hz)\n"
        << "accelerometer_random_walk: " << JsonNum(si.accelRandomWalk) << "  # m/s^3/sqrt(Hz)\n"
        << "gyroscope_noise_density: " << JsonNum(si.gyroNoiseDensity) << "  # rad/s/sqrt(Hz)\n"
        << "gyroscope_random_walk: " << JsonNum(si.gyroRandomWalk) << "  # rad/s^2/sqrt(Hz)\n"
        << "update_rate: " << JsonNum(si.rateHz) << "  # Hz\n";
    // One test covers both failures: a stream that could not be opened stays failed through the
    // writes, and flushing brings out errors of buffered output.
    if (!out.flush()) return Error{ErrorKind::kBadInput, o.noiseFile + ": cannot be written"};
    text += "noise file written: " + o.noiseFile + " (the largest axis of each sensor, SI)\n";
  }
  // Comes after the picture and the noise file, so both are made for JSON as well; the line saying
  // the noise file was written is in the text only.
  if (o.json) return j.Text() + "\n";
  return HeadLine(r, o, "Allan deviation") + text;
}

// Calibrates bias and scale from the rests on the six faces. A missing face does not fail the
// report: its axis is shown as unsolved and the other axes keep their figures.
Outcome<std::string> AccelReport(const Recording& r, const Options& o) {
  const double rate = RateOf(r.acc, o);
  // Written as a negated comparison so that NaN is refused along with 0. The rate is also the
  // divisor for the seconds in the face table.
  if (!(rate > 0)) {
    return Error{ErrorKind::kTooFewSamples, "too few accelerometer samples for a calibration"};
  }
  const auto cal = analysis::CalibrateSixFace(r.acc.counts, rate);
  if (!cal) return cal.error();
  const auto& c = *cal;
  if (o.pictures) {
    if (auto e = Drawn(o.pictures->Accel(c))) return *e;
  }
  // 0 when the range is unknown; the table then leaves out the mg and nominal columns.
  const double gPerCount = RangesOf(r, o).accG / kFullScaleCounts;
  const char* axisName[] = {"x", "y", "z"};
  if (o.json) {
    JsonObject j = Head(r, o);
    std::vector<std::string> faces, missing;
    for (int f = 0; f < analysis::kFaces; ++f) {
      const auto& fs = c.faces[static_cast<std::size_t>(f)];
      JsonObject jf;
      // Each face gets an entry, present or not, so the array has a fixed length. The residual of
      // an absent face is passed as NaN and becomes null.
      jf.Add("face", JsonString(std::string(analysis::FaceName(static_cast<analysis::Face>(f)))))
          .Add("present", fs.present ? "true" : "false")
          .Add("rests", fs.rests)
          .Add("samples", static_cast<double>(fs.samples))
          .Add("meanCounts", JsonVector(fs.mean))
          .Add("residualG", JsonNum(fs.present ? fs.residual : NAN));
      faces.push_back(jf.Text());
    }
    for (auto f : c.missing) missing.push_back(JsonString(std::string(analysis::FaceName(f))));
    j.Add("biasCounts", JsonVector(c.bias))
        .Add("scaleCountsPerG", JsonVector(c.scale))
        .Add("axisSolved",
             JsonArray({c.axisSolved[0] ? "true" : "false", c.axisSolved[1] ? "true" : "false",
                        c.axisSolved[2] ? "true" : "false"}))
        .Add("rests", static_cast<double>(c.rests.size()))
        .Add("faces", JsonArray(faces))
        .Add("missing", JsonArray(missing));
    return j.Text() + "\n";
  }
  std::string s = HeadLine(r, o, std::to_string(c.rests.size()) + " rests found");
  const bool physical = gPerCount > 0;
  s += physical ? "axis   bias counts       mg   scale counts/g   x nominal\n"
                : "axis   bias counts   scale counts/g\n";
  for (int a = 0; a < 3; ++a) {
    char row[160];
    if (!c.axisSolved[static_cast<std::size_t>(a)]) {
      std::snprintf(row, sizeof row, "  %s    not solved: a face is missing\n", axisName[a]);
    } else if (physical) {
      // With a 16 g range a count is 1/2048 g: a bias of 20 counts prints as 9.766 mg, and a scale
      // of 2050 counts/g as 1.00098 times nominal.
      std::snprintf(row, sizeof row, "  %s  %12.2f %8.3f %16.3f %11.5f\n", axisName[a], c.bias[a],
                    c.bias[a] * gPerCount * 1000, c.scale[a], c.scale[a] * gPerCount);
    } else {
      std::snprintf(row, sizeof row, "  %s  %12.2f %16.3f\n", axisName[a], c.bias[a], c.scale[a]);
    }
    s += row;
  }
  s += "face  rests  seconds  residual (% of 1 g)\n";
  for (int f = 0; f < analysis::kFaces; ++f) {
    const auto& fs = c.faces[static_cast<std::size_t>(f)];
    const std::string name(analysis::FaceName(static_cast<analysis::Face>(f)));
    char row[160];
    if (!fs.present) {
      // Three cases: the face was not seen, it was seen but its axis could not be solved and the
      // residual is NaN, or it has a residual.
      std::snprintf(row, sizeof row, "  %s  missing\n", name.c_str());
    } else if (std::isnan(fs.residual)) {
      std::snprintf(row, sizeof row, "  %s  %5d  %7.1f  - (axis not solved)\n", name.c_str(),
                    fs.rests, static_cast<double>(fs.samples) / rate);
    } else {
      // Duration comes from the sample count: 500 samples at 100 Hz print as 5.0 seconds. The
      // residual is a fraction of 1 g, shown in percent.
      std::snprintf(row, sizeof row, "  %s  %5d  %7.1f  %.4f\n", name.c_str(), fs.rests,
                    static_cast<double>(fs.samples) / rate, fs.residual * 100);
    }
    s += row;
  }
  if (!c.missing.empty()) {
    s += "missing faces:";
    for (auto f : c.missing) s += " " + std::string(analysis::FaceName(f));
    s += "\n";
  }
  return s;
}

// Compares each Euler frame with the quaternion paired to it and reports the disagreement, the
// lost frames and the spread of frame intervals.
Outcome<std::string> CheckReport(const Recording& r, const Options& o) {
  analysis::CheckOptions co;
  // Frames a second from the options become a period: 200 Hz gives 0.005 s. Without the option the
  // default of CheckOptions stands.
  if (o.rateHz > 0) co.nominalPeriod = 1.0 / o.rateHz;
  // Caught here to give a message that names the likely cause: a capture holding only one of the
  // two frame kinds yields no pairs, just a count of unpaired frames.
  if (r.attitude.empty()) {
    return Error{ErrorKind::kTooFewSamples,
                 "no Euler frame with a quaternion frame beside it: the check needs the module "
                 "to send both"};
  }
  const auto ck = analysis::CheckAttitude(r.attitude, co);
  if (!ck) return ck.error();
  const auto& c = *ck;
  if (o.pictures) {
    // The picture receives the same options as the check, so both work from one flagging limit.
    if (auto e = Drawn(o.pictures->Check(r.attitude, c, co))) return *e;
  }
  if (o.json) {
    JsonObject j = Head(r, o);
    std::vector<std::string> hist, flagged, vertical;
    // The JSON lists hold every bin and every frame index, including empty bins and the flagged
    // frames that the text cuts off after ten.
    for (auto n : c.intervals.counts) hist.push_back(JsonNum(static_cast<double>(n)));
    for (auto i : c.flagged) flagged.push_back(JsonNum(static_cast<double>(i)));
    for (auto i : c.nearVertical) vertical.push_back(JsonNum(static_cast<double>(i)));
    j.Add("frames", static_cast<double>(c.frames))
        .Add("maxDeg", c.maxDeg)
        .Add("maxAtFrame", static_cast<double>(c.maxAt))
        .Add("rmsDeg", c.rmsDeg)
        .Add("flagDeg", co.flagDeg)
        .Add("flagged", JsonArray(flagged))
        .Add("nearVertical", JsonArray(vertical))
        .Add("periodSeconds", c.period)
        .Add("dropped", static_cast<double>(c.dropped))
        .Add("decoderDropped", static_cast<double>(r.decoderDropped))
        .Add("unpaired", static_cast<double>(r.unpaired))
        .Add("histogramBinSeconds", c.intervals.binWidth)
        .Add("histogram", JsonArray(hist));
    return j.Text() + "\n";
  }
  std::string s = HeadLine(r, o, std::to_string(c.frames) + " attitude frames");
  s += "conventions         ZYX Euler angles (yaw, pitch, roll); quaternion q0 (scalar) q1 q2 q3, "
       "body to world\n";
  s += "quaternion vs Euler max " + Num(c.maxDeg, 3) + " deg (frame " + std::to_string(c.maxAt) +
       "), RMS " + Num(c.rmsDeg, 3) + " deg; the wire's rounding allows " +
       Num(analysis::kWireFloorDeg, 2) + " deg\n";
  s +=
      "above " + Num(co.flagDeg, 1) + " deg        " + std::to_string(c.flagged.size()) + " frames";
  // At most ten frame numbers are listed, after a colon and parted by commas. Twelve flagged
  // frames give ten numbers and then ", ..."; none gives just the count.
  for (std::size_t i = 0; i < c.flagged.size() && i < 10; ++i) {
    s += (i ? ", " : ": ") + std::to_string(c.flagged[i]);
  }
  s += c.flagged.size() > 10 ? ", ...\n" : "\n";
  s += "near +-90 deg pitch " + std::to_string(c.nearVertical.size()) +
       " frames (|pitch| >= " + Num(co.nearVerticalDeg, 0) + " deg: yaw and roll couple)\n";
  s += "frame period        " + Num(c.period * 1000, 2) + " ms; " + std::to_string(c.dropped) +
       " frames lost in " + std::to_string(c.gaps.size()) + " gaps; " +
       std::to_string(r.decoderDropped) + " dropped by the decoder; " + std::to_string(r.unpaired) +
       " without a partner\n";
  s += "frame intervals (ms)\n";
  // Starting at 1 keeps the bar's division below defined even if all bins were empty.
  std::size_t most = 1;
  for (auto n : c.intervals.counts) most = std::max(most, n);
  for (std::size_t b = 0; b < c.intervals.counts.size(); ++b) {
    const auto n = c.intervals.counts[b];
    if (n == 0) continue;
    // The last bin has no upper edge and gathers all longer intervals. With 1 ms bins, bin 9 reads
    // "9.0 - 10.0", or "9.0 and more" if it is the last.
    const bool last = b + 1 == c.intervals.counts.size();
    // Bars are scaled so that the fullest bin has 40 marks. With a peak of 1000, a bin of 250 gets
    // 10, and a bin of 10, which integer division takes to 0, still gets 1 so that rare intervals
    // stay visible.
    s += "  " + Num(static_cast<double>(b) * c.intervals.binWidth * 1000, 1) +
         (last ? " and more"
               : " - " + Num(static_cast<double>(b + 1) * c.intervals.binWidth * 1000, 1)) +
         "  " + std::to_string(n) + "  " +
         std::string(std::max<std::size_t>(1, n * 40 / most), '#') + "\n";
  }
  return s;
}

// Commands match exactly, case included. A new one needs its branch here and its name in the error
// message.
Outcome<std::string> Report(const Recording& r, const Options& o) {
  if (o.command == "mag") return MagReport(r, o);
  if (o.command == "allan") return AllanReport(r, o);
  if (o.command == "accel") return AccelReport(r, o);
  if (o.command == "check") return CheckReport(r, o);
  return Error{ErrorKind::kBadInput,
               "unknown command \"" + o.command + "\" (mag, allan, accel, check)"};
}

}  // namespace kq::analyze
