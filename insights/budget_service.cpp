/*
 * Measures budget goals against a month's spending, proposes limits for categories without an
 * active goal, and words the alerts. Alerts are derived from the progress list, and progress asks
 * for the rollover goal by goal, so both judge spending against the same effective limit: the
 * monthly limit plus the rollover. Nothing is cached between calls; spending is queried from the
 * database each time. The file-local helpers supply fallbacks, so a category id absent from a
 * lookup still gets a name, a color and an amount of zero.
 */
#include "insights/budget_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "categorization/category_rules.h"
#include "currency/currency_format.h"
#include "insights/insight_math.h"
#include "insights/periods.h"
#include "insights/spending_queries.h"

namespace kesto {
namespace {

constexpr const char* kMissingCategoryIcon = "help-circle";

// The default member values double as the look of a goal whose category no longer resolves.
struct CategoryLook {
  std::string name = "Uncategorized";
  std::string color = std::string(uncategorizedColor);
  std::string icon = kMissingCategoryIcon;
};

std::map<std::string, CategoryLook> categoryLooks(const std::vector<Category>& categories) {
  std::map<std::string, CategoryLook> looks;
  for (const Category& c : categories) looks[c.id] = CategoryLook{c.name, c.color, c.icon};
  return looks;
}

// Returns a reference into looks or to the static fallback, so looks must outlive the result.
const CategoryLook& lookOf(const std::map<std::string, CategoryLook>& looks,
                           const std::string& id) {
  static const CategoryLook missing;
  auto it = looks.find(id);
  return it == looks.end() ? missing : it->second;
}

// Lower ranks sort first. Any text other than the two tested here ranks with on-track.
int statusRank(const std::string& status) {
  if (status == "over-budget") return 0;
  if (status == "warning") return 1;
  return 2;
}

double valueOr0(const std::map<std::string, double>& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? 0 : it->second;
}

}  // namespace

// Works in steps of 5: an average of 42 gives 46.2, which is 9.24 steps, raised to 10 steps, so
// 50.
double suggestedLimitFor(double averageSpending) {
  // The small allowance keeps 50 × 1.1 (55.000000000000007 in binary) on 55.
  return std::ceil(averageSpending * 1.1 / 5 - 1e-9) * 5;
}

std::vector<BudgetProgress> BudgetService::calculateBudgetProgress(const std::string& month) const {
  const std::vector<BudgetGoal> goals = listActiveBudgetGoals(database_);
  if (goals.empty()) return {};
  const auto looks = categoryLooks(getCategories(database_));
  const std::map<std::string, double> spending = getCategorySpendingForMonth(database_, month);
  const int monthDays = daysInMonth(month);
  const int passed = daysElapsedInMonth(month, clock_.todayLocal());

  std::vector<BudgetProgress> progress;
  for (const BudgetGoal& goal : goals) {
    BudgetProgress p;
    p.goal = goal;
    const CategoryLook& look = lookOf(looks, goal.categoryId);
    p.categoryName = look.name;
    p.categoryColor = look.color;
    p.categoryIcon = look.icon;
    p.spent = valueOr0(spending, goal.categoryId);
    // The rollover is negative after an overspent month: with a limit of 300 and 350 spent the
    // month before, it is -50 and this month's limit becomes 250.
    p.rolloverAmount = goal.rollover ? calculateRollover(goal.categoryId, month) : 0;
    const double limit = goal.monthlyLimit + p.rolloverAmount;
    p.remaining = limit - p.spent;
    // A negative rollover can bring the limit to zero or below, where a ratio has no meaning. Any
    // spending then counts as 100 percent used.
    if (limit > 0) {
      p.percentUsed = p.spent / limit * 100;
    } else {
      p.percentUsed = p.spent > 0 ? 100 : 0;
    }
    p.daysInMonth = monthDays;
    p.daysPassed = passed;
    // Extends the daily average so far over the whole month: 120 spent in 10 days of 30 projects
    // to 360. With no day elapsed there is no pace to extend, so the projection is 0.
    p.projectedMonthEnd = passed > 0 ? p.spent / std::max(passed, 1) * monthDays : 0;
    if (p.spent > limit) {
      p.status = "over-budget";
    } else if (p.projectedMonthEnd > limit || p.percentUsed > 80) {
      p.status = "warning";
    } else {
      p.status = "on-track";
    }
    progress.push_back(std::move(p));
  }
  // Stable, so goals equal in status and share keep the order in which the store listed them.
  std::stable_sort(progress.begin(), progress.end(),
                   [](const BudgetProgress& a, const BudgetProgress& b) {
                     if (statusRank(a.status) != statusRank(b.status)) {
                       return statusRank(a.status) < statusRank(b.status);
                     }
                     return a.percentUsed > b.percentUsed;
                   });
  return progress;
}

// Looks back one month only and uses the goal's present limit, so leftovers from earlier months do
// not accumulate. The result may be negative.
double BudgetService::calculateRollover(const std::string& categoryId,
                                        const std::string& month) const {
  const std::optional<BudgetGoal> goal = getBudgetGoal(database_, categoryId);
  if (!goal) return 0;
  return goal->monthlyLimit -
         getCategorySpendingTotal(database_, previousMonthKey(month), categoryId);
}

std::vector<BudgetSuggestion> BudgetService::suggestBudgets() const {
  const std::vector<Category> categories = getCategories(database_);
  std::set<std::string> budgeted;
  for (const BudgetGoal& goal : listActiveBudgetGoals(database_)) budgeted.insert(goal.categoryId);

  // This month first, then the three before it; only those three make the average.
  const std::vector<std::string> months = recentMonthKeys(clock_.todayLocal(), 4);
  std::vector<std::map<std::string, double>> spending;
  for (const std::string& month : months) {
    spending.push_back(getCategorySpendingForMonth(database_, month));
  }

  std::vector<BudgetSuggestion> suggestions;
  for (const Category& c : categories) {
    // Income, transfers, card payments and investments are not spending to be limited, and a
    // category with an active goal needs no proposal.
    if (c.isIncome || c.id == kTransfersId || c.id == kCreditCardPaymentsId ||
        c.id == kInvestmentId || budgeted.contains(c.id)) {
      continue;
    }
    double sum = 0;
    int monthsWithSpending = 0;
    // Starts at 1 because index 0 is the current month, which is still incomplete and would pull
    // the average down.
    for (std::size_t i = 1; i < spending.size(); ++i) {
      const double value = valueOr0(spending[i], c.id);
      // Months without spending are left out of the divisor too: 60, 0 and 90 average to 75, not
      // 50.
      if (value > 0) {
        sum += value;
        ++monthsWithSpending;
      }
    }
    // Also keeps the division below from having a zero divisor.
    if (monthsWithSpending == 0) continue;
    BudgetSuggestion s;
    s.categoryId = c.id;
    s.categoryName = c.name;
    s.categoryColor = c.color;
    s.categoryIcon = c.icon;
    s.averageSpending = sum / monthsWithSpending;
    s.suggestedLimit = suggestedLimitFor(s.averageSpending);
    s.currentSpending = valueOr0(spending[0], c.id);
    suggestions.push_back(std::move(s));
  }
  std::stable_sort(suggestions.begin(), suggestions.end(),
                   [](const BudgetSuggestion& a, const BudgetSuggestion& b) {
                     return a.averageSpending > b.averageSpending;
                   });
  return suggestions;
}

// Keeps the order of the progress list.
std::vector<BudgetAlert> BudgetService::checkBudgetAlerts(const std::string& month) const {
  std::vector<BudgetAlert> alerts;
  for (const BudgetProgress& p : calculateBudgetProgress(month)) {
    BudgetAlert alert;
    alert.categoryName = p.categoryName;
    alert.spent = p.spent;
    // Must be the same sum that percentUsed was measured against, or the message would contradict
    // the percentage.
    alert.limit = p.goal.monthlyLimit + p.rolloverAmount;
    // Only the share already used matters here, not the projection: a goal at 40 percent that is a
    // warning by its pace alone raises no alert.
    if (p.percentUsed >= 100) {
      alert.type = "over-budget";
      alert.message = "Over budget: " + p.categoryName + " exceeded your " +
                      formatCurrency(alert.limit) + " limit by " +
                      formatCurrency(alert.spent - alert.limit);
    } else if (p.percentUsed >= 80) {
      alert.type = "warning";
      alert.message = "Heads up: " + p.categoryName + " is at " +
                      std::to_string(roundWhole(p.percentUsed)) + "% of your " +
                      formatCurrency(alert.limit) + " budget";
    } else {
      continue;
    }
    alerts.push_back(std::move(alert));
  }
  return alerts;
}

}  // namespace kesto
