#pragma once

#include <optional>

namespace kesto {

// Bounds of the rate a statement implies by printing a billed amount next to the foreign one.
inline constexpr double kSameAmountTolerance = 0.01;  // closer than this: the same number
inline constexpr double kMinImpliedRate = 0.000001;
inline constexpr double kMaxImpliedRate = 100000;
inline constexpr int kImpliedRateDecimals = 6;
// An implied and a fetched rate agree unless one is more than this many times the other.
inline constexpr double kRateAgreementFactor = 4;

// The rate (billed units per foreign unit, six decimals) implied by a billed amount (any
// sign) and a foreign amount, or nothing when the pair implies none: a foreign amount that
// is not positive, a billed amount of 0, two amounts that are the same number (the model
// copied the foreign value), or an implausible quotient.
std::optional<double> deriveStatementRate(double billedAmount, double foreignAmount);

// Whether an implied rate is close enough to a fetched one to be trusted. A fetched rate
// that is not positive cannot be compared and does not overrule the statement.
bool ratesAgree(double impliedRate, double fetchedRate);

}  // namespace kesto
