/*
 * Turns sensor and motion options into changes to a SimConfig, driven by the table kOptions.
 * ApplySensorOption finds the row, parses the text with Numbers, checks count and bounds, and then
 * calls the row's apply, which converts units and stores the result. The apply functions check
 * nothing themselves and rely on that order. Expected and SensorOptionsHelp read the same rows, so
 * messages quote the bounds that are enforced and the help lists the names that are accepted.
 */
#include "sensoroptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <vector>

namespace kq::sim {

namespace {

using analysis::SensorErrors;
using Values = std::vector<double>;

// What an option takes: one number for every axis or one per axis, exactly three, nine, one,
// one whole number, or a motion script's name.
enum class Shape { kPerAxis, kVector, kMatrix, kScalar, kWhole, kMotion };

// One row of the option table. name includes the leading dashes and is compared whole. For kMotion
// the bounds are not used and apply is null, since ApplySensorOption handles that shape itself.
struct SensorOption {
  const char* name;
  const char* value;  // as --help shows it
  Shape shape;
  double lo, hi;  // bounds of each number
  const char* help;
  void (*apply)(SimConfig& c, const Values& v);  // v: the numbers, per axis when kPerAxis
};

// Creates the error model on first use, so a config that gets only motion or range options keeps
// errors empty. An option that sets a zero, such as --gyro-bias 0, still creates it.
SensorErrors& Errors(SimConfig& c) {
  if (!c.errors) c.errors.emplace();
  return *c.errors;
}

// The cast loses nothing only because kWhole rows are bounded to 1 to 65535 and fractions are
// refused before apply runs.
uint16_t Whole(double v) { return static_cast<uint16_t>(v); }

// deg/sqrt(h) = (deg/s)/sqrt(Hz) * 60; deg/h = deg/s * 3600; deg/h/sqrt(h) = (deg/s)/sqrt(s)
// * 3600 * 60.
constexpr double kPerSqrtHour = 60.0, kPerHour = 3600.0;

// The order here is the order of the help. Each apply may index v without a check: three entries
// for kPerAxis and kVector, nine for kMatrix, one otherwise. A new row of any shape but kMotion
// needs an apply.
constexpr SensorOption kOptions[] = {
    {"--motion", "SCRIPT", Shape::kMotion, 0, 0,
     "the motion: default (sways and turns), still (level and still,\n"
     "for noise figures), tumble (turns through every direction within a\n"
     "minute, for the magnetometer), six-face (rests on each face in turn,\n"
     "+z +x -x +y -z -y, for --face-rest seconds with 2 s of turning\n"
     "between, and again, for the accelerometer)",
     nullptr},
    {"--face-rest", "SECONDS", Shape::kScalar, 0.5, 3600,
     "six-face: the rest on each face (default 5)",
     [](SimConfig& c, const Values& v) { c.motion.faceRestS = v[0]; }},
    {"--gyro-bias", "DPS[,Y,Z]", Shape::kPerAxis, -1000, 1000,
     "gyroscope bias, deg/s (A5 57 FC takes it out)",
     [](SimConfig& c, const Values& v) {
       for (int i = 0; i < 3; ++i) Errors(c).gyr[i].bias = v[i];
     }},
    {"--gyro-arw", "DEG_PER_SQRT_H[,Y,Z]", Shape::kPerAxis, 0, 1000,
     "gyroscope white noise as angle random walk, deg/sqrt(h)\n"
     "(noise density deg/s/sqrt(Hz) x 60)",
     [](SimConfig& c, const Values& v) {
       // 0.3 deg/sqrt(h) is stored as 0.3 / 60 = 0.005 deg/s/sqrt(Hz).
       for (int i = 0; i < 3; ++i) Errors(c).gyr[i].noiseDensity = v[i] / kPerSqrtHour;
     }},
    {"--gyro-bias-instability", "DEG_PER_H[,Y,Z]", Shape::kPerAxis, 0, 1e6,
     "gyroscope bias instability (flicker), deg/h: the Allan\n"
     "deviation's floor is 0.664 times it",
     [](SimConfig& c, const Values& v) {
       // 36 deg/h is stored as 0.01 deg/s.
       for (int i = 0; i < 3; ++i) Errors(c).gyr[i].biasInstability = v[i] / kPerHour;
     }},
    {"--gyro-rrw", "DEG_PER_H_PER_SQRT_H[,Y,Z]", Shape::kPerAxis, 0, 1e6,
     "gyroscope rate random walk, deg/h/sqrt(h)",
     [](SimConfig& c, const Values& v) {
       // The divisor is 3600 * 60 = 216000, so 216 deg/h/sqrt(h) is stored as 0.001.
       for (int i = 0; i < 3; ++i)
         Errors(c).gyr[i].rateRandomWalk = v[i] / (kPerHour * kPerSqrtHour);
     }},
    {"--acc-bias", "MG[,Y,Z]", Shape::kPerAxis, -4000, 4000, "accelerometer bias, mg",
     [](SimConfig& c, const Values& v) {
       // Stored in g: 20 mg becomes 0.02.
       for (int i = 0; i < 3; ++i) Errors(c).acc[i].bias = v[i] / 1000.0;
     }},
    {"--acc-scale", "FACTOR[,Y,Z]", Shape::kPerAxis, 0.5, 2,
     "accelerometer scale, read per true (e.g. 1.002)",
     [](SimConfig& c, const Values& v) {
       for (int i = 0; i < 3; ++i) Errors(c).acc[i].scale = v[i];
     }},
    {"--acc-noise", "UG_PER_SQRT_HZ[,Y,Z]", Shape::kPerAxis, 0, 1e6,
     "accelerometer white noise density (velocity random walk),\n"
     "ug/sqrt(Hz) (100 ug/sqrt(Hz) is 0.059 m/s/sqrt(h))",
     [](SimConfig& c, const Values& v) {
       for (int i = 0; i < 3; ++i) Errors(c).acc[i].noiseDensity = v[i] * 1e-6;
     }},
    {"--mag-hard", "X,Y,Z", Shape::kVector, -10000, 10000,
     "magnetometer hard-iron offset, uT\n"
     "(reading = soft-iron matrix x field + hard-iron offset)",
     [](SimConfig& c, const Values& v) { Errors(c).mag.hardIron = {v[0], v[1], v[2]}; }},
    {"--mag-soft", "M11,M12,...,M33", Shape::kMatrix, -10, 10,
     "magnetometer soft-iron matrix, nine numbers row by row\n"
     "(default the identity; a singular matrix is refused)",
     [](SimConfig& c, const Values& v) {
       Eigen::Matrix3d m;
       // Eigen's comma initializer fills row by row whatever the storage order, which matches the
       // order the option promises.
       m << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
       Errors(c).mag.softIron = m;
     }},
    {"--mag-field", "UT", Shape::kScalar, 1, 10000,
     "the earth field's strength the magnetometer sees, uT\n"
     "(default 49.2: 20 uT north, 45 uT down)",
     [](SimConfig& c, const Values& v) { Errors(c).mag.fieldStrength = v[0]; }},
    {"--mag-noise", "UT", Shape::kScalar, 0, 1000,
     "magnetometer white noise, uT per sample (standard deviation)",
     [](SimConfig& c, const Values& v) { Errors(c).mag.noise = v[0]; }},
    {"--acc-range", "G", Shape::kWhole, 1, 65535,
     "accelerometer full scale, +-g, whole (default 8)",
     [](SimConfig& c, const Values& v) { c.ranges.accG = Whole(v[0]); }},
    {"--gyr-range", "DPS", Shape::kWhole, 1, 65535,
     "gyroscope full scale, +-deg/s, whole (default 2000)",
     [](SimConfig& c, const Values& v) { c.ranges.gyrDps = Whole(v[0]); }},
    {"--mag-range", "UT", Shape::kWhole, 1, 65535,
     "magnetometer full scale, +-uT, whole (default 4800)",
     [](SimConfig& c, const Values& v) { c.ranges.magMicroTesla = Whole(v[0]); }},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown name.
const SensorOption* Find(const std::string& name) {
  for (const SensorOption& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// The comma-separated numbers of text, or nothing when one is not a number.
bool Numbers(const std::string& text, Values* out) {
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(item.c_str(), &end);
    // An empty item catches "1,,2", and a leftover character catches "3x". errno catches a number
    // outside the range of double, and isfinite catches "inf" and "nan", which strtod accepts.
    // Numbers before the bad one are already in out, so a caller must drop it on false.
    if (item.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    out->push_back(v);
  }
  // getline gives no empty last item for "1,2,", so the trailing comma has to be looked for here.
  return !text.empty() && text.back() != ',';
}

// Stream formatting drops trailing zeros and keeps six significant digits: 0.5 stays "0.5" and 1e6
// reads "1e+06".
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// What a good value looks like, for the message about a bad one.
std::string Expected(const SensorOption& o) {
  const std::string bounds = Number(o.lo) + " to " + Number(o.hi);
  switch (o.shape) {
    case Shape::kPerAxis:
      return "one number for every axis or three, x,y,z, each " + bounds;
    case Shape::kVector:
      return "three numbers x,y,z, each " + bounds;
    case Shape::kMatrix:
      return "nine numbers, row by row, each " + bounds + ", not singular";
    case Shape::kScalar:
      return "a number " + bounds;
    case Shape::kWhole:
      return "a whole number " + bounds;
    case Shape::kMotion:
      return MotionScriptNames();
  }
  return {};
}

}  // namespace

bool IsSensorOption(const std::string& name) { return Find(name) != nullptr; }

// Returns an empty string on success, otherwise the message to show. config is written only after
// every check has passed, so a refused value leaves it as it was.
std::string ApplySensorOption(const std::string& name, const std::string& value,
                              SimConfig* config) {
  const SensorOption* o = Find(name);
  if (o == nullptr) return "unknown option '" + name + "'";
  const std::string bad =
      "invalid value for " + name + ": '" + value + "' (" + Expected(*o) + ")";
  // This shape has to return here: its text is not a number and its apply is null.
  if (o->shape == Shape::kMotion) {
    return ParseMotionScript(value, &config->motion.script) ? "" : bad;
  }
  Values v;
  if (!Numbers(value, &v)) return bad;
  // For kPerAxis anything but one number is held to three, so "1,2" is refused.
  const std::size_t want = o->shape == Shape::kMatrix   ? 9
                           : o->shape == Shape::kVector ? 3
                           : o->shape == Shape::kPerAxis ? (v.size() == 1 ? 1 : 3)
                                                         : 1;
  if (v.size() != want) return bad;
  for (const double x : v) {
    if (!(x >= o->lo && x <= o->hi)) return bad;
    // The value is tested, not its spelling, so "8.0" passes and "8.5" does not.
    if (o->shape == Shape::kWhole && x != std::floor(x)) return bad;
  }
  if (o->shape == Shape::kMatrix) {
    Eigen::Matrix3d m;
    m << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
    // The limit also refuses matrices that are merely close to singular: 0.005 on the diagonal and
    // zeros elsewhere give 1.25e-7.
    if (std::fabs(m.determinant()) < 1e-6) return bad;
  }
  // Spreads a single number over the axes, since apply reads v[0] to v[2]: "2" becomes 2, 2, 2.
  if (v.size() == 1 && o->shape == Shape::kPerAxis) v.assign(3, v[0]);
  o->apply(*config, v);
  return {};
}

std::string SensorOptionsHelp() {
  std::string text;
  for (const SensorOption& o : kOptions) {
    std::string head = std::string("  ") + o.name + " " + o.value;
    // The help starts in column 30, or on the next line after a long head.
    const std::size_t column = 22;
    // At least two spaces must separate head and help. "  --motion SCRIPT" has 17 characters and
    // is padded with five; "  --face-rest SECONDS" has 21, so its help moves to the next line.
    head += head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                      : "\n" + std::string(column, ' ');
    std::string help = o.help;
    // Indents the continuation lines of the help. The step skips the newline and the spaces just
    // inserted, so the same newline is not found again.
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += column + 1)
      help.insert(at + 1, std::string(column, ' '));
    text += head + help + "\n";
  }
  return text;
}

}  // namespace kq::sim
