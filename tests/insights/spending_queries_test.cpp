/*
 * Checks the rules that decide what counts as spending or income, first on single rows in memory
 * and then through the queries that sum stored rows. The CountingTest cases call the functions
 * directly, while the CountingRulesTest cases insert rows into a test database first. Both sides
 * have to agree on reimbursements, refunds, exclusions and transfers. The expected sums depend on
 * every row a test adds, so a new row must be worked into them.
 */
#include "insights/spending_queries.h"

#include <gtest/gtest.h>

#include "insights/counting.h"
#include "storage/category_store.h"
#include "storage/recurring_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

// Its name must differ from CountingTest, because GoogleTest does not allow TEST and TEST_F to
// share a suite name.
class CountingRulesTest : public fixtures::StoreTest {
 protected:
  void add(const std::string& id, const std::string& date, double amount,
           const std::string& category, double reimbursed = 0, bool excluded = false) {
    Transaction t = makeTransaction(id, date, amount, category);
    t.reimbursedAmount = reimbursed;
    t.isExcluded = excluded;
    insertTransaction(service, t);
  }
};

TEST(CountingTest, NetAmountNeverTurnsAnExpensePositive) {
  // Repaid by more than it cost, so it stops at 0 and does not become +30.
  EXPECT_EQ(netAmount(-50, 80), 0);
  EXPECT_EQ(netAmount(-50, 20), -30);
  EXPECT_EQ(netAmount(40, 10), 40);  // reimbursement does not apply to money in
}

TEST(CountingTest, RowsCountAsSpendingIncomeOrNeither) {
  std::vector<Category> categories = defaultCategories();
  Category payments{"my_cc", "credit card PAYMENTS", "#000000", "tag", 99};
  categories.push_back(payments);
  const CategoryMap map(categories);
  struct Case {
    double amount;
    double reimbursed;
    const char* category;
    bool excluded;
    CountingScope scope;
    Contribution expected;
  };
  // Spending is the net amount as a positive number: -50 with 20 repaid gives 30. Money in counts
  // as income only in the income category. Transfers are the one case here where the scope
  // matters: the dashboard counts their 300 and the analyses do not, while investments count in
  // neither.
  const Case cases[] = {
      {-50, 80, "groceries", false, CountingScope::Analyses, {0, 0}},
      {-50, 20, "groceries", false, CountingScope::Analyses, {30, 0}},
      {25, 0, "shopping", false, CountingScope::Analyses, {0, 0}},  // a refund
      {1000, 0, "income", false, CountingScope::Analyses, {0, 1000}},
      {1000, 0, "income", true, CountingScope::Analyses, {0, 0}},
      {-200, 0, "investment", false, CountingScope::Analyses, {0, 0}},
      {-200, 0, "investment", false, CountingScope::Dashboard, {0, 0}},
      {-300, 0, "transfers", false, CountingScope::Analyses, {0, 0}},
      {-300, 0, "transfers", false, CountingScope::Dashboard, {300, 0}},
      // Named like card payments but with its own id: only the fixed ids are left out.
      {-40, 0, "my_cc", false, CountingScope::Analyses, {40, 0}},
  };
  for (const Case& c : cases) {
    Transaction t;
    t.amount = c.amount;
    t.reimbursedAmount = c.reimbursed;
    t.category = c.category;
    t.isExcluded = c.excluded;
    const Contribution got = countRow(t, map, c.scope);
    EXPECT_EQ(got.spending, c.expected.spending) << c.amount << " " << c.category;
    EXPECT_EQ(got.income, c.expected.income) << c.amount << " " << c.category;
  }
  // An id that is in no category still gets a name and a colour, so a row whose category is gone
  // can be shown.
  EXPECT_EQ(map.lookup("gone").name, "Uncategorized");
  EXPECT_EQ(map.lookup("gone").color, "#BDBDBD");
}

TEST(CountingTest, MonthlyEquivalentByFrequency) {
  RecurringCharge charge;
  charge.typicalAmount = 10;
  charge.frequency = "weekly";
  // A week counts as 4.33 weeks to the month. Annual amounts are divided by 12 and quarterly ones
  // by 3.
  EXPECT_DOUBLE_EQ(monthlyEquivalent(charge), 43.3);
  charge.typicalAmount = 120;
  charge.frequency = "annual";
  EXPECT_DOUBLE_EQ(monthlyEquivalent(charge), 10);
  charge.frequency = "quarterly";
  EXPECT_DOUBLE_EQ(monthlyEquivalent(charge), 40);
}

TEST_F(CountingRulesTest, MonthlySummariesJoinExpensesIncomeAndTopCategory) {
  add("a", "2026-01-05", -100, "groceries", 30);
  add("b", "2026-01-06", -80, "dining");
  add("c", "2026-01-07", -500, "transfers");  // never spending in the queries
  add("d", "2026-01-08", 2000, "income");
  add("e", "2026-01-09", 15, "shopping");  // refund: not income
  // Excluded, so left out of every sum. If it counted, dining would reach 140 and be the top
  // category.
  add("f", "2026-01-10", -60, "dining", 0, true);
  add("g", "2026-02-03", 1500, "income");  // a month with income only
  add("h", "2026-03-01", -50, "groceries", 80);

  const auto months = getMonthlySummaries(service);
  // February has income only and gets no summary. March stays, because it has an expense, although
  // repayment brings that to 0.
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].month, "2026-01");
  // Groceries 100 less 30 repaid, plus dining 80.
  EXPECT_DOUBLE_EQ(months[0].totalExpenses, 150);
  EXPECT_DOUBLE_EQ(months[0].totalReimbursed, 30);
  EXPECT_DOUBLE_EQ(months[0].totalIncome, 2000);
  EXPECT_EQ(months[0].topCategory, "groceries");  // gross 100 beats 80
  EXPECT_EQ(months[1].month, "2026-03");
  EXPECT_DOUBLE_EQ(months[1].totalExpenses, 0);
  EXPECT_DOUBLE_EQ(months[1].totalIncome, 0);

  // These amounts are net, so dining's 80 is ahead of groceries' 70 here, the reverse of the gross
  // order used for the top category.
  EXPECT_EQ(getCategorySpendingForMonth(service, "2026-01"),
            (std::map<std::string, double>{{"dining", 80}, {"groceries", 70}}));
  EXPECT_TRUE(getCategorySpendingForMonth(service, "2026-03").empty());  // fully reimbursed
  // Asking for a category by its id gives its sum even for transfers, which the monthly totals
  // leave out.
  EXPECT_DOUBLE_EQ(getCategorySpendingTotal(service, "2026-01", "transfers"), 500);
  EXPECT_DOUBLE_EQ(getCategorySpendingTotal(service, "2026-05", "dining"), 0);
}

TEST_F(CountingRulesTest, YearAndDayQueries) {
  add("a", "2025-12-31", -10, "groceries");
  add("b", "2026-01-02", -20, "groceries", 5);
  add("c", "2026-01-02", -30, "dining");
  add("d", "2026-01-03", -5, "investment");
  add("e", "2026-06-01", 99, "income");
  // The flag is set in the table after the insert, so the queries below see this row as a split
  // parent.
  db().execute("UPDATE transactions SET is_split = 1 WHERE id = 'e'");

  const auto year = getYearTransactions(service, 2026);
  ASSERT_EQ(year.size(), 3u);  // the split parent is left out
  EXPECT_EQ(year.front().id, "b");
  // 20 less 5 repaid plus 30 makes 45 from 2 rows. The investment on January 3 is not spending, so
  // that day has no entry.
  EXPECT_EQ(getDailySpending(service, 2026), (std::vector<DailySpending>{{"2026-01-02", 45, 2}}));
  // Years come newest first, months oldest first. June is listed although its only row is the
  // split parent.
  EXPECT_EQ(getAvailableYears(service), (std::vector<int>{2026, 2025}));
  EXPECT_EQ(getMonthsWithData(service),
            (std::vector<std::string>{"2025-12", "2026-01", "2026-06"}));
  // The date is an exclusive limit, and December's row is the only one before it.
  EXPECT_EQ(getMerchantsSeenBefore(service, "2026-01-01"), (std::set<std::string>{"SHOP a"}));
  EXPECT_EQ(getPreviousMonthTransactions(service, "2026-01").size(), 1u);
}

}  // namespace
}  // namespace kesto
