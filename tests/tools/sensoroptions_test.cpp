/*
 * Feeds option names and their text values to ApplySensorOption and looks at what lands in a
 * SimConfig, or at the message that comes back. Accepted and refused values are tables of cases
 * run by one loop each, and each case starts from a fresh SimConfig, so nothing carries over. An
 * empty returned string means the value was taken; otherwise the text must name the option, quote
 * the value and say what would fit. The last test ties the help text to IsSensorOption through a
 * list of names kept by hand.
 */
#include "sensoroptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kq::sim {
namespace {

// A value in the units users quote lands in the error model's units, on the axes named.
TEST(SensorOptions, ValuesInTheUnitsUsersQuote) {
  // Options are applied in order to one configuration, then check looks at the sum of them.
  struct Case {
    std::vector<std::pair<const char*, const char*>> options;
    std::function<void(const SimConfig&)> check;
  };
  // The static fallback lets a check go on and report its failures when errors was never set,
  // instead of dereferencing an empty optional. It must be static because the lambda returns a
  // reference.
  auto errors = [](const SimConfig& c) -> const analysis::SensorErrors& {
    EXPECT_TRUE(c.errors.has_value());
    static const analysis::SensorErrors none;
    return c.errors ? *c.errors : none;
  };
  const Case cases[] = {
      {{{"--gyro-bias", "0.5"}},
       [&](const SimConfig& c) {
         // A single number goes to all three axes.
         for (int i = 0; i < 3; ++i) EXPECT_EQ(errors(c).gyr[i].bias, 0.5) << i;
       }},
      {{{"--gyro-bias", "0.5,-0.25,1e-1"}},
       [&](const SimConfig& c) {
         EXPECT_EQ(errors(c).gyr[0].bias, 0.5);
         EXPECT_EQ(errors(c).gyr[1].bias, -0.25);
         EXPECT_EQ(errors(c).gyr[2].bias, 0.1);
       }},
      // deg/sqrt(h) / 60 = (deg/s)/sqrt(Hz); deg/h / 3600 = deg/s; deg/h/sqrt(h) / 216000.
      {{{"--gyro-arw", "1.2"}, {"--gyro-bias-instability", "36,72,0"}, {"--gyro-rrw", "216"}},
       [&](const SimConfig& c) {
         for (int i = 0; i < 3; ++i) {
           // 1.2 / 60 = 0.02 and, below, 216 / 216000 = 0.001. These are compared with a tolerance
           // of a few units in the last place, since a conversion may round; values taken without
           // conversion are compared exactly.
           EXPECT_DOUBLE_EQ(errors(c).gyr[i].noiseDensity, 0.02) << i;
           EXPECT_DOUBLE_EQ(errors(c).gyr[i].rateRandomWalk, 0.001) << i;
         }
         // 36 / 3600 = 0.01 and 72 / 3600 = 0.02, each on its own axis.
         EXPECT_DOUBLE_EQ(errors(c).gyr[0].biasInstability, 0.01);
         EXPECT_DOUBLE_EQ(errors(c).gyr[1].biasInstability, 0.02);
         EXPECT_EQ(errors(c).gyr[2].biasInstability, 0);
       }},
      // mg to g, ug/sqrt(Hz) to g/sqrt(Hz); the scale as given.
      {{{"--acc-bias", "20,-15,10"}, {"--acc-scale", "1.002,0.998,1"}, {"--acc-noise", "150"}},
       [&](const SimConfig& c) {
         EXPECT_DOUBLE_EQ(errors(c).acc[0].bias, 0.020);
         EXPECT_DOUBLE_EQ(errors(c).acc[1].bias, -0.015);
         EXPECT_DOUBLE_EQ(errors(c).acc[2].bias, 0.010);
         EXPECT_EQ(errors(c).acc[0].scale, 1.002);
         EXPECT_EQ(errors(c).acc[1].scale, 0.998);
         for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(errors(c).acc[i].noiseDensity, 150e-6);
       }},
      {{{"--mag-hard", "12,-20,30"},
        {"--mag-soft", "1.08,0.03,0,0.03,0.95,-0.02,0,-0.02,1"},
        {"--mag-field", "50"},
        {"--mag-noise", "0.2"}},
       [&](const SimConfig& c) {
         const analysis::MagErrors& m = errors(c).mag;
         EXPECT_EQ(m.hardIron, Eigen::Vector3d(12, -20, 30));
         Eigen::Matrix3d soft;
         soft << 1.08, 0.03, 0, 0.03, 0.95, -0.02, 0, -0.02, 1;
         EXPECT_EQ(m.softIron, soft);  // row by row
         EXPECT_EQ(m.fieldStrength, 50);
         EXPECT_EQ(m.noise, 0.2);
       }},
      // The motion and the ranges leave the readings' errors as they are.
      {{{"--motion", "six-face"}, {"--face-rest", "3.5"}, {"--acc-range", "4"},
        {"--gyr-range", "250"}, {"--mag-range", "100"}},
       [](const SimConfig& c) {
         // Errors must stay absent, not merely zero: setting a motion or a range may not create
         // the error model.
         EXPECT_FALSE(c.errors.has_value());
         EXPECT_EQ(c.motion.script, MotionScript::kSixFace);
         EXPECT_EQ(c.motion.faceRestS, 3.5);
         EXPECT_EQ(c.ranges.accG, 4);
         EXPECT_EQ(c.ranges.gyrDps, 250);
         EXPECT_EQ(c.ranges.magMicroTesla, 100);
       }},
      {{{"--motion", "still"}},
       [](const SimConfig& c) { EXPECT_EQ(c.motion.script, MotionScript::kStill); }},
      {{{"--motion", "tumble"}},
       [](const SimConfig& c) { EXPECT_EQ(c.motion.script, MotionScript::kTumble); }},
  };
  for (const Case& k : cases) {
    SimConfig config;
    std::string trace;
    for (const auto& [name, value] : k.options) {
      trace += std::string(name) + " " + value + " ";
      // The second and third options of a case must add to the errors the first one created, not
      // replace them.
      EXPECT_EQ(ApplySensorOption(name, value, &config), "") << name << " " << value;
    }
    SCOPED_TRACE(trace);
    k.check(config);
  }
}

// A value that does not fit is refused with a message that says what would, and leaves the
// configuration as it was.
TEST(SensorOptions, BadValuesAreRefusedClearly) {
  // The field says is a fragment looked for anywhere in the message, so it can pin just the count
  // of numbers, just the range, or both.
  struct Case {
    const char* name;
    const char* value;
    const char* says;
  };
  // Covers wrong counts, empty fields, a trailing comma, non-finite numbers and values outside the
  // range. The singular matrix has a second row that is twice its first, so its determinant is 0
  // although all nine numbers are present.
  const Case cases[] = {
      {"--gyro-arw", "x", "one number for every axis or three, x,y,z, each 0 to 1000"},
      {"--gyro-arw", "-1", "each 0 to 1000"},
      {"--gyro-arw", "", "one number for every axis or three"},
      {"--gyro-bias", "1,2", "one number for every axis or three"},
      {"--gyro-bias", "1,2,3,4", "one number for every axis or three"},
      {"--gyro-bias", "1,,2", "one number for every axis or three"},
      {"--gyro-bias", "1,2,3,", "one number for every axis or three"},
      {"--gyro-bias", "inf", "each -1000 to 1000"},
      {"--acc-noise", "nan", "each 0 to 1e+06"},
      {"--acc-scale", "0", "each 0.5 to 2"},
      {"--acc-bias", "5000", "each -4000 to 4000"},
      {"--mag-hard", "5", "three numbers x,y,z"},
      {"--mag-soft", "1,0,0,0,1,0,0,0", "nine numbers, row by row"},
      {"--mag-soft", "1,2,3,2,4,6,0,0,1", "not singular"},
      {"--mag-field", "0", "a number 1 to 10000"},
      {"--mag-noise", "-0.1", "a number 0 to 1000"},
      {"--face-rest", "0.1", "a number 0.5 to 3600"},
      {"--acc-range", "2.5", "a whole number 1 to 65535"},
      {"--gyr-range", "0", "a whole number 1 to 65535"},
      {"--mag-range", "70000", "a whole number 1 to 65535"},
      {"--motion", "spin", "default, still, tumble or six-face"},
  };
  for (const Case& k : cases) {
    SimConfig config;
    const std::string error = ApplySensorOption(k.name, k.value, &config);
    // With a start position of 0, rfind returns 0 only if the message begins with this text, for
    // example "invalid value for --gyro-arw: 'x' (".
    EXPECT_EQ(error.rfind(std::string("invalid value for ") + k.name + ": '" + k.value + "' (", 0),
              0u)
        << error;
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
    EXPECT_FALSE(config.errors.has_value()) << k.name;
    EXPECT_EQ(config.motion.script, MotionScript::kDefault);
    EXPECT_EQ(config.ranges.accG, kAccRangeG);
  }
  // A mere prefix of real option names must not count as an option.
  EXPECT_FALSE(IsSensorOption("--gyro"));
  EXPECT_TRUE(IsSensorOption("--mag-soft"));
}

// Every option is in the help, each line fits the help's width.
TEST(SensorOptions, HelpNamesEveryOption) {
  const std::string help = SensorOptionsHelp();
  for (const char* name :
       {"--motion", "--face-rest", "--gyro-bias", "--gyro-arw", "--gyro-bias-instability",
        "--gyro-rrw", "--acc-bias", "--acc-scale", "--acc-noise", "--mag-hard", "--mag-soft",
        "--mag-field", "--mag-noise", "--acc-range", "--gyr-range", "--mag-range"}) {
    // The space after the name keeps --gyro-bias from being found in the entry for
    // --gyro-bias-instability.
    EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
    EXPECT_TRUE(IsSensorOption(name)) << name;
  }
  std::stringstream in(help);
  for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 92u) << line;
}

}  // namespace
}  // namespace kq::sim
