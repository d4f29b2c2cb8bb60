#include "protocol/numberformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kq {

namespace {
constexpr int kSignificantDigits = 18;

// Whole numbers below this are exact in a double, and so is value x 10^decimals to within
// a millionth.
constexpr double kFastLimit = 1e9;
// How far from a whole number value x 10^decimals may lie to be rounded to it here: a
// thousandth short of the tie, far beyond the error of the product and of the 18 digits.
constexpr double kNearWhole = 0.499;
constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The readouts' values are whole numbers over 100 or 10000, and the logs' values in units
// binary fractions: value x 10^decimals lies next to the whole number it rounds to, however
// the 18 digits fall, unless a rounding tie is near. False, with nothing appended, for a
// value next to a tie or too large.
bool AppendNearWhole(std::string& out, double magnitude, bool negative, int decimals,
                     std::string_view decimalSeparator) {
  if (decimals >= int(std::size(kPowersOfTen))) return false;
  const double scaled = magnitude * kPowersOfTen[decimals];
  if (!(scaled < kFastLimit)) return false;
  const double whole = std::floor(scaled + 0.5);
  if (std::fabs(scaled - whole) > kNearWhole) return false;
  // Written from the right into one buffer and appended in two pieces around the separator:
  // the logs format a few values per frame, each without a growth check per digit.
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  auto n = static_cast<uint64_t>(whole);
  do {
    *--first = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (end - first < decimals + 1) *--first = '0';
  if (negative && whole != 0) out.push_back('-');
  const std::size_t integerDigits = std::size_t(end - first) - std::size_t(decimals);
  out.append(first, integerDigits);
  if (decimals > 0) {
    out.append(decimalSeparator);
    out.append(first + integerDigits, std::size_t(decimals));
  }
  return true;
}
}  // namespace

std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator) {
  std::string out;
  AppendFixed(out, value, decimals, decimalSeparator);
  return out;
}

void AppendFixed(std::string& out, double value, int decimals, std::string_view decimalSeparator) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;

  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (AppendNearWhole(out, magnitude, negative, decimals, decimalSeparator)) return;

  // magnitude = d0.d1d2...d17 x 10^exponent, correctly rounded to 18 significant digits.
  char digits[kSignificantDigits] = {};
  int exponent = 0;
  if (magnitude != 0.0) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, magnitude);
    digits[0] = text[0];
    for (int k = 1; k < kSignificantDigits; ++k) digits[k] = text[k + 1];
    exponent = std::atoi(text + kSignificantDigits + 2);  // after "d.ddd...e"
  } else {
    for (char& d : digits) d = '0';
  }

  // Digit k has the place value 10^(exponent - k); keep those down to 10^-decimals.
  const int keep = exponent + decimals + 1;
  std::string scaled;  // value x 10^decimals as a whole number, in decimal digits
  for (int k = 0; k < keep; ++k) scaled.push_back(k < kSignificantDigits ? digits[k] : '0');
  const char roundDigit = (keep >= 0 && keep < kSignificantDigits) ? digits[keep] : '0';
  if (roundDigit >= '5') {
    int k = static_cast<int>(scaled.size()) - 1;
    while (k >= 0 && scaled[static_cast<std::size_t>(k)] == '9') {
      scaled[static_cast<std::size_t>(k)] = '0';
      --k;
    }
    if (k >= 0) {
      ++scaled[static_cast<std::size_t>(k)];
    } else {
      scaled.insert(scaled.begin(), '1');
    }
  }
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');

  const bool isZero = scaled.find_first_not_of('0') == std::string::npos;
  if (negative && !isZero) out.push_back('-');
  const std::size_t integerDigits = scaled.size() - static_cast<std::size_t>(decimals);
  out.append(scaled, 0, integerDigits);
  if (decimals > 0) {
    out.append(decimalSeparator);
    out.append(scaled, integerDigits, std::string::npos);
  }
}

std::string FormatDecimal(int64_t value) {
  std::string out;
  AppendDecimal(out, value);
  return out;
}

void AppendDigits(std::string& out, uint64_t value, int width) {
  char digits[20];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (auto n = end - first; n < width; ++n) out.push_back('0');
  out.append(first, std::size_t(end - first));
}

void AppendDecimal(std::string& out, int64_t value) {
  if (value < 0) out.push_back('-');
  // In unsigned arithmetic, so that the most negative value holds too.
  AppendDigits(out, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 1);
}

std::string FormatStatusText(std::span<const uint16_t> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(values[i]));
  }
  return out;
}

}  // namespace kq
