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

// Formats "###0.00" (decimals 2: angles, statistics, the rate) and "###0.0000" (decimals
// 4: quaternion): value with exactly `decimals` decimals (0..18) and at least one integer digit, no
// thousands separator, rounded half away from zero on the value's 18 leading significant
// digits (as "###0.00"-style display formats round); a negative value
// gets a leading '-', except when it rounds to zero ("0.00", never "-0.00"). NaN gives "NAN",
// infinities "INF" and "-INF". decimalSeparator is inserted as given (UTF-8, any length).
std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator);
// The same text appended to `out`: a log's rows are written into one buffer.
void AppendFixed(std::string& out, double value, int decimals, std::string_view decimalSeparator);

// Plain decimal, no leading spaces ("-123", "32768"): sensor triples, ranges, counters, gains.
std::string FormatDecimal(int64_t value);
void AppendDecimal(std::string& out, int64_t value);
// The digits of `value`, at least `width` of them, zero-filled on the left. Written by hand:
// neither the C locale nor the platform's formatter has a say.
void AppendDigits(std::string& out, uint64_t value, int width);

// Text of the "AUR" box: the values in decimal joined by "," ("3,3,3,100").
std::string FormatStatusText(std::span<const uint16_t> values);

}  // namespace kq

#endif  // KQ_PROTOCOL_NUMBERFORMAT_H
