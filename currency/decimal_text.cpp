#include "currency/decimal_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kesto {
namespace {

std::string printFixed(double magnitude, int digits) {
  // Large enough for any finite double written out in full with 21 fraction digits.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, magnitude);
  return buffer;
}

// Adds one unit in the last place of a non-negative decimal text ("9.99" -> "10.00").
void incrementLastDigit(std::string& text) {
  for (auto i = text.size(); i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] != '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(0, "1");
}

}  // namespace

std::string fixedDecimals(double value, int digits) {
  if (digits < 0 || digits > 20) throw std::invalid_argument("fixedDecimals: digits out of range");
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  const double magnitude = std::fabs(value);
  std::string text;
  // printf rounds the exact binary value correctly but breaks exact ties to even. A double
  // lies exactly half-way between two values of `digits` places only when it is an odd
  // multiple of 2^-(digits+1) (10^d = 2^d * 5^d, and a binary fraction has no factor 5);
  // such a tie goes away from zero. Its expansion with one more place is exact and ends
  // in 5, so cutting that place off and adding one unit gives the rounded text.
  const double scaled = std::ldexp(magnitude, digits + 1);
  if (std::isfinite(scaled) && std::fmod(scaled, 2.0) == 1.0) {
    text = printFixed(magnitude, digits + 1);
    text.pop_back();
    if (digits == 0) text.pop_back();  // the "." that had only the cut-off place after it
    incrementLastDigit(text);
  } else {
    text = printFixed(magnitude, digits);
  }
  // A value that rounds to zero is written without a sign.
  if (value < 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(0, "-");
  return text;
}

double roundToDecimals(double value, int digits) {
  return std::strtod(fixedDecimals(value, digits).c_str(), nullptr);
}

}  // namespace kesto
