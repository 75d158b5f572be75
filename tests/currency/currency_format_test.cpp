#include "currency/currency_format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "currency/currency_table.h"
#include "currency/decimal_text.h"

namespace kesto {
namespace {

// The no-break space en-US puts between a letter code and the number.
#define NBSP "\u00a0"

TEST(CurrencyTable, OffersTheEighteenChoicesInOrderWithTheirLabels) {
  const auto& table = currencyTable();
  ASSERT_EQ(table.size(), 18u);
  std::vector<std::string> codes;
  for (const auto& c : table) codes.emplace_back(c.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"USD", "EUR", "GBP", "CAD", "AUD", "JPY", "CHF", "CNY",
                                             "INR", "BRL", "MXN", "KRW", "SEK", "NOK", "NZD", "SGD",
                                             "HKD", "TRY"}));

  EXPECT_EQ(currencyLabel(table.front()), "USD — US Dollar ($)");
  EXPECT_EQ(currencyLabel(*findCurrency("CAD")), "CAD — Canadian Dollar (CA$)");
  EXPECT_EQ(currencyLabel(*findCurrency("KRW")), "KRW — South Korean Won (₩)");
  EXPECT_EQ(currencyLabel(table.back()), "TRY — Turkish Lira (₺)");
  EXPECT_FALSE(findCurrency("ZAR"));
  EXPECT_FALSE(findCurrency("usd"));
}

TEST(FormatCurrency, ShowsEveryCodeAsEnUsDoes) {
  struct Case {
    const char* code;
    const char* positive;  // 1234.5
    const char* negative;  // -12.5
  } cases[] = {
      {"USD", "$1,234.50", "-$12.50"},
      {"EUR", "€1,234.50", "-€12.50"},
      {"GBP", "£1,234.50", "-£12.50"},
      {"CAD", "CA$1,234.50", "-CA$12.50"},
      {"AUD", "A$1,234.50", "-A$12.50"},
      {"JPY", "¥1,235", "-¥13"},  // no decimals; halves away from zero
      {"CHF", "CHF" NBSP "1,234.50", "-CHF" NBSP "12.50"},
      {"CNY", "CN¥1,234.50", "-CN¥12.50"},
      {"INR", "₹1,234.50", "-₹12.50"},
      {"BRL", "R$1,234.50", "-R$12.50"},
      {"MXN", "MX$1,234.50", "-MX$12.50"},
      {"KRW", "₩1,235", "-₩13"},
      {"SEK", "SEK" NBSP "1,234.50", "-SEK" NBSP "12.50"},
      {"NOK", "NOK" NBSP "1,234.50", "-NOK" NBSP "12.50"},
      {"NZD", "NZ$1,234.50", "-NZ$12.50"},
      {"SGD", "SGD" NBSP "1,234.50", "-SGD" NBSP "12.50"},
      {"HKD", "HK$1,234.50", "-HK$12.50"},
      {"TRY", "TRY" NBSP "1,234.50", "-TRY" NBSP "12.50"},
      // A well-formed code outside the table: en-US writes the code itself.
      {"ZAR", "ZAR" NBSP "1,234.50", "-ZAR" NBSP "12.50"},
      {"QQQ", "QQQ" NBSP "1,234.50", "-QQQ" NBSP "12.50"},
      // Codes the formatter refuses: two decimals, a space and the code.
      {"XY", "1234.50 XY", "-12.50 XY"},
      {"US1", "1234.50 US1", "-12.50 US1"},
      {"EURO", "1234.50 EURO", "-12.50 EURO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatCurrency(1234.5, c.code), c.positive) << c.code;
    EXPECT_EQ(formatCurrency(-12.5, c.code), c.negative) << c.code;
  }
}

TEST(FormatCurrency, KeepsTheDigitsOfEachCode) {
  EXPECT_EQ(formatCurrency(1234, "KRW"), "₩1,234");
  EXPECT_EQ(formatCurrency(1234, "JPY"), "¥1,234");
  EXPECT_EQ(formatCurrency(1234, "GBP"), "£1,234.00");
  EXPECT_EQ(formatCurrency(0, "USD"), "$0.00");
  EXPECT_EQ(formatCurrency(0.125, "USD"), "$0.13");
  EXPECT_EQ(formatCurrency(1234567.891, "USD"), "$1,234,567.89");
  EXPECT_EQ(formatCurrency(12.5, "XY"), "12.50 XY");
  EXPECT_EQ(formatCurrency(12.5, "usd"), "$12.50");  // en-US accepts either case
}

TEST(FormatCurrency, UsesTheBaseCurrencyWhenNoCodeIsGiven) {
  EXPECT_EQ(baseCurrency(), "USD");
  EXPECT_EQ(formatCurrency(1234.5), "$1,234.50");
  setBaseCurrency("EUR");
  EXPECT_EQ(formatCurrency(1234.5), "€1,234.50");
  setBaseCurrency("KRW");
  EXPECT_EQ(formatCurrency(-1234.5), "-₩1,235");
  setBaseCurrency("USD");
  EXPECT_EQ(formatCurrency(1234.5), "$1,234.50");
}

TEST(FormatCurrency, GivesTheSameTextsFromManyThreadsAtOnce) {
  const std::vector<std::string> codes = {"USD", "EUR", "JPY", "CAD", "XY", "ZAR", "TRY", "KRW"};
  std::vector<std::string> expected;
  for (const auto& code : codes) expected.push_back(formatCurrency(-98765.43, code));

  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const size_t k = (i + t) % codes.size();
        if (formatCurrency(-98765.43, codes[k]) != expected[k]) ++mismatches[t];
        if (i % 50 == 0) setBaseCurrency("USD");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(ForeignLine, ShowsTheForeignAmountCodeAndRateWithFourDecimals) {
  EXPECT_EQ(foreignLine(50, "EUR", 1.085), "€50.00 EUR @ 1.0850");
  EXPECT_EQ(foreignLine(60627.75, "TRY", 0.030931), "TRY" NBSP "60,627.75 TRY @ 0.0309");
  EXPECT_EQ(foreignLine(5000, "JPY", 0.00673), "¥5,000 JPY @ 0.0067");
  EXPECT_EQ(foreignLine(12.5, "XY", 2), "12.50 XY XY @ 2.0000");

  EXPECT_EQ(foreignLine(std::optional<std::string>("EUR"), 50.0, 1.085), "€50.00 EUR @ 1.0850");
  EXPECT_FALSE(foreignLine(std::nullopt, 50.0, 1.085));
  EXPECT_FALSE(foreignLine(std::optional<std::string>("EUR"), std::nullopt, 1.085));
  EXPECT_FALSE(foreignLine(std::optional<std::string>("EUR"), 50.0, std::nullopt));
}

TEST(FixedDecimals, RoundsTheExactValueWithTiesAwayFromZero) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {1875.29, 2, "1875.29"},
      {1.005, 2, "1.00"},  // really 1.00499999…, not a tie
      {1.125, 2, "1.13"},  // an exact tie
      {-1.125, 2, "-1.13"},
      {0.125, 2, "0.13"},
      {99.995, 2, "100.00"},  // really 99.99500000000000454…
      {9.995, 2, "9.99"},     // really 9.9949999999999992…
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {-0.0, 2, "0.00"},
      {-0.001, 2, "0.00"},
      {1875.29 / 60627.75, 6, "0.030931"},
      {1.0 / 128, 6, "0.007813"},  // 0.0078125, a tie at six places
      {1.085, 4, "1.0850"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixedDecimals(c.value, c.digits), c.text) << c.value << " to " << c.digits;
  }
  EXPECT_DOUBLE_EQ(roundToDecimals(-1875.294, 2), -1875.29);
  EXPECT_DOUBLE_EQ(roundToDecimals(60627.75 * 0.2, 2), 12125.55);
}

}  // namespace
}  // namespace kesto
