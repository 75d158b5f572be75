#pragma once

#include <string>

namespace kesto {

// The number written with exactly `digits` fraction digits (0 to 20), rounded the way the
// display and the stored amounts expect: to the nearest value, a tie (judged on the exact
// binary value of the double) going away from zero. Negative zero is written "0.00".
// Not-a-number and infinities are written "NaN", "Infinity" and "-Infinity".
std::string fixedDecimals(double value, int digits);

// `fixedDecimals` read back as a number: how amounts are cut to cents and rates to six
// places before they are stored.
double roundToDecimals(double value, int digits);

}  // namespace kesto
