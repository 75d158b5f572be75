/*
 * Checks the two steps that come with a statement in its own currency: choosing that currency from
 * the model's answer, the text and the account, and converting the rows into the base currency. A
 * conversion can take two legs, from the currency of the purchase to that of the statement and
 * from there to the base. The conversion tests first ask which rate keys are needed, then resolve
 * the rows with a recording lookup, and compare both the rows and the rates asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "currency/foreign_amount.h"
#include "currency/statement_currency.h"

namespace kesto {
namespace {

constexpr const char* kDay = "2024-03-05";

// Builds a domestic row when no currency is given. The source is set only along with a currency,
// so a domestic row carries no foreign fields at all.
ForeignAmount row(double amount, std::optional<std::string> currency = std::nullopt,
                  std::optional<double> foreign = std::nullopt) {
  ForeignAmount r;
  r.date = kDay;
  r.amount = amount;
  r.confidence = 0.9;
  r.originalCurrency = std::move(currency);
  r.originalAmount = foreign;
  if (r.originalCurrency) r.amountSource = ForeignAmountSource::StatementConverted;
  return r;
}

// A pound statement: a pound purchase, a dollar purchase billed £15.75 and a euro purchase
// billed £8.00.
std::vector<ForeignAmount> poundStatement() {
  return {row(-12.00), row(-15.75, "USD", 20.00), row(-8.00, "EUR", 10.00)};
}

// A lookup backed by a table, keyed by both codes joined, such as "GBPUSD"; the date is recorded
// but does not affect the answer. Requests without an answer are recorded too.
struct Rates {
  std::map<std::string, double> byPair;
  std::vector<RateKey> asked;
  RateLookup lookup() {
    // The lambda holds a pointer to this object, so the object must outlive the lookup and stay
    // where it is.
    return [this](const std::string& from, const std::string& to,
                  const std::string& date) -> std::optional<double> {
      asked.push_back({from, to, date});
      const auto it = byPair.find(from + to);
      if (it == byPair.end()) return std::nullopt;
      return it->second;
    };
  }
};

struct Expected {
  double amount;
  std::optional<std::string> originalCurrency;
  std::optional<double> originalAmount;
  std::optional<double> exchangeRate;
  double statementAmount;
};

// A failed ASSERT here ends only this helper, and the calling test goes on with its remaining
// checks.
void expectRows(const std::vector<ForeignAmount>& rows, const std::vector<Expected>& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_DOUBLE_EQ(rows[i].amount, expected[i].amount);
    EXPECT_EQ(rows[i].originalCurrency, expected[i].originalCurrency);
    EXPECT_EQ(rows[i].originalAmount.has_value(), expected[i].originalAmount.has_value());
    if (rows[i].originalAmount && expected[i].originalAmount) {
      EXPECT_DOUBLE_EQ(*rows[i].originalAmount, *expected[i].originalAmount);
    }
    EXPECT_EQ(rows[i].exchangeRate.has_value(), expected[i].exchangeRate.has_value());
    if (rows[i].exchangeRate && expected[i].exchangeRate) {
      // Rates are rounded to six decimals, so 20.00 / 15.75 = 1.2698412... can differ slightly
      // from the exact quotient. The tolerance covers that rounding.
      EXPECT_NEAR(*rows[i].exchangeRate, *expected[i].exchangeRate, 1e-6);
    }
    ASSERT_TRUE(rows[i].statementAmount);
    EXPECT_DOUBLE_EQ(*rows[i].statementAmount, expected[i].statementAmount);
  }
}

// Every rate the conversion asked for was among the keys fetched beforehand.
void expectAskedWereAnnounced(const Rates& rates, const std::vector<RateKey>& keys) {
  // The check goes one way: a key that was announced but not used passes, while one that was used
  // without being announced fails.
  for (const RateKey& key : rates.asked) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end())
        << key.from << "->" << key.to << " was not announced";
  }
}

// The euro row takes both legs. 8.00 / 10.00 implies 0.8, close enough to 0.85 for the billed
// £8.00 to stand, and £8.00 * 1.27 = $10.16. Its overall rate is 10.16 / 10.00 = 1.016.
TEST(StatementAmounts, PoundStatementIntoADollarBase) {
  Rates rates{{{"GBPUSD", 1.27}, {"EURGBP", 0.85}}, {}};
  std::vector<ForeignAmount> rows = poundStatement();
  // The keys are taken before the conversion, which rewrites the amounts and currencies that they
  // are derived from.
  const std::vector<RateKey> keys = rateKeysNeeded(rows, "GBP", "USD");
  resolveStatementAmounts(rows, "GBP", "USD", rates.lookup());
  expectRows(rows, {
                       // £12.00 at 1.27: −$15.24, keeping £12.00 as its original.
                       {-15.24, "GBP", 12.00, 1.27, -12.00},
                       // Printed in dollars: exactly −$20.00; the pounds stay as original.
                       {-20.00, "GBP", 15.75, 20.00 / 15.75, -15.75},
                       // €10.00 billed £8.00 (the statement's rate stands), £8.00 at 1.27.
                       {-10.16, "EUR", 10.00, 1.016, -8.00},
                   });
  expectAskedWereAnnounced(rates, keys);
  // The dollar row needs no rate at all: its amount is printed.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), RateKey{"USD", "GBP", kDay}), 0);
}

// When statement and base share a currency there is no second leg. The billed amounts stand, with
// rates of 15.75 / 20.00 = 0.7875 and 8.00 / 10.00 = 0.8, and the domestic row keeps its foreign
// fields empty. The statement amount is still filled in.
TEST(StatementAmounts, PoundStatementIntoAPoundBaseIsTheForeignRowResolution) {
  Rates rates{{{"USDGBP", 0.79}, {"EURGBP", 0.85}}, {}};
  std::vector<ForeignAmount> rows = poundStatement();
  const std::vector<RateKey> keys = rateKeysNeeded(rows, "GBP", "GBP");
  resolveStatementAmounts(rows, "GBP", "GBP", rates.lookup());
  expectRows(rows, {
                       {-12.00, std::nullopt, std::nullopt, std::nullopt, -12.00},
                       {-15.75, "USD", 20.00, 0.7875, -15.75},
                       {-8.00, "EUR", 10.00, 0.8, -8.00},
                   });
  expectAskedWereAnnounced(rates, keys);
}

// Having the EUR to GBP rate does not help the euro row, since the leg from pounds to dollars is
// the one without a rate.
TEST(StatementAmounts, WithoutTheStatementRateRowsStayInItsCurrencyAndAreMarked) {
  Rates rates{{{"EURGBP", 0.85}}, {}};
  std::vector<ForeignAmount> rows = poundStatement();
  resolveStatementAmounts(rows, "GBP", "USD", rates.lookup());
  EXPECT_DOUBLE_EQ(rows[0].amount, -12.00);
  EXPECT_EQ(rows[0].originalCurrency, "GBP");
  EXPECT_FALSE(rows[0].exchangeRate);
  EXPECT_LE(rows[0].confidence, kUnconvertedConfidenceCeiling);
  // The dollar row needs no rate: it is exact whatever the service says.
  EXPECT_DOUBLE_EQ(rows[1].amount, -20.00);
  EXPECT_DOUBLE_EQ(rows[1].confidence, 0.9);
  EXPECT_FALSE(rows[2].exchangeRate);
  EXPECT_LE(rows[2].confidence, kUnconvertedConfidenceCeiling);
}

// The row is already in the base currency and has no billed pounds, so the amount in pounds is
// derived by dividing: 20.00 / 1.25 = 16.00. As that figure was not printed, it appears only as
// the statement amount and not as an original amount.
TEST(StatementAmounts, ADollarRowWithoutABilledAmountIsExactAndItsPoundsWorkedOut) {
  Rates rates{{{"GBPUSD", 1.25}}, {}};
  ForeignAmount printed = row(-20.00, "USD", 20.00);
  printed.amountSource = ForeignAmountSource::ForeignOnly;
  std::vector<ForeignAmount> rows{printed};
  const std::vector<RateKey> keys = rateKeysNeeded(rows, "GBP", "USD");
  resolveStatementAmounts(rows, "GBP", "USD", rates.lookup());
  expectRows(rows, {{-20.00, std::nullopt, std::nullopt, std::nullopt, -16.00}});
  expectAskedWereAnnounced(rates, keys);
}

TEST(StatementCurrency, EvidenceCountsSymbolsAndCodesButNotLookAlikes) {
  // "USDT" and "GBPX" contain known codes but are longer words, so they add nothing. "CA$" and
  // "NZ$" count for their own currency and not as bare dollar signs, which leaves "$4" as the only
  // one.
  const CurrencyEvidence e =
      currencyEvidence("Balance £1,200.00 CA$3.00 22.95 USD @ 1.3970 USDT $4 GBPX €2 NZ$1");
  EXPECT_EQ(e.mentions.at("GBP"), 1);
  EXPECT_EQ(e.mentions.at("CAD"), 1);
  EXPECT_EQ(e.mentions.at("USD"), 1);
  EXPECT_EQ(e.mentions.at("EUR"), 1);
  EXPECT_EQ(e.mentions.at("NZD"), 1);
  EXPECT_EQ(e.bareDollarSigns, 1);
  EXPECT_TRUE(e.supports("AUD"));  // a bare "$" may be any dollar
  EXPECT_FALSE(e.supports("JPY"));
}

// No question is asked when the text supports the model's code and the account does not contradict
// it, or when the model gave none and the text supports the account. The other cases still return
// a code, but ask for confirmation.
TEST(StatementCurrency, ModelTextAndAccountDecideOrAsk) {
  struct Case {
    const char* name;
    std::string model;
    std::string text;
    std::optional<std::string> account;
    std::string code;
    bool ask;
  };
  // Without a model or account, the base wins while the text shows it, even if outnumbered: two
  // pound signs against one dollar sign still give USD. The leader of the text is taken only when
  // the base has no support, and "pounds" is handled like an empty answer.
  const std::vector<Case> cases{
      {"model backed by the text", "GBP", "Balance £12.00 £3.00", std::nullopt, "GBP", false},
      {"model without support in the text", "GBP", "Balance $12.00", std::nullopt, "GBP", true},
      {"a dollar model and bare dollar signs", "USD", "Total $12.00", std::nullopt, "USD", false},
      {"model disagrees with the account", "USD", "Total $12.00", "CAD", "USD", true},
      {"model agrees with the account", "CAD", "Total $12.00", "CAD", "CAD", false},
      {"no model: the account backed by the text", "", "Total $12.00", "CAD", "CAD", false},
      {"no model: the text's leader, asked", "", "£1.00 £2.00 €1.00", std::nullopt, "GBP", true},
      {"nothing sure: the base, asked", "", "Total 12.00", std::nullopt, "USD", true},
      {"no model: the base while the text shows it", "", "£1.00 £2.00 $3.00", std::nullopt, "USD",
       true},
      {"a malformed model code is ignored", "pounds", "£1.00 £2.00", std::nullopt, "GBP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base is USD in all cases, so a result of USD for "Total 12.00" is the fallback and not
    // something read from the text.
    const StatementCurrencyChoice choice =
        chooseStatementCurrency(c.model, currencyEvidence(c.text), c.account, "USD");
    EXPECT_EQ(choice.code, c.code);
    EXPECT_EQ(choice.needsConfirmation, c.ask);
  }
}

}  // namespace
}  // namespace kesto
