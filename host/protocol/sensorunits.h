// Sensor counts in physical units. A count is 1/32768 of the sensor's full-scale range, so a
// value in units needs the module's range; a range that is not known gives no value, never a
// guess.
#ifndef KQ_PROTOCOL_SENSORUNITS_H
#define KQ_PROTOCOL_SENSORUNITS_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/livedata.h"

namespace kq {

// The unit of each sensor's values, in the order of SensorRanges.
inline constexpr std::string_view kSensorUnits[3] = {"g", "deg/s", "uT"};

// Per sensor: the range of the module's own range frame when one came, else the given one.
SensorRanges KnownRanges(const LiveData& live, const SensorRanges& given);

// The value of a sensor's counts for its full-scale range: counts x range / 32768; none when
// the range is not known (0).
std::optional<double> InUnits(int16_t counts, uint16_t fullScale);

// The x, y, z of sensor 0 (acc), 1 (gyr) or 2 (mag) in units for the ranges `known`: none
// before the sensor's first frame or while its range is not known.
std::optional<std::array<double, 3>> SensorInUnits(const LiveData& live, int sensor,
                                                   const SensorRanges& known);

// Ranges as they are written in an option: up to three whole numbers 1..65535 in the order
// acc, gyr, mag, separated by commas ("16,2000,4900"); an empty or missing field leaves that
// range unknown ("16,2000", ",,4900"), an empty text leaves all three. None for anything else.
std::optional<SensorRanges> ParseRanges(std::string_view text);
// The text ParseRanges reads back: "16,2000,4900", "16,2000", ",,4900", "" when none is known.
std::string RangesText(const SensorRanges& ranges);

}  // namespace kq

#endif  // KQ_PROTOCOL_SENSORUNITS_H
