/*
 * Turns a bank statement into the parsed statement used for review and checks the fallbacks for
 * missing names, the balance rule and how foreign amounts are classed.
 */
#include "import/bank/bank_statement_rows.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(BankStatementRows, BecomeReviewRowsWithTheirIdsAndAmounts) {
  BankStatement s;
  s.institution = "Northwind";
  s.accountLastFour = "4321";
  s.periodStart = "2024-03-01";
  s.periodEnd = "2024-03-31";
  s.closingBalance = 12.5;
  s.currency = "GBP";
  s.accountKind = BankAccountKind::Card;
  s.rows = {
      {"2024-03-02", "BAKERY", "BAKERY", -3.5, "F1", std::nullopt, std::nullopt},
      {"2024-03-03", "", "Standing order rent", -700, "", std::nullopt, std::nullopt},
      {"2024-03-04", "HOTEL", "", -92, "F3", "USD", -100.0},   // converted by the bank
      {"2024-03-05", "SHOP", "", -20, "", "CHF", -20.0},       // printed only in francs
      {"2024-03-06", "", "", 1, "", std::nullopt, std::nullopt},
  };
  const auto p = parsedStatementOf(s);
  EXPECT_EQ(p.institution, "Northwind");
  EXPECT_EQ(p.currency, "GBP");
  EXPECT_EQ(p.accountKind, AccountKind::Card);
  // Only a closing balance: nothing to check against, so neither is kept.
  EXPECT_EQ(p.openingBalance, 0);
  EXPECT_EQ(p.closingBalance, 0);
  // With an opening balance present as well, both values are carried over.
  s.openingBalance = 4;
  EXPECT_EQ(parsedStatementOf(s).openingBalance, 4);
  EXPECT_EQ(parsedStatementOf(s).closingBalance, 12.5);
  ASSERT_EQ(p.transactions.size(), 5u);
  EXPECT_EQ(p.transactions[0].description, "");  // a memo repeating the payee is dropped
  EXPECT_EQ(p.transactions[0].bankReference, "F1");
  EXPECT_EQ(p.transactions[0].confidence, 1.0);
  // An empty payee falls back to the memo; the last row has neither and becomes "Unknown".
  EXPECT_EQ(p.transactions[1].merchant, "Standing order rent");
  // An empty reference becomes no value at all.
  EXPECT_FALSE(p.transactions[1].bankReference);
  // The original amount loses its sign: -100 USD is kept as 100.
  EXPECT_EQ(p.transactions[2].originalAmount, 100.0);
  EXPECT_EQ(p.transactions[2].amountSource, ForeignAmountSource::StatementConverted);
  // Amount and original are both -20 here, so nothing was converted; the hotel's -92 against -100
  // was.
  EXPECT_EQ(p.transactions[3].amountSource, ForeignAmountSource::ForeignOnly);
  EXPECT_EQ(p.transactions[4].merchant, "Unknown");
  EXPECT_TRUE(p.transactions[0].category.empty());
}

}  // namespace
}  // namespace kesto
