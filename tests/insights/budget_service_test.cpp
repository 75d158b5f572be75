#include "insights/budget_service.h"

#include <gtest/gtest.h>

#include "insights/velocity_service.h"
#include "tests/insights/insight_fixture.h"

namespace kesto {
namespace {

// Today is 2026-04-10, day 10 of a 30-day month.
class BudgetServiceTest : public fixtures::InsightTest {
 protected:
  void SetUp() override {
    InsightTest::SetUp();
    setToday("2026-04-10");
  }
  BudgetService budgets{service, clock};
  VelocityService velocity{service, clock};
};

TEST_F(BudgetServiceTest, WithoutGoalsEverythingIsEmpty) {
  add("2026-04-02", -50, "dining");
  EXPECT_TRUE(budgets.calculateBudgetProgress("2026-04").empty());
  EXPECT_TRUE(budgets.checkBudgetAlerts("2026-04").empty());
  EXPECT_EQ(budgets.calculateRollover("dining", "2026-04"), 0);
  const Velocities v = velocity.getVelocities("2026-04");
  EXPECT_TRUE(v.categories.empty());
  EXPECT_EQ(v.overall.budgetLimit, std::nullopt);
  EXPECT_EQ(v.overall.pace, "on-track");
  EXPECT_EQ(v.overall.currentSpend, 50);
  EXPECT_TRUE(velocity.detectVelocityAnomalies("2026-04").empty());
}

TEST_F(BudgetServiceTest, ProgressStatusesProjectionAndOrder) {
  addGoal("dining", 300);                       // 150 by day 10 projects 450: warning at 50 %
  addGoal("groceries", 0);                      // any spending on a limit of 0 is over budget
  addGoal("shopping", 200, /*rollover=*/true);  // 250 last month: this month's limit is 150
  addGoal("subscriptions", 1000);               // 10 spent: on track
  addGoal("travel", 100, false, /*active=*/false);
  add("2026-04-05", -150, "dining");
  add("2026-04-05", -5, "groceries");
  add("2026-03-20", -250, "shopping");
  add("2026-04-03", -30, "shopping");
  add("2026-04-03", -10, "subscriptions");
  add("2026-04-03", -40, "dining", "", /*reimbursed=*/40);  // fully paid back: nothing

  const std::vector<BudgetProgress> progress = budgets.calculateBudgetProgress("2026-04");
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[0].goal.categoryId, "groceries");
  EXPECT_EQ(progress[0].status, "over-budget");
  EXPECT_EQ(progress[0].percentUsed, 100);
  EXPECT_EQ(progress[1].goal.categoryId, "dining");
  EXPECT_EQ(progress[1].status, "warning");
  EXPECT_EQ(progress[1].percentUsed, 50);
  EXPECT_EQ(progress[1].projectedMonthEnd, 450);
  EXPECT_EQ(progress[1].daysPassed, 10);
  EXPECT_EQ(progress[1].daysInMonth, 30);
  EXPECT_EQ(progress[2].goal.categoryId, "shopping");
  EXPECT_EQ(progress[2].rolloverAmount, -50);
  EXPECT_EQ(progress[2].remaining, 120);
  EXPECT_EQ(progress[2].status, "on-track");
  EXPECT_EQ(progress[3].goal.categoryId, "subscriptions");

  // A past month has all its days passed; a future one none and no projection.
  EXPECT_EQ(budgets.calculateBudgetProgress("2026-03")[0].daysPassed, 31);
  for (const BudgetProgress& p : budgets.calculateBudgetProgress("2026-05")) {
    EXPECT_EQ(p.daysPassed, 0);
    EXPECT_EQ(p.projectedMonthEnd, 0);
  }
}

TEST_F(BudgetServiceTest, AlertThresholdsAreInclusive) {
  addGoal("dining", 100);
  addGoal("groceries", 100);
  addGoal("shopping", 100);
  add("2026-04-01", -80, "dining");      // exactly 80 %: warning alert
  add("2026-04-01", -100, "groceries");  // exactly 100 %: over-budget alert
  add("2026-04-01", -10, "shopping");
  // Late in the month so that the 80 % goal is not also projected over its limit.
  setToday("2026-04-30");
  const auto progress = budgets.calculateBudgetProgress("2026-04");
  const auto alerts = budgets.checkBudgetAlerts("2026-04");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].type, "over-budget");
  EXPECT_EQ(alerts[0].message, "Over budget: Groceries exceeded your $100.00 limit by $0.00");
  EXPECT_EQ(alerts[1].type, "warning");
  EXPECT_EQ(alerts[1].message, "Heads up: Dining is at 80% of your $100.00 budget");
  EXPECT_EQ(progress[0].status, "warning");   // groceries at exactly 100 %
  EXPECT_EQ(progress[1].status, "on-track");  // dining at exactly 80 %
}

TEST_F(BudgetServiceTest, SuggestionsAverageOnlyMonthsWithSpending) {
  add("2026-03-10", -100, "dining");
  add("2026-01-10", -52, "dining");  // February has nothing
  add("2026-04-02", -7, "dining");   // this month: shown, not averaged
  add("2026-03-10", -50, "shopping");
  add("2026-03-10", -500, "groceries");
  addGoal("groceries", 400);  // has a goal: no suggestion
  add("2026-03-10", -900, "transfers");
  add("2025-12-10", -999, "travel");  // four months back: outside the three months

  const std::vector<BudgetSuggestion> suggestions = budgets.suggestBudgets();
  ASSERT_EQ(suggestions.size(), 2u);
  EXPECT_EQ(suggestions[0].categoryId, "dining");
  EXPECT_EQ(suggestions[0].averageSpending, 76);
  EXPECT_EQ(suggestions[0].suggestedLimit, 85);
  EXPECT_EQ(suggestions[0].currentSpending, 7);
  EXPECT_EQ(suggestions[1].categoryId, "shopping");
  EXPECT_EQ(suggestions[1].suggestedLimit, 55);  // 50 × 1.1 stays on 55
}

TEST(Forecasting, WeightedRecentAverageAndPace) {
  EXPECT_DOUBLE_EQ(weightedRecentAverage({0, 100, 200}), 137.5);
  EXPECT_DOUBLE_EQ(weightedRecentAverage({90, 100, 110}), 97);
  EXPECT_EQ(weightedRecentAverage({0, 0, 0}), 0);
  const std::vector<std::pair<double, const char*>> paces{
      {121, "over"}, {120, "ahead"}, {100, "on-track"}, {80, "on-track"}, {79, "under"}};
  for (const auto& [projected, pace] : paces) EXPECT_EQ(paceOf(projected, 100), pace) << projected;
  EXPECT_EQ(paceOf(500, std::nullopt), "on-track");
  EXPECT_EQ(paceOf(500, 0), "on-track");
}

TEST_F(BudgetServiceTest, ForecastFromTheLastThreeMonths) {
  add("2026-03-10", -100, "dining");
  add("2026-02-10", -200, "dining");
  for (const char* month : {"2026-04", "2026-03", "2026-02", "2026-01", "2025-12", "2025-11"}) {
    add(std::string(month) + "-05", -100, "groceries");
  }
  add("2026-04-05", -300, "income");  // an expense in the income category is never forecast
  addRecurring("STREAM", 30, "monthly");

  const SpendingForecast f = velocity.getForecast();
  EXPECT_EQ(f.month, "2026-05");
  ASSERT_EQ(f.categoryForecasts.size(), 2u);
  EXPECT_EQ(f.categoryForecasts[0].categoryId, "dining");
  EXPECT_DOUBLE_EQ(f.categoryForecasts[0].projected, 137.5);
  EXPECT_EQ(f.categoryForecasts[0].trend, "decreasing");  // 0 against a mean of 150
  EXPECT_EQ(f.categoryForecasts[0].confidence, "low");
  EXPECT_EQ(f.categoryForecasts[1].confidence, "high");
  EXPECT_EQ(f.categoryForecasts[1].trend, "stable");
  EXPECT_DOUBLE_EQ(f.totalProjected, 237.5);
  EXPECT_EQ(f.recurringTotal, 30);
  EXPECT_DOUBLE_EQ(f.discretionaryProjected, 207.5);
  EXPECT_EQ(f.comparedToThisMonth, 138);  // 237.5 against 100 spent so far
}

TEST_F(BudgetServiceTest, VelocityPaceAndComparison) {
  addGoal("dining", 300);
  add("2026-04-05", -150, "dining");
  add("2026-03-15", -310, "dining");  // 10 a day last month: 100 over the same 10 days

  const Velocities v = velocity.getVelocities("2026-04");
  ASSERT_EQ(v.categories.size(), 1u);
  const CategoryVelocity& dining = v.categories[0];
  EXPECT_EQ(dining.dailyRate, 15);
  EXPECT_EQ(dining.projectedMonthEnd, 450);
  EXPECT_EQ(dining.pace, "over");
  EXPECT_EQ(dining.percentOfBudgetUsed, 50);
  EXPECT_EQ(dining.comparedToLastMonth, 50);
  EXPECT_EQ(dining.daysUntilBudgetExhausted, 20);
  EXPECT_EQ(v.overall.budgetLimit, 300);

  // Day 1: the whole spend is the daily rate; a future month has no rate at all.
  setToday("2026-04-01");
  EXPECT_EQ(velocity.getVelocities("2026-04").categories[0].dailyRate, 150);
  EXPECT_EQ(velocity.getVelocities("2026-05").categories[0].dailyRate, 0);
  EXPECT_EQ(velocity.getVelocities("2026-05").categories[0].projectedMonthEnd, 0);
}

TEST_F(BudgetServiceTest, VelocityWarnings) {
  addGoal("dining", 100);
  addGoal("groceries", 300);
  add("2026-04-05", -85, "dining");      // 85 % used with 20 days left: nearly exhausted
  add("2026-04-05", -110, "groceries");  // projects 330: ahead of its limit
  add("2026-04-05", -100, "shopping");   // no goal, but part of the overall pace

  const std::vector<Anomaly> warnings = velocity.detectVelocityAnomalies("2026-04");
  std::vector<std::string> titles;
  for (const Anomaly& w : warnings) {
    titles.push_back(w.title);
    EXPECT_EQ(w.type, "velocity_warning");
    EXPECT_EQ(w.title, w.description);
    EXPECT_TRUE(w.transactionIds.empty());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "At current pace, you'll exceed your overall budget by $485.00",
                        "Dining budget nearly exhausted — $15.00 remaining with 20 days to go",
                        "Groceries spending picking up — now projected $30.00 over budget"}));
  EXPECT_EQ(warnings[0].categoryId, std::nullopt);
  EXPECT_EQ(warnings[1].severity, "high");

  setToday("2026-04-23");  // 7 days left: no "nearly exhausted" any more
  for (const Anomaly& w : velocity.detectVelocityAnomalies("2026-04")) {
    EXPECT_EQ(w.title.find("nearly exhausted"), std::string::npos) << w.title;
  }
}

}  // namespace
}  // namespace kesto
