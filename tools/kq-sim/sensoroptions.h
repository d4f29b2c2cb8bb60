// The command-line options that shape the simulated readings: the motion script, the sensor
// errors in the units users quote (turned into the error model's units here) and the ranges
// the counts follow. One table gives each option's name, value, help line and check.
#ifndef KQ_SIM_SENSOROPTIONS_H
#define KQ_SIM_SENSOROPTIONS_H

#include <string>

#include "simmodule.h"

namespace kq::sim {

// Whether name (e.g. "--gyro-arw") is one of these options.
bool IsSensorOption(const std::string& name);

// Applies option name with its value to config: an empty string, or the message that tells
// what is wrong with the value. Any error option switches the readings to the error model
// (every error not given is zero there).
std::string ApplySensorOption(const std::string& name, const std::string& value,
                              SimConfig* config);

// The options' lines for --help.
std::string SensorOptionsHelp();

}  // namespace kq::sim

#endif  // KQ_SIM_SENSOROPTIONS_H
