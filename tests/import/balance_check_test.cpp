/*
 * Checks whether the rows of an import explain the change from the opening to the closing balance
 * of a statement, and what is reported when they do not. The account kind decides the sign: on a
 * bank account the rows are added to the opening balance, on a card they are subtracted, because a
 * purchase raises what is owed. From the difference, the flags on the rows and the amounts found
 * on each page, the check then names likely causes. Printed totals are compared separately and
 * also work without balances.
 */
#include "import/balance_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

// Only the included mark is set; tests add the payment, fee, duplicate and side marks themselves
// where a case needs them.
BalanceRow included(std::string merchant, double amount) {
  BalanceRow r;
  r.merchant = std::move(merchant);
  r.amount = amount;
  r.included = true;
  return r;
}

// A card statement: owed £100.00, then a £42.17 and a £4.50 purchase and a £50.00 payment.
BalanceStatementFacts card(std::vector<PageAmounts> pages = {}) {
  // The closing balance follows from cardRows(): 100.00 + 42.17 + 4.50 - 50.00 = 96.67. A test
  // that changes the rows must change this figure too if it expects a balance.
  return {100.00, 96.67, AccountKind::Card, "GBP", {}, std::move(pages)};
}
std::vector<BalanceRow> cardRows() {
  BalanceRow payment = included("PAYMENT THANK YOU", 50.00);
  // The positive amount alone does not mark a payment; this flag does.
  payment.payment = true;
  return {included("CORNER GROCER", -42.17), included("CITY CAFE", -4.50), payment};
}

// The bank rows give 1000.00 - 42.17 + 250.00 = 1207.83. Read as a card they would give 1000.00 +
// 42.17 - 250.00 = 792.17, so only one kind fits, and that makes the kind recoverable when it is
// not given.
TEST(BalanceCheck, BothSignConventionsBalance) {
  const BalanceCheck onCard = checkBalances(card(), cardRows());
  EXPECT_EQ(onCard.status, BalanceStatus::Balanced);
  EXPECT_TRUE(onCard.causes.empty());

  // A bank account: £1,000.00, then £42.17 out and £250.00 in.
  const BalanceStatementFacts bank{1000.00, 1207.83, AccountKind::Bank, "GBP", {}, {}};
  const std::vector<BalanceRow> rows{included("GROCER", -42.17), included("SALARY", 250.00)};
  EXPECT_EQ(checkBalances(bank, rows).status, BalanceStatus::Balanced);
  // The same rows read with the card's convention do not add up.
  BalanceStatementFacts asCard = bank;
  asCard.kind = AccountKind::Card;
  EXPECT_EQ(checkBalances(asCard, rows).status, BalanceStatus::Off);
  // Without a kind, the one under which the rows add up is taken.
  BalanceStatementFacts unknown = bank;
  unknown.kind.reset();
  const BalanceCheck guessed = checkBalances(unknown, rows);
  EXPECT_EQ(guessed.status, BalanceStatus::Balanced);
  EXPECT_EQ(guessed.kind, AccountKind::Bank);
}

TEST(BalanceCheck, ADroppedRowIsOffByItsAmountAndItsPageIsNamed) {
  // Page 1 prints the balances and the first purchase, page 2 the rest; the model gave no
  // row of page 2.
  const std::vector<PageAmounts> pages{{1, {100.00, 146.67, 42.17}}, {2, {4.50}}};
  const std::vector<BalanceRow> rows{included("CORNER GROCER", -42.17)};
  BalanceStatementFacts facts = card(pages);
  facts.closingBalance = 146.67;  // owed after both purchases, no payment
  const BalanceCheck check = checkBalances(facts, rows);
  ASSERT_EQ(check.status, BalanceStatus::Off);
  // The difference carries the sign of the row that is not there: the rows lead to 142.17, the
  // statement says 146.67, and a purchase of -4.50 closes the gap. The title shows the size
  // without the sign.
  EXPECT_DOUBLE_EQ(check.difference, -4.50);
  EXPECT_EQ(balanceCheckTitle(check.status, check.difference, "GBP"), "Off by £4.50");
  // Page 1 is not named because its 42.17 matches a row, even though its two balances match none.
  EXPECT_EQ(check.causes, std::vector<std::string>{"No row came from page 2 of the statement"});
}

TEST(BalanceCheck, PagesTheModelCouldNotReadAreNamedOnceAndFirst) {
  const std::vector<PageAmounts> pages{{1, {100.00, 146.67, 42.17}}, {2, {4.50}}};
  const std::vector<BalanceRow> rows{included("CORNER GROCER", -42.17)};
  BalanceStatementFacts facts = card(pages);
  facts.closingBalance = 146.67;
  facts.unreadPages = {2};
  facts.readingNotes = {"Page 2 gave no rows: the model could not read them."};
  // The note stands in for the page's own cause.
  EXPECT_EQ(checkBalances(facts, rows).causes, facts.readingNotes);
  // Also when the statement prints no balances to check.
  facts.openingBalance = 0;
  facts.closingBalance = 0;
  const BalanceCheck unchecked = checkBalances(facts, rows);
  EXPECT_EQ(unchecked.status, BalanceStatus::NoBalances);
  EXPECT_EQ(unchecked.causes, facts.readingNotes);
}

// Leaving out the -4.50 row makes the difference exactly that amount, and the flag on the row
// tells whether it was deselected or skipped. Turning its sign moves the result by twice the
// amount, 9.00, which is how a wrong sign is recognised.
TEST(BalanceCheck, NamesTheCausesItCanSee) {
  struct Case {
    const char* name;
    std::vector<BalanceRow> rows;
    std::vector<std::string> causes;
  };
  BalanceRow deselected = included("CITY CAFE", -4.50);
  deselected.included = false;
  deselected.deselected = true;
  BalanceRow skipped = included("CITY CAFE", -4.50);
  skipped.included = false;
  skipped.skippedDuplicate = true;
  BalanceRow flipped = included("CITY CAFE", 4.50);
  BalanceRow printedDebit = included("CITY CAFE", 4.50);
  // The amounts are the same as in the flipped case, but the printed column now contradicts the
  // sign, so the firmer message takes the place of the guess.
  printedDebit.side = PrintedSide::Debit;
  BalanceRow payment = cardRows()[2];
  const std::vector<Case> cases{
      {"deselected",
       {cardRows()[0], deselected, payment},
       {"1 row you deselected (-£4.50): exactly the difference"}},
      {"skipped duplicate",
       {cardRows()[0], skipped, payment},
       {"1 row marked a duplicate and skipped (-£4.50): exactly the difference"}},
      {"a sign that makes twice the difference",
       {cardRows()[0], flipped, payment},
       {"CITY CAFE (£4.50) may have the wrong sign"}},
      {"a sign against the printed column",
       {cardRows()[0], printedDebit, payment},
       {"CITY CAFE (£4.50) is printed as a debit but its sign says otherwise"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BalanceCheck check = checkBalances(card(), c.rows);
    EXPECT_EQ(check.status, BalanceStatus::Off);
    EXPECT_EQ(check.causes, c.causes);
  }
}

// Only totals that disagree are listed. The purchases, 42.17 + 4.50 = 46.67, match and stay out,
// while the printed payments of 60.00 face a single payment row of 50.00.
TEST(BalanceCheck, WithoutBalancesItSaysSoAndStillComparesTotals) {
  BalanceStatementFacts facts{0, 0, AccountKind::Card, "USD", {}, {}};
  facts.totals.purchases = 46.67;
  facts.totals.payments = 60.00;
  facts.totals.totalDebits = 46.67;
  const BalanceCheck check = checkBalances(facts, cardRows());
  EXPECT_EQ(check.status, BalanceStatus::NoBalances);
  EXPECT_EQ(balanceCheckTitle(check.status, check.difference, "USD"), "No balances printed");
  // Stops the test before the element is read if the list has another size.
  ASSERT_EQ(check.totals.size(), 1u);
  EXPECT_EQ(check.totals[0].name, "Payments");
  EXPECT_DOUBLE_EQ(check.totals[0].printed, 60.00);
  EXPECT_DOUBLE_EQ(check.totals[0].fromRows, 50.00);
}

// Fees and interest are kept out of purchases but belong to all debits: 46.67 + 25.00 + 3.10 =
// 74.77. The fee is known by its flag, while the interest row carries none. Both raise what is
// owed, so the closing balance is 96.67 + 28.10 = 124.77.
TEST(BalanceCheck, FeesAndInterestAreTheirOwnTotals) {
  BalanceRow fee = included("LATE FEE", -25.00);
  fee.fee = true;
  std::vector<BalanceRow> rows = cardRows();
  rows.push_back(fee);
  rows.push_back(included("INTEREST CHARGE", -3.10));
  BalanceStatementFacts facts = card();
  facts.closingBalance = 124.77;
  facts.totals = {74.77, 50.00, 50.00, 46.67, 25.00, 3.10};
  const BalanceCheck check = checkBalances(facts, rows);
  EXPECT_EQ(check.status, BalanceStatus::Balanced);
  EXPECT_TRUE(check.totals.empty());
  // A printed interest of 3.00 against 3.10 in the rows is enough to be listed, so a difference of
  // ten cents is not passed over as rounding.
  facts.totals.interest = 3.00;
  EXPECT_EQ(checkBalances(facts, rows).totals.at(0).name, "Interest");
}

}  // namespace
}  // namespace kesto
