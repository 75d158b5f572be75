/*
 * Turns stored monthly spending into pace figures per budget goal, a forecast for next month and
 * warnings about fast spending. getVelocities runs the same arithmetic, velocityOf, for each
 * active goal and once for all spending together; detectVelocityAnomalies then reads those results
 * and words the warnings. getForecast stands apart: it works from the last six months of spending
 * and the recurring charges, not from the budget goals. Each call reads its figures from the
 * database again, and the warnings are returned to the caller without being stored here.
 */
#include "insights/velocity_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "categorization/category_rules.h"
#include "common/ids.h"
#include "currency/currency_format.h"
#include "insights/counting.h"
#include "insights/insight_math.h"
#include "insights/periods.h"
#include "insights/spending_queries.h"
#include "storage/budget_store.h"
#include "storage/recurring_store.h"

namespace kesto {
namespace {

double sumOf(const std::map<std::string, double>& values) {
  double total = 0;
  for (const auto& [key, value] : values) total += value;
  return total;
}

double valueOr0(const std::map<std::string, double>& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? 0 : it->second;
}

// Steps shared by a category's velocity and the overall one, from the month's and the
// previous month's spending.
CategoryVelocity velocityOf(std::string categoryId, std::string categoryName,
                            const std::string& month, const std::string& today, double currentSpend,
                            double previousSpend, std::optional<double> budgetLimit) {
  // Worked example: 300 spent after 10 days of a 30-day month with a limit of 600 gives a rate of
  // 30 a day, a projection of 900, 300 over the limit, 50 % of the budget used and the pace
  // "over". A limit that is present must be above 0, since it is a divisor below; getVelocities
  // passes no other.
  CategoryVelocity v;
  v.categoryId = std::move(categoryId);
  v.categoryName = std::move(categoryName);
  v.month = month;
  v.currentSpend = currentSpend;
  const int monthDays = daysInMonth(month);
  const int elapsed = daysElapsedInMonth(month, today);
  // With no day elapsed the rate, and so the projection, is 0 instead of a division by zero.
  v.dailyRate = elapsed > 0 ? currentSpend / elapsed : 0;
  v.projectedMonthEnd = v.dailyRate * monthDays;
  v.budgetLimit = budgetLimit;
  v.projectedOverUnder = budgetLimit ? v.projectedMonthEnd - *budgetLimit : 0;
  v.percentOfMonthElapsed = static_cast<double>(elapsed) / monthDays * 100;
  if (budgetLimit) v.percentOfBudgetUsed = currentSpend / *budgetLimit * 100;
  v.pace = paceOf(v.projectedMonthEnd, budgetLimit);

  // Last month's spending over the same share of the month.
  const double previousShare =
      previousSpend / daysInMonth(previousMonthKey(month)) * static_cast<double>(elapsed);
  // If last month's total was 600 over 30 days, its share for 10 days is 200, and 300 spent now
  // gives 50. Without a positive share there is no base for a percentage, so 100 stands for any
  // spending and 0 for none.
  if (previousShare > 0) {
    v.comparedToLastMonth = roundWhole((currentSpend - previousShare) / previousShare * 100);
  } else {
    v.comparedToLastMonth = currentSpend > 0 ? 100 : 0;
  }

  // The result is a day counted from the start of the month at the average rate, not from today: a
  // limit of 600 at 30 a day gives 20. It stays unset when the projection keeps within the limit.
  if (budgetLimit && v.dailyRate > 0 && v.projectedMonthEnd > *budgetLimit) {
    const int day = static_cast<int>(std::ceil(*budgetLimit / v.dailyRate));
    if (day <= monthDays) v.daysUntilBudgetExhausted = day;
  }
  return v;
}

// Ids left out of the forecast. The same test filters the projected categories and this month's
// total, so that the two can be compared.
bool isForecastExcluded(const std::string& id, const CategoryMap& categories) {
  return id == kTransfersId || id == kCreditCardPaymentsId || id == kInvestmentId ||
         id == kIncomeId || categories.isIncome(id);
}

Anomaly velocityWarning(const Clock& clock, std::string severity, std::string text,
                        std::optional<std::string> categoryId) {
  Anomaly a;
  a.id = randomUuid();
  a.type = "velocity_warning";
  a.severity = std::move(severity);
  // The title takes a copy first, because the next line moves the text away.
  a.title = text;
  a.description = std::move(text);
  a.categoryId = std::move(categoryId);
  a.detectedAt = clock.nowIso();
  return a;
}

}  // namespace

// The tests run from the highest band down, so the first match decides. With a limit of 500, a
// projection of 650 is "over", 550 "ahead", 450 "on-track" and 350 "under"; exactly 500 is still
// "on-track".
std::string paceOf(double projected, std::optional<double> limit) {
  if (!limit || *limit <= 0) return "on-track";
  if (projected > 1.2 * *limit) return "over";
  if (projected > *limit) return "ahead";
  if (projected >= 0.8 * *limit) return "on-track";
  return "under";
}

double weightedRecentAverage(const std::vector<double>& values) {
  static constexpr double kWeights[] = {0.5, 0.3, 0.2};
  // Weights go by place among the positive values, so callers pass the newest month first. For 0,
  // 100, 50 the zero is skipped and the result is (100 × 0.5 + 50 × 0.3) / 0.8 = 81.25.
  std::vector<double> used;
  for (double v : values) {
    if (v > 0 && used.size() < std::size(kWeights)) used.push_back(v);
  }
  double weightSum = 0;
  for (std::size_t i = 0; i < used.size(); ++i) weightSum += kWeights[i];
  double result = 0;
  for (std::size_t i = 0; i < used.size(); ++i) result += used[i] * kWeights[i] / weightSum;
  return result;
}

Velocities VelocityService::getVelocities(const std::string& month) const {
  const std::string today = clock_.todayLocal();
  const std::string previous = previousMonthKey(month);
  const CategoryMap categories(getCategories(database_));

  Velocities result;
  double limitSum = 0;
  for (const BudgetGoal& goal : listActiveBudgetGoals(database_)) {
    // A limit of 0 or below counts as no limit: it stays out of the overall sum and never reaches
    // the division in velocityOf.
    std::optional<double> limit;
    if (goal.isActive && goal.monthlyLimit > 0) limit = goal.monthlyLimit;
    if (limit) limitSum += *limit;
    const std::string name = categories.contains(goal.categoryId)
                                 ? categories.lookup(goal.categoryId).name
                                 : goal.categoryId;
    result.categories.push_back(
        velocityOf(goal.categoryId, name, month, today,
                   getCategorySpendingTotal(database_, month, goal.categoryId),
                   getCategorySpendingTotal(database_, previous, goal.categoryId), limit));
  }
  // The overall spending sums every category returned for the month, with or without a goal, while
  // the limit it is held against is the sum of the goals' limits.
  result.overall = velocityOf("overall", "Overall", month, today,
                              sumOf(getCategorySpendingForMonth(database_, month)),
                              sumOf(getCategorySpendingForMonth(database_, previous)),
                              limitSum > 0 ? std::optional<double>(limitSum) : std::nullopt);
  return result;
}

SpendingForecast VelocityService::getForecast() const {
  const std::string today = clock_.todayLocal();
  const std::vector<std::string> months = recentMonthKeys(today, 6);  // this month first
  std::vector<std::map<std::string, double>> spending;
  // spending[i] belongs to months[i], so index 0 is this month. The first three feed the
  // projection and trend; all six count towards the confidence.
  for (const std::string& month : months) {
    spending.push_back(getCategorySpendingForMonth(database_, month));
  }
  const CategoryMap categories(getCategories(database_));

  SpendingForecast forecast;
  forecast.month = nextMonthKey(today);
  for (const RecurringCharge& charge : listRecurringCharges(database_)) {
    if (charge.isActive) forecast.recurringTotal += monthlyEquivalent(charge);
  }

  // The set holds a category once however many months it occurs in, and its id order decides
  // between equal projections in the stable sort below.
  std::set<std::string> candidates;
  for (std::size_t i = 0; i < 3; ++i) {
    for (const auto& [id, amount] : spending[i]) {
      if (!isForecastExcluded(id, categories)) candidates.insert(id);
    }
  }
  for (const std::string& id : candidates) {
    const std::vector<double> recent{valueOr0(spending[0], id), valueOr0(spending[1], id),
                                     valueOr0(spending[2], id)};
    CategoryForecast f;
    f.categoryId = id;
    f.categoryName = categories.contains(id) ? categories.lookup(id).name : id;
    f.projected = weightedRecentAverage(recent);
    // A projection of 0 means that none of the three months had spending above 0, so the category
    // is left out.
    if (f.projected == 0) continue;

    // The trend sets this month against the mean of the earlier months that had spending: 120 now
    // after 100 and 0 is 20 % above 100, so "increasing". A change of up to 10 % either way stays
    // "stable".
    double earlierSum = 0;
    int earlierCount = 0;
    for (std::size_t i = 1; i < 3; ++i) {
      if (recent[i] > 0) {
        earlierSum += recent[i];
        ++earlierCount;
      }
    }
    const double earlierMean = earlierCount > 0 ? earlierSum / earlierCount : 0;
    f.trend = "stable";
    if (earlierMean > 0) {
      const double change = (recent[0] - earlierMean) / earlierMean * 100;
      if (change > 10) f.trend = "increasing";
      if (change < -10) f.trend = "decreasing";
    }

    int monthsWithSpending = 0;
    for (const auto& month : spending) {
      if (valueOr0(month, id) > 0) ++monthsWithSpending;
    }
    // The 6 must match the number of months loaded above; spending in four of them gives "medium".
    f.confidence = monthsWithSpending == 6 ? "high" : monthsWithSpending >= 3 ? "medium" : "low";
    forecast.categoryForecasts.push_back(std::move(f));
  }
  std::stable_sort(forecast.categoryForecasts.begin(), forecast.categoryForecasts.end(),
                   [](const CategoryForecast& a, const CategoryForecast& b) {
                     return a.projected > b.projected;
                   });
  for (const CategoryForecast& f : forecast.categoryForecasts)
    forecast.totalProjected += f.projected;
  // Recurring charges can exceed the projection; the remainder then stops at 0.
  forecast.discretionaryProjected =
      std::max(0.0, forecast.totalProjected - forecast.recurringTotal);

  double thisMonth = 0;
  for (const auto& [id, amount] : spending[0]) {
    if (!isForecastExcluded(id, categories)) thisMonth += amount;
  }
  if (thisMonth > 0) {
    forecast.comparedToThisMonth =
        roundWhole((forecast.totalProjected - thisMonth) / thisMonth * 100);
  }
  return forecast;
}

std::vector<Anomaly> VelocityService::detectVelocityAnomalies(const std::string& month) const {
  const int monthDays = daysInMonth(month);
  const int daysLeft = monthDays - daysElapsedInMonth(month, clock_.todayLocal());
  const Velocities velocities = getVelocities(month);

  std::vector<Anomaly> warnings;
  std::set<std::string> keys;
  // A key is accepted once per call, so two goals for one category cannot raise the same warning
  // twice.
  const auto add = [&](const std::string& key, Anomaly warning) {
    if (keys.insert(key).second) warnings.push_back(std::move(warning));
  };

  // The overall entry goes first, so its warning leads the list. The pointers refer into the local
  // velocities, which must stay unchanged while they are in use.
  std::vector<const CategoryVelocity*> ordered{&velocities.overall};
  for (const CategoryVelocity& v : velocities.categories) ordered.push_back(&v);
  for (const CategoryVelocity* v : ordered) {
    const bool overall = v == &velocities.overall;
    // A used percentage exists only together with a limit, so the limit can be read here. With 420
    // of 500 spent, 84 %, and 10 days left, the text names 80 remaining; an overspent budget shows
    // 0.
    if (!overall && v->percentOfBudgetUsed && *v->percentOfBudgetUsed >= 80 && daysLeft > 7) {
      const double remaining = std::max(0.0, *v->budgetLimit - v->currentSpend);
      add("velocity_warning|" + v->categoryId + "|" + month + "|exhausted",
          velocityWarning(clock_, "high",
                          v->categoryName + " budget nearly exhausted — " +
                              formatCurrency(remaining) + " remaining with " +
                              std::to_string(daysLeft) + " days to go",
                          v->categoryId));
    }
    // A limit of 3000 over 30 days allows 100 a day, so the warning needs a rate above 150.
    if (overall && v->budgetLimit && *v->budgetLimit > 0 &&
        v->dailyRate > 1.5 * (*v->budgetLimit / monthDays)) {
      add("velocity_warning|overall|" + month + "|exceed",
          velocityWarning(clock_, "medium",
                          "At current pace, you'll exceed your overall budget by " +
                              formatCurrency(v->projectedMonthEnd - *v->budgetLimit),
                          std::nullopt));
    }
    if (!overall && v->pace == "ahead" && v->projectedOverUnder > 0) {
      add("velocity_warning|" + v->categoryId + "|" + month + "|pace_change",
          velocityWarning(clock_, "medium",
                          v->categoryName + " spending picking up — now projected " +
                              formatCurrency(v->projectedOverUnder) + " over budget",
                          v->categoryId));
    }
  }
  return warnings;
}

}  // namespace kesto
