/*
 * Generates yearly reports from rows put into the fixture and compares the figures with sums
 * worked out by hand. The spend-free streak is tested alone first, as a function of a year and a
 * list of dates, and again as a highlight of the report. The last test hands a finished report to
 * annualSummaryPrompt and parses the user text back as JSON. Rows, goals and recurring charges
 * must be added before the report is generated.
 */
#include "insights/annual_report_service.h"

#include <gtest/gtest.h>

#include "tests/insights/insight_fixture.h"

namespace kesto {
namespace {

class AnnualReportTest : public fixtures::InsightTest {
 protected:
  AnnualReportService reports{service, clock};
};

TEST(SpendFreeStreak, LongestRunOfDaysWithoutSpending) {
  struct Case {
    int year;
    std::vector<std::string> dates;
    int days;
    std::string start, end;
  };
  // Both ends are included, so no day of 2025 is left free: the streak is 0 and its start and end
  // are empty strings.
  std::vector<std::string> everyDay;
  for (int d = *parseIsoDate("2025-01-01"); d <= *parseIsoDate("2025-12-31"); ++d) {
    everyDay.push_back(formatIsoDate(d));
  }
  // The gaps before, between and after the dates compete. With Jan 11 and Dec 22 they are 10, 344
  // and 9 days; adding Jan 22 cuts the middle one to 333. With Jul 2 both sides have 182 days. In
  // 2024 the run between Jan 1 and Dec 31 includes Feb 29, hence 364 against 363 in 2025.
  const std::vector<Case> cases{
      {2025, {}, 365, "2025-01-01", "2025-12-31"},
      {2024, {}, 365, "2024-01-01", "2024-12-31"},  // 365 in a leap year too
      {2025, {"2025-01-01", "2025-12-31"}, 363, "2025-01-02", "2025-12-30"},
      {2024, {"2024-01-01", "2024-12-31"}, 364, "2024-01-02", "2024-12-30"},
      {2025, {"2025-03-01"}, 305, "2025-03-02", "2025-12-31"},
      {2025, {"2025-01-11", "2025-12-22"}, 344, "2025-01-12", "2025-12-21"},
      {2025, {"2025-01-11", "2025-01-22", "2025-12-22"}, 333, "2025-01-23", "2025-12-21"},
      {2025, {"2025-07-02"}, 182, "2025-01-01", "2025-07-01"},  // a tie: the earlier wins
      {2025, everyDay, 0, "", ""},
  };
  for (const Case& c : cases) {
    const SpendFreeStreak s = longestSpendFreeStreak(c.year, c.dates);
    EXPECT_EQ(s.days, c.days) << c.year << " " << c.dates.size();
    EXPECT_EQ(s.startDate, c.start);
    EXPECT_EQ(s.endDate, c.end);
  }
}

// A year without rows still lists its twelve months. Highlights with no answer hold empty strings,
// while the budget result without goals is nullopt, not a set of zeros.
TEST_F(AnnualReportTest, EmptyYear) {
  const AnnualReport r = reports.generateAnnualReport(2025);
  EXPECT_EQ(r.monthlyBreakdown.size(), 12u);
  EXPECT_EQ(r.monthlyBreakdown[0].month, "2025-01");
  EXPECT_EQ(r.monthlyBreakdown[11].month, "2025-12");
  EXPECT_TRUE(r.categoryRanking.empty());
  EXPECT_TRUE(r.topMerchants.empty());
  EXPECT_EQ(r.highlights.longestSpendFreeStreak.days, 365);
  EXPECT_EQ(r.highlights.biggestExpenseMonth.month, "");
  EXPECT_EQ(r.highlights.cheapestMonth.month, "");
  EXPECT_EQ(r.highlights.mostExpensiveDay.date, "");
  EXPECT_EQ(r.budgetPerformance, std::nullopt);
  EXPECT_EQ(r.aiSummary, std::nullopt);
}

TEST_F(AnnualReportTest, TotalsRankingTrendsAndHighlights) {
  add("2024-05-01", -100, "dining", "Bistro");
  add("2025-01-15", 3000, "income", "Employer");
  add("2025-02-10", -100, "dining", "Bistro");
  add("2025-08-10", -105, "dining", "Bistro");
  add("2025-08-11", -30, "dining", "Bistro", /*reimbursed=*/30);
  add("2025-09-20", -200, "travel", "Airline");
  add("2025-09-20", -50, "groceries", "Market");
  add("2025-10-05", -500, "transfers", "Bank");

  const AnnualReport r = reports.generateAnnualReport(2025);
  EXPECT_EQ(r.totalIncome, 3000);
  // 100 + 105 + 200 + 50: the August 11 row is repaid in full, and the transfer is not spending.
  EXPECT_EQ(r.totalExpenses, 455);
  // The count is wider than the expenses: it takes in the income, the repaid row and the transfer,
  // and leaves out the 2024 row.
  EXPECT_EQ(r.transactionCount, 7);
  EXPECT_EQ(r.monthlyBreakdown[1].topCategory, "Dining");
  EXPECT_EQ(r.monthlyBreakdown[2].topCategory, "");
  EXPECT_EQ(r.monthlyBreakdown[8].topCategory, "Travel");
  EXPECT_EQ(r.monthlyBreakdown[0].net, 3000);

  ASSERT_EQ(r.categoryRanking.size(), 3u);
  const AnnualCategory& dining = r.categoryRanking[0];
  EXPECT_EQ(dining.total, 205);
  EXPECT_EQ(dining.trend, "stable");  // 100 then 105
  // 205 this year against 100 in 2024 is a rise of 105 percent.
  EXPECT_DOUBLE_EQ(*dining.yearOverYearChange, 105);
  // The divisor is the year's months with spending, February, August and September, though dining
  // itself has spending in just two of them.
  EXPECT_DOUBLE_EQ(dining.monthlyAverage, 205.0 / 3);  // three months with spending
  const AnnualCategory& travel = r.categoryRanking[1];
  EXPECT_EQ(travel.trend, "up");  // second half only
  EXPECT_EQ(travel.yearOverYearChange, std::nullopt);

  ASSERT_EQ(r.topMerchants.size(), 3u);
  EXPECT_EQ(r.topMerchants[0].name, "BISTRO");
  EXPECT_EQ(r.topMerchants[0].count, 2);  // the repaid row adds nothing here
  EXPECT_EQ(r.topMerchants[0].category, "Dining");

  const AnnualHighlights& h = r.highlights;
  EXPECT_EQ(h.biggestExpenseMonth.month, "2025-09");
  EXPECT_EQ(h.biggestExpenseMonth.amount, 250);
  // Months without spending do not compete, or January with 0 would win over February with 100.
  EXPECT_EQ(h.cheapestMonth.month, "2025-02");
  EXPECT_EQ(h.mostExpensiveDay.date, "2025-09-20");
  EXPECT_EQ(h.mostExpensiveDay.transactions, 2);
  EXPECT_EQ(h.mostFrequentMerchant.name, "BISTRO");
  EXPECT_EQ(h.mostFrequentMerchant.count, 3);  // …but counts here
  // The two are Airline and Market; the employer and the bank are not counted.
  EXPECT_EQ(h.newMerchantsCount, 2);           // Bistro was seen in 2024
  EXPECT_EQ(h.categoriesUsed, 3);
  // Spending days: Feb 10, Aug 10, Aug 11 (repaid, still a spending day), Sep 20.
  EXPECT_EQ(h.longestSpendFreeStreak.days, 180);
  // 18 days left in February, 153 from March to July and 9 in August make the 180.
  EXPECT_EQ(h.longestSpendFreeStreak.startDate, "2025-02-11");
}

TEST_F(AnnualReportTest, BudgetPerformanceCountsEveryMonthOfTheYear) {
  setToday("2026-06-15");
  addGoal("dining", 300);
  addGoal("groceries", 200);
  add("2026-06-02", -600, "dining");
  add("2026-03-02", -100, "groceries");
  const AnnualReport r = reports.generateAnnualReport(2026);
  ASSERT_TRUE(r.budgetPerformance);
  EXPECT_EQ(r.budgetPerformance->categoriesTracked, 2);
  EXPECT_EQ(r.budgetPerformance->monthsOverBudget, 1);
  EXPECT_EQ(r.budgetPerformance->monthsOnBudget, 11);  // July to December too
  // The two goals are judged together, 500 a month. Ten empty months save 500 each and March saves
  // 400; June is 100 over, which is not subtracted.
  EXPECT_EQ(r.budgetPerformance->totalSavedVsBudget, 10 * 500 + 400);
}

TEST_F(AnnualReportTest, RecurringChargesOfTheYear) {
  addRecurring("GYM", 10, "weekly",
               R"([{"date":"2024-12-01","amount":8},{"date":"2025-01-01","amount":9},
                   {"date":"2025-06-01","amount":9},{"date":"2025-07-01","amount":10}])",
               "2024-12-01");
  addRecurring("ODD", 7, "fortnightly", "not json", "2025-05-01");
  addRecurring("LATER", 5, "monthly", "[]", "2026-01-01");
  const AnnualReport r = reports.generateAnnualReport(2025);
  ASSERT_EQ(r.recurringCharges.size(), 2u);
  EXPECT_EQ(r.recurringCharges[0].merchant, "GYM Inc");
  // 10 a week, taken as 4.33 weeks to the month.
  EXPECT_DOUBLE_EQ(r.recurringCharges[0].monthlyAmount, 43.3);
  EXPECT_DOUBLE_EQ(r.recurringCharges[0].annualTotal, 43.3 * 12);
  // The December 2024 entry is not listed, but it is the price from which January's 9 differs.
  // June repeats 9, so July's 10 is the second change.
  ASSERT_EQ(r.recurringCharges[0].priceChanges.size(), 2u);
  EXPECT_EQ(r.recurringCharges[0].priceChanges[0].date, "2025-01-01");
  EXPECT_EQ(r.recurringCharges[0].priceChanges[1].newAmount, 10);
  EXPECT_EQ(r.recurringCharges[1].monthlyAmount, 7);  // an unknown frequency: typical amount
  EXPECT_TRUE(r.recurringCharges[1].priceChanges.empty());
}

TEST_F(AnnualReportTest, SummaryPrompt) {
  add("2025-02-10", -100, "dining", "Bistro");
  const ModelPrompt prompt = annualSummaryPrompt(reports.generateAnnualReport(2025));
  EXPECT_EQ(prompt.system,
            "Write a 150-word financial year-in-review for 2025. Be specific, reference actual "
            "numbers. Tone: informative and encouraging, like a personal financial advisor "
            "recap. Include 2-3 specific actionable observations.");
  const OrderedJson user = OrderedJson::parse(prompt.user);
  std::vector<std::string> keys;
  for (const auto& [key, value] : user.items()) keys.push_back(key);
  // The comparison covers the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"year", "totalIncome", "totalExpenses", "netSavings",
                                            "savingsRate", "transactionCount", "topCategories",
                                            "topMerchants", "highlights", "budgetPerformance"}));
  EXPECT_EQ(user["topCategories"][0]["name"], "Dining");
  EXPECT_TRUE(user["budgetPerformance"].is_null());
  // The one spending day is day 41 of the year, which leaves 365 - 41 days after it.
  EXPECT_EQ(user["highlights"]["longestSpendFreeStreak"]["days"], 324);
}

}  // namespace
}  // namespace kesto
