/*
 * Scales raw sensor counts by full-scale ranges and converts those ranges to and from option text.
 * KnownRanges settles which ranges apply, and SensorInUnits uses its result through InUnits. A
 * range of 0 stands for unknown throughout, which is why ParseRanges refuses a written 0 and
 * RangesText leaves such a field empty.
 */
#include "protocol/sensorunits.h"

#include <charconv>

#include "protocol/numberformat.h"

namespace kq {

SensorRanges KnownRanges(const LiveData& live, const SensorRanges& given) {
  SensorRanges known;
  for (int i = 0; i < 3; ++i) {
    const uint16_t sent = live.ranges.fullScale[i];
    known.fullScale[i] = sent != 0 ? sent : given.fullScale[i];
  }
  return known;
}

std::optional<double> InUnits(int16_t counts, uint16_t fullScale) {
  if (fullScale == 0) return std::nullopt;
  // 16384 counts at range 2000 give 1000, and -32768 gives -2000. The product is formed in double,
  // so it cannot overflow an integer.
  return static_cast<double>(counts) * fullScale / 32768.0;
}

std::optional<std::array<double, 3>> SensorInUnits(const LiveData& live, int sensor,
                                                   const SensorRanges& known) {
  const uint16_t fullScale = known.fullScale[sensor];
  // Ruling out a range of 0 here is what lets the loop below dereference InUnits without a check.
  if (!live.sensorReceived[sensor] || fullScale == 0) return std::nullopt;
  const int16_t* counts = SensorTriple(live, kGroupAcc + sensor);
  std::array<double, 3> values{};
  for (int i = 0; i < 3; ++i) values[std::size_t(i)] = *InUnits(counts[i], fullScale);
  return values;
}

std::optional<SensorRanges> ParseRanges(std::string_view text) {
  SensorRanges ranges;
  if (text.empty()) return ranges;
  for (int i = 0;; ++i) {
    // A comma after the third field also leads here: "16,2000,4900," is refused, while "16,"
    // passes with two ranges unknown.
    if (i == 3) return std::nullopt;  // a fourth field
    const std::size_t comma = text.find(',');
    const std::string_view field = text.substr(0, comma);
    if (!field.empty()) {
      unsigned value = 0;
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // from_chars stops at the first character it cannot use, so the end check refuses "16x". The
      // upper limit keeps the cast to uint16_t exact.
      if (error != std::errc() || end != field.data() + field.size() || value == 0 ||
          value > 65535)
        return std::nullopt;
      ranges.fullScale[i] = static_cast<uint16_t>(value);
    }
    if (comma == std::string_view::npos) return ranges;
    text.remove_prefix(comma + 1);
  }
}

std::string RangesText(const SensorRanges& ranges) {
  const uint16_t* r = ranges.fullScale;
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text.push_back(',');
    // The separators are written even for unknown ranges, which keeps positions: 0, 0, 4900 gives
    // ",,4900", while 16, 0, 0 gives "16,," and is trimmed to "16".
    if (r[i] != 0) text += FormatDecimal(r[i]);
  }
  while (!text.empty() && text.back() == ',') text.pop_back();  // a missing field is an unknown range too
  return text;
}

}  // namespace kq
