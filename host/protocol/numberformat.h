// Number texts of the readout panel, the statistics and the PID grid, written
// without the platform's formatter so that the decimal separator can be injected (the UI
// passes its locale's, tests pass their own).
#ifndef KQ_PROTOCOL_NUMBERFORMAT_H
#define KQ_PROTOCOL_NUMBERFORMAT_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kq {

// value with exactly `decimals` decimals (0..18) and at least one integer digit, no
// thousands separator, rounded half away from zero on the value's 18 leading significant
// digits (as "###0.00"-style display formats round); a negative value
// gets a leading '-', except when it rounds to zero ("0.00", never "-0.00"). NaN gives "NAN",
// infinities "INF" and "-INF". decimalSeparator is inserted as given (UTF-8, any length).
std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator);

// Format "###0.00": angles, statistics, the rate estimate (-5 -> "-5.00", 0.5 -> "0.50").
inline std::string FormatFixed2(double value, std::string_view decimalSeparator) {
  return FormatFixed(value, 2, decimalSeparator);
}

// Format "###0.0000": quaternion components.
inline std::string FormatFixed4(double value, std::string_view decimalSeparator) {
  return FormatFixed(value, 4, decimalSeparator);
}

// Plain decimal, no leading spaces ("-123", "32768"): sensor triples, ranges, counters, gains.
std::string FormatDecimal(int64_t value);

// Text of the "AUR" box: the values in decimal joined by "," ("3,3,3,100").
std::string FormatStatusText(std::span<const uint16_t> values);

// Texts the readout boxes hold before the first frame.
inline constexpr std::string_view kInitialAngleText = "       0.00";  // Edit1-3, Edit15-18
inline constexpr std::string_view kInitialCountText = "     0";       // Edit4-12, Edit19-22
inline constexpr std::string_view kInitialRxText = "      0";         // Edit13

}  // namespace kq

#endif  // KQ_PROTOCOL_NUMBERFORMAT_H
