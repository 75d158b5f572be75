/*
 * Checks the two pure functions that decide how far a statement's own exchange rate can be relied
 * on: one derives the rate from the billed and the foreign amount, the other compares it with a
 * fetched rate.
 */
#include "currency/statement_rate.h"

#include <gtest/gtest.h>

#include <optional>

namespace kesto {
namespace {

TEST(DeriveStatementRate, ImpliesARateOnlyFromTwoDifferentPlausibleAmounts) {
  struct Case {
    const char* what;
    double billed;
    double foreign;
    std::optional<double> rate;
  } cases[] = {
      {"billed CAD for TRY", -1875.29, 60627.75, 0.030931},
      {"sign of the billed amount ignored", 1875.29, 60627.75, 0.030931},
      {"six decimals", 108.5, 100, 1.085},
      {"rate above 1", -135.12, 100, 1.3512},
      {"foreign value copied", -50.00, 50.00, std::nullopt},
      {"within a cent is the same number", -50.01, 50.00, std::nullopt},
      {"just over a cent apart", -50.02, 50.00, 1.0004},
      {"billed 0", 0, 50, std::nullopt},
      {"foreign 0", -10, 0, std::nullopt},
      {"foreign negative", -10, -20, std::nullopt},
      {"implausibly small", -0.01, 100000, std::nullopt},  // 1e-7
      {"smallest plausible", -1, 1000000, 0.000001},       // exactly 1e-6
      {"implausibly large", -200001, 2, std::nullopt},     // 100000.5
      {"largest plausible", -100000, 1, 100000},
  };
  for (const auto& c : cases) {
    const auto rate = deriveStatementRate(c.billed, c.foreign);
    ASSERT_EQ(rate.has_value(), c.rate.has_value()) << c.what;
    if (rate) {
      EXPECT_DOUBLE_EQ(*rate, *c.rate) << c.what;
    }
  }
}

// Both ends of the range are included: 4.0 and 0.25 agree with 1.0, while 4.0001 and 0.2499 do
// not. A fetched rate of zero or below cannot contradict the statement, so it counts as agreement.
TEST(RatesAgree, TrustsTheStatementWithinAFactorOfFour) {
  struct Case {
    double implied;
    double fetched;
    bool agree;
  } cases[] = {
      {0.030931, 0.0312, true}, {1.0, 4.0, true},     {1.0, 0.25, true},
      {1.0, 4.0001, false},     {1.0, 0.2499, false}, {0.030931, 0.2, false},
      {0.030931, 0.005, false}, {5.0, 0, true},       {5.0, -1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ratesAgree(c.implied, c.fetched), c.agree) << c.implied << " vs " << c.fetched;
  }
}

}  // namespace
}  // namespace kesto
