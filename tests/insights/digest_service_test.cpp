/*
 * Runs the monthly digest, the trend list and the model prompt on seeded tables and compares them
 * with figures worked out by hand. Each digest test names its month, so none has to set the clock.
 * A digest sets its month against the one before, which is why the seed covers January to March
 * 2026. The prompt is built from a finished digest, so a change to the seeded rows moves its
 * figures too.
 */
#include "insights/digest_service.h"

#include <gtest/gtest.h>

#include "tests/insights/insight_fixture.h"

namespace kesto {
namespace {

class DigestServiceTest : public fixtures::InsightTest {
 protected:
  // Base classes are constructed first, so the fixture's service and clock already exist when this
  // member is built from them.
  DigestService digests{service, clock};

  // January spends 300 and earns nothing. February spends 230 and earns 1000, a net of 770. March
  // spends 235 and earns 2000, a net of 1765. A row added here shifts these sums in every test
  // that calls this.
  void seedTwoMonths() {
    add("2026-01-10", -300, "dining", "Bistro");  // January loses money
    add("2026-02-03", -100, "dining", "Bistro");
    add("2026-02-04", -50, "groceries", "Market");
    add("2026-02-05", -80, "shopping", "Store");
    add("2026-02-01", 1000, "income", "Employer");
    add("2026-03-02", -100, "dining", "Cafe");
    add("2026-03-03", -50, "dining", "Cafe");
    add("2026-03-04", -40, "dining", "Cafe", /*reimbursed=*/40);
    add("2026-03-05", -25, "groceries", "Market");
    add("2026-03-06", -60, "travel", "Airline");
    add("2026-03-01", 2000, "income", "Employer");
    add("2026-03-07", 20, "shopping", "Store");    // a refund: neither income nor spending
    add("2026-03-08", -500, "transfers", "Bank");  // never spending
  }
};

TEST_F(DigestServiceTest, MonthAgainstThePreviousMonth) {
  seedTwoMonths();
  const MonthlyDigest d = digests.generateDigest("2026-03");
  EXPECT_EQ(d.totalExpenses, 235);
  EXPECT_EQ(d.totalIncome, 2000);
  EXPECT_EQ(d.netSavings, 1765);
  // 1765 kept out of 2000 earned, as a percentage.
  EXPECT_DOUBLE_EQ(d.savingsRate, 88.25);
  // All of March's rows count here, including the repaid one, the refund and the transfer, which
  // add nothing to the expenses.
  EXPECT_EQ(d.transactionCount, 8);
  EXPECT_DOUBLE_EQ(d.expensesChange, (235.0 - 230) / 230 * 100);
  EXPECT_DOUBLE_EQ(d.savingsChange, (1765.0 - 770) / 770 * 100);

  // Largest amount first: dining 150, travel 60, groceries 25. Shopping has only a refund and
  // transfers are not spending, so neither gets an entry.
  ASSERT_EQ(d.categoryBreakdown.size(), 3u);
  EXPECT_EQ(d.categoryBreakdown[0].categoryName, "Dining");
  EXPECT_EQ(d.categoryBreakdown[0].amount, 150);
  EXPECT_EQ(d.categoryBreakdown[0].transactionCount, 2);  // the repaid row is not counted
  EXPECT_EQ(d.categoryBreakdown[0].changeFromLastMonth, 50);
  EXPECT_EQ(d.categoryBreakdown[1].categoryName, "Travel");
  EXPECT_EQ(d.categoryBreakdown[1].changeFromLastMonth, 0);  // nothing last month

  // Travel had nothing last month and shopping nothing this month: neither qualifies.
  ASSERT_TRUE(d.biggestCategoryIncrease && d.biggestCategoryDecrease);
  EXPECT_EQ(d.biggestCategoryIncrease->category, "Dining");
  EXPECT_EQ(d.biggestCategoryIncrease->amount, 50);
  EXPECT_EQ(d.biggestCategoryDecrease->category, "Groceries");
  // A decrease is reported as a positive size: groceries fell from 50 to 25, which gives 50 and
  // not -50.
  EXPECT_EQ(d.biggestCategoryDecrease->changePercent, 50);

  // The transfer of 500 is larger but is not spending. This figure shows the merchant as it was
  // written, while the most frequent merchant is given by its normalized name.
  EXPECT_EQ(d.largestExpense.merchant, "Cafe");
  EXPECT_EQ(d.largestExpense.amount, 100);
  EXPECT_EQ(d.largestExpense.category, "Dining");
  EXPECT_EQ(d.mostFrequentMerchant.merchant, "CAFE");
  EXPECT_EQ(d.mostFrequentMerchant.count, 3);  // the repaid row counts here
  EXPECT_EQ(d.mostFrequentMerchant.totalAmount, 150);
  // New means not seen before March, so Market, Store and Employer are missing. The names come in
  // the order of their dates, and the transfer's bank is among them although it is not spending.
  EXPECT_EQ(d.newMerchants, (std::vector<std::string>{"CAFE", "AIRLINE", "BANK"}));
  // With no goals stored there is no summary at all, rather than one filled with zeros.
  EXPECT_EQ(d.budgetSummary, std::nullopt);
  EXPECT_EQ(d.totalRecurringCost, 0);
}

TEST_F(DigestServiceTest, ChangesAgainstEmptyOrLosingMonths) {
  seedTwoMonths();
  const MonthlyDigest january = digests.generateDigest("2026-01");  // December is empty
  // There is no earlier amount to divide by, so the change is 0 and not infinite.
  EXPECT_EQ(january.expensesChange, 0);
  EXPECT_EQ(january.categoryBreakdown.at(0).changeFromLastMonth, 0);
  const MonthlyDigest february = digests.generateDigest("2026-02");  // January lost 300
  EXPECT_EQ(february.netSavings, 770);
  // Measured against -300, the rise to 770 would come out as about -357 percent, which reads as a
  // fall. A negative base gives 0 instead.
  EXPECT_EQ(february.savingsChange, 0);
}

TEST_F(DigestServiceTest, RecurringAndBudgetFigures) {
  add("2026-03-02", -120, "dining");
  addGoal("dining", 100);
  addGoal("groceries", 50);
  addRecurring("GYM", 10, "weekly",
               R"([{"date":"2026-02-01","amount":9},{"date":"2026-03-01","amount":10}])",
               "2026-03-01");
  addRecurring("OLD", 120, "annual",
               R"([{"date":"2026-01-01","amount":100},{"date":"2026-02-01","amount":120}])");
  addRecurring("GONE", 99, "monthly", "[]", "2026-03-05", /*active=*/false);

  const MonthlyDigest d = digests.generateDigest("2026-03");
  // GYM's weekly 10 counts as 43.3 a month and OLD's annual 120 as 10. GONE is inactive and adds
  // nothing.
  EXPECT_DOUBLE_EQ(d.totalRecurringCost, 43.3 + 10);
  // GONE was also first seen in March, but an inactive charge is not reported as new.
  ASSERT_EQ(d.newRecurringCharges.size(), 1u);
  EXPECT_EQ(d.newRecurringCharges[0].merchant, "GYM Inc");
  ASSERT_EQ(d.priceIncreases.size(), 1u);  // OLD's rise was before March
  EXPECT_EQ(d.priceIncreases[0].oldAmount, 9);
  ASSERT_TRUE(d.budgetSummary);
  // Dining spent 120 of its 100. Groceries spent nothing of its 50, which counts as on track and
  // still adds to the 150 budgeted.
  EXPECT_EQ(d.budgetSummary->categoriesOverBudget, 1);
  EXPECT_EQ(d.budgetSummary->categoriesOnTrack, 1);
  EXPECT_EQ(d.budgetSummary->totalBudgeted, 150);
  EXPECT_EQ(d.budgetSummary->totalActual, 120);
}

TEST_F(DigestServiceTest, EmptyTablesGiveAnEmptyDigest) {
  const MonthlyDigest d = digests.generateDigest("2026-03");
  EXPECT_EQ(d.totalExpenses, 0);
  // No income means nothing to divide by, so the rate is 0.
  EXPECT_EQ(d.savingsRate, 0);
  EXPECT_TRUE(d.categoryBreakdown.empty());
  EXPECT_EQ(d.largestExpense.merchant, "");
  EXPECT_EQ(d.mostFrequentMerchant.count, 0);
  EXPECT_FALSE(d.biggestCategoryIncrease);
  EXPECT_TRUE(digests.generateTrendsData().empty());
}

TEST_F(DigestServiceTest, TrendsListEveryMonthWithData) {
  seedTwoMonths();
  // Stored last but dated first: the trend list goes by month, not by the order of insertion.
  add("2025-12-15", 500, "income", "Employer");  // a month with income only
  const std::vector<TrendPoint> trends = digests.generateTrendsData();
  ASSERT_EQ(trends.size(), 4u);
  EXPECT_EQ(trends[0].month, "2025-12");
  EXPECT_EQ(trends[0].monthLabel, "Dec 2025");
  EXPECT_EQ(trends[0].expenses, 0);
  EXPECT_EQ(trends[0].income, 500);
  // Without an expense no category leads, so the fallback name is used.
  EXPECT_EQ(trends[0].topCategory, "Uncategorized");
  EXPECT_EQ(trends[3].month, "2026-03");
  EXPECT_EQ(trends[3].expenses, 235);
  EXPECT_EQ(trends[3].net, 1765);
  EXPECT_EQ(trends[3].topCategory, "Dining");
}

TEST_F(DigestServiceTest, InsightsPromptCarriesTheFiguresInOrder) {
  seedTwoMonths();
  const ModelPrompt prompt = digestInsightsPrompt(digests.generateDigest("2026-03"));
  // The text is compared word for word, so a change of wording in the prompt has to be made here
  // as well.
  EXPECT_EQ(prompt.system,
            "You are a personal finance analyst. Given the following monthly spending summary, "
            "provide: 3-5 natural language observations, 1-2 actionable suggestions for next "
            "month, and a one-sentence overall assessment. Be specific with numbers. Be "
            "concise.");
  // OrderedJson keeps the keys as they stand in the text. A type that sorts its keys would hide a
  // change of order from the checks below.
  const OrderedJson user = OrderedJson::parse(prompt.user);
  std::vector<std::string> keys;
  for (const auto& [key, value] : user.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "month", "totalIncome", "totalExpenses", "netSavings", "savingsRate",
                      "expensesChange", "incomeChange", "categoryBreakdown", "largestExpense",
                      "mostFrequentMerchant", "biggestCategoryIncrease", "biggestCategoryDecrease",
                      "newMerchants", "totalRecurringCost"}));
  // Only the number of new merchants goes into the prompt, not their names.
  EXPECT_EQ(user["newMerchants"], 3);
  std::vector<std::string> entryKeys;
  for (const auto& [key, value] : user["categoryBreakdown"][0].items()) entryKeys.push_back(key);
  // An entry uses the shorter key "name" for the category and leaves out its transaction count.
  EXPECT_EQ(entryKeys,
            (std::vector<std::string>{"name", "amount", "percentage", "changeFromLastMonth"}));
  EXPECT_EQ(user["categoryBreakdown"][0]["name"], "Dining");
  EXPECT_NE(prompt.user.find("\n  \"month\": \"2026-03\""), std::string::npos);  // two spaces
}

}  // namespace
}  // namespace kesto
