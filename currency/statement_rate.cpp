/*
 * Derives the exchange rate a statement's two printed amounts imply, and compares it with a
 * fetched one.
 */
#include "currency/statement_rate.h"

#include <cmath>

#include "currency/decimal_text.h"

namespace kesto {

std::optional<double> deriveStatementRate(double billedAmount, double foreignAmount) {
  const double billed = std::fabs(billedAmount);
  if (!(foreignAmount > 0) || billed == 0 ||
      std::fabs(billed - foreignAmount) <= kSameAmountTolerance) {
    return std::nullopt;
  }
  const double rate = billed / foreignAmount;
  // Written as a negated range so that NaN is rejected too.
  if (!(rate >= kMinImpliedRate && rate <= kMaxImpliedRate)) return std::nullopt;
  return roundToDecimals(rate, kImpliedRateDecimals);
}

bool ratesAgree(double impliedRate, double fetchedRate) {
  if (fetchedRate <= 0) return true;
  const double ratio = impliedRate / fetchedRate;
  // For a fetched rate of 1.35, implied rates from about 0.34 to 5.4 agree.
  return ratio >= 1 / kRateAgreementFactor && ratio <= kRateAgreementFactor;
}

}  // namespace kesto
