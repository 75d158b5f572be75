/*
 * Checks the calculations behind the dashboard: summary cards, category and merchant lists, the
 * monthly chart and its tooltip. The rows are built in memory, without a database.
 * computeDashboardData takes the current rows, the previous rows, the categories and a longer
 * window: the current rows feed the totals and lists, the previous ones the comparison figures,
 * and the window the monthly spending. Inputs that a test does not need are passed as empty lists.
 */
#include "insights/dashboard_data.h"

#include <gtest/gtest.h>

#include "storage/transaction_store.h"

namespace kesto {
namespace {

// Amounts are signed, negative for money out, while the reimbursed part is given as a positive
// number.
Transaction row(std::string date, double amount, std::string category, std::string merchant = "",
                double reimbursed = 0, bool excluded = false) {
  Transaction t;
  t.date = std::move(date);
  t.amount = amount;
  t.category = std::move(category);
  t.merchant = std::move(merchant);
  t.reimbursedAmount = reimbursed;
  t.isExcluded = excluded;
  return t;
}

TEST(DashboardSummaryTest, ChangeLinesFollowTheOneDecimalRuleAndTheCardsColours) {
  struct Case {
    SummaryCard card;
    double current;
    double previous;
    const char* text;  // nullptr: no line
    ChangeTone tone;
  };
  // The tone depends on the card: a rise is red for spending and green for income, and a fall the
  // reverse. A change that rounds to zero is grey and takes the down arrow.
  const Case cases[] = {
      {SummaryCard::Spent, 150, 100, "▲50%", ChangeTone::Red},
      {SummaryCard::Spent, 80, 100, "▼20%", ChangeTone::Green},
      {SummaryCard::Spent, 100, 100, "▼0%", ChangeTone::Grey},
      {SummaryCard::Spent, 150, 0, nullptr, ChangeTone::Grey},  // nothing to compare with
      {SummaryCard::Income, 112.5, 100, "▲12.5%", ChangeTone::Green},
      {SummaryCard::Income, 50, 200, "▼75%", ChangeTone::Red},
      // Rounded to one decimal before the arrow is chosen: no "▲0%".
      {SummaryCard::Spent, 100.04, 100, "▼0%", ChangeTone::Grey},
      {SummaryCard::Spent, 0, 40, "▼100%", ChangeTone::Green},
      {SummaryCard::Income, 1, 3, "▼66.7%", ChangeTone::Red},
  };
  for (const Case& c : cases) {
    const auto line = changeLine(c.card, c.current, c.previous);
    if (!c.text) {
      EXPECT_FALSE(line) << c.current << " vs " << c.previous;
      continue;
    }
    ASSERT_TRUE(line) << c.current << " vs " << c.previous;
    EXPECT_EQ(line->text, c.text);
    EXPECT_EQ(line->tone, c.tone) << c.text;
  }
  // The number itself is rounded, not just its text: -66.67 becomes -66.7.
  EXPECT_EQ(summaryChange(1, 3), -66.7);
}

TEST(DashboardDataTest, CountsSpendingIncomeAndListsFromTheCurrentRows) {
  std::vector<Category> categories = defaultCategories();
  const std::vector<Transaction> current{
      row("2026-03-02", -100, "groceries", "Fresh Mart"),
      row("2026-03-03", -50, "groceries", "Fresh Mart", 20),  // 30 after reimbursement
      row("2026-03-04", -40, "dining", "", 80),               // fully reimbursed: nothing
      row("2026-03-05", -60, "dining", ""),                   // no merchant text
      row("2026-03-06", -300, "transfers", "Bank"),           // counts unless filtered out
      row("2026-03-07", -500, "investment", "Broker"),        // never spending
      row("2026-03-08", -70, "shopping", "Store", 0, true),   // excluded by the user
      row("2026-03-09", 25, "shopping", "Store"),             // a refund: neither
      row("2026-03-10", 2000, "income", "Employer"),
      row("2026-02-27", -10, "deleted_one", "Old"),  // a category that no longer exists
  };
  const std::vector<Transaction> previous{row("2026-02-02", -200, "groceries"),
                                          row("2026-02-03", 1000, "income"),
                                          row("2026-02-04", -999, "investment")};
  const DashboardData d = computeDashboardData(current, previous, categories, {});

  // 100 + 30 + 60 + 300 + 10. The investment and the excluded row add nothing, and the refund does
  // not lower the total.
  EXPECT_DOUBLE_EQ(d.summary.totalSpent, 500);
  EXPECT_DOUBLE_EQ(d.summary.totalIncome, 2000);
  // The previous rows follow the same rules: the investment of 999 is left out.
  EXPECT_DOUBLE_EQ(d.summary.prevTotalSpent, 200);
  EXPECT_DOUBLE_EQ(d.summary.prevTotalIncome, 1000);
  EXPECT_EQ(d.monthCount, 2);  // March and February rows, whatever they count as

  ASSERT_EQ(d.spendingByCategory.size(), 4u);
  EXPECT_EQ(d.spendingByCategory[0].categoryId, "transfers");
  // Percentages are shares of the 500 spent, so 300 in transfers is 60.
  EXPECT_DOUBLE_EQ(d.spendingByCategory[0].percentage, 60);
  EXPECT_EQ(d.spendingByCategory[1].categoryId, "groceries");
  EXPECT_DOUBLE_EQ(d.spendingByCategory[1].amount, 130);
  EXPECT_EQ(d.spendingByCategory[2].categoryId, "dining");
  EXPECT_DOUBLE_EQ(d.spendingByCategory[2].amount, 60);
  // A row whose category id is not in the list keeps its 10 in the total and appears under a
  // fallback name and colour.
  EXPECT_EQ(d.spendingByCategory[3].categoryName, "Uncategorized");
  EXPECT_EQ(d.spendingByCategory[3].categoryColor, "#BDBDBD");

  // Ordered by amount: 300, 130, 60 and 10. Broker and Store have no counted spending, so they do
  // not appear.
  ASSERT_EQ(d.topMerchants.size(), 4u);
  EXPECT_EQ(d.topMerchants[0].merchant, "Bank");
  EXPECT_EQ(d.topMerchants[1].merchant, "Fresh Mart");
  EXPECT_DOUBLE_EQ(d.topMerchants[1].totalAmount, 130);
  EXPECT_EQ(d.topMerchants[1].transactionCount, 2);
  EXPECT_EQ(d.topMerchants[2].merchant, "Unknown");  // the fully reimbursed row is not counted
  EXPECT_EQ(d.topMerchants[2].transactionCount, 1);
}

TEST(DashboardDataTest, IncomeWithoutSpendingAndNoRowsAtAll) {
  const auto categories = defaultCategories();
  const DashboardData income =
      computeDashboardData({row("2026-03-01", 900, "income")}, {}, categories, {});
  EXPECT_DOUBLE_EQ(income.summary.totalIncome, 900);
  EXPECT_DOUBLE_EQ(income.summary.totalSpent, 0);
  EXPECT_TRUE(income.spendingByCategory.empty());
  EXPECT_TRUE(income.topMerchants.empty());

  const DashboardData empty = computeDashboardData({}, {}, categories, {});
  // Having no rows counts as one month, not zero.
  EXPECT_EQ(empty.monthCount, 1);
}

TEST(DashboardDataTest, KeepsTheTenLargestMerchantsAndOneCategoryTakesTheWholeRing) {
  std::vector<Transaction> current;
  for (int i = 1; i <= 12; ++i) {
    current.push_back(row("2026-03-01", -i, "dining", "M" + std::to_string(i)));
  }
  const DashboardData d = computeDashboardData(current, {}, defaultCategories(), {});
  // The amounts run from 1 to 12 and match the numbers in the names, so the cap of ten drops M1
  // and M2.
  ASSERT_EQ(d.topMerchants.size(), 10u);
  EXPECT_EQ(d.topMerchants.front().merchant, "M12");
  EXPECT_EQ(d.topMerchants.back().merchant, "M3");
  ASSERT_EQ(d.spendingByCategory.size(), 1u);
  EXPECT_DOUBLE_EQ(d.spendingByCategory[0].percentage, 100);
}

TEST(DashboardDataTest, MonthlySpendingFromTheWindowInFirstOccurrenceOrder) {
  const std::vector<Transaction> window{
      row("2026-02-10", -20, "dining"),
      row("2026-01-05", -10, "groceries"),
      row("2026-01-06", -5, "dining"),
      row("2026-01-07", 3000, "income"),
      row("2026-03-01", -50, "travel"),             // only in the latest month
      row("2026-03-02", -40, "groceries", "", 40),  // fully reimbursed
      row("2025-12-01", -8, "investment"),          // a month without spending rows does not appear
  };
  // Filling just the window shows that monthly spending does not depend on the current rows.
  const DashboardData d = computeDashboardData({}, {}, defaultCategories(), window);
  // Months come out oldest first although the window starts with February. December 2025 is absent
  // because its one row is an investment.
  ASSERT_EQ(d.monthlySpending.size(), 3u);
  EXPECT_EQ(d.monthlySpending[0].month, "2026-01");
  EXPECT_EQ(d.monthlySpending[0].monthLabel, "Jan 2026");
  EXPECT_DOUBLE_EQ(d.monthlySpending[0].total, 15);
  EXPECT_EQ(d.monthlySpending[2].month, "2026-03");
  EXPECT_DOUBLE_EQ(d.monthlySpending[2].total, 50);
  // Series follow the sorted months: January brings groceries and then dining, and March adds
  // travel. Following the window's own row order would put dining first.
  EXPECT_EQ(monthlySeriesOrder(d.monthlySpending),
            (std::vector<std::string>{"groceries", "dining", "travel"}));
}

TEST(DashboardDataTest, MonthTooltipShowsEightAndSumsTheRest) {
  // Amounts rise with the index, so the largest come last and the tooltip has to sort them itself.
  // The zero entry checks that empty categories are dropped.
  auto month = [](int categories) {
    MonthSpending m;
    for (int i = 1; i <= categories; ++i) m.byCategory.emplace_back("c" + std::to_string(i), i);
    m.byCategory.emplace_back("zero", 0);
    return m;
  };
  const MonthTooltip eleven = monthTooltip(month(11));
  ASSERT_EQ(eleven.shown.size(), 8u);
  EXPECT_EQ(eleven.shown.front().first, "c11");
  EXPECT_EQ(eleven.hiddenCount, 3u);
  // The eight largest are c11 down to c4, which leaves c3, c2 and c1.
  EXPECT_DOUBLE_EQ(eleven.hiddenAmount, 1 + 2 + 3);
  // The amount is passed in already formatted; the count decides between singular and plural.
  EXPECT_EQ(overflowLine(eleven.hiddenCount, "$6.00"), "+3 smaller categories · $6.00");

  const MonthTooltip nine = monthTooltip(month(9));
  EXPECT_EQ(nine.hiddenCount, 1u);
  EXPECT_EQ(overflowLine(nine.hiddenCount, "$1.00"), "+1 smaller category · $1.00");

  const MonthTooltip eight = monthTooltip(month(8));
  EXPECT_EQ(eight.shown.size(), 8u);  // the zero amount is never listed
  // Eight entries fill the limit without passing it, and the zero is not counted as hidden either.
  EXPECT_EQ(eight.hiddenCount, 0u);
}

TEST(DashboardDataTest, OneDecimalTexts) {
  EXPECT_EQ(oneDecimalText(12), "12");
  EXPECT_EQ(oneDecimalText(12.5), "12.5");
  EXPECT_EQ(oneDecimalText(12.04), "12");
  // Rounding a small negative value to one decimal gives zero, which must print without a minus
  // sign.
  EXPECT_EQ(oneDecimalText(-0.01), "0");
}

}  // namespace
}  // namespace kesto
