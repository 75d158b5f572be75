#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "storage/budget_store.h"
#include "storage/database_service.h"

namespace kesto {

// One goal measured against a month.
struct BudgetProgress {
  BudgetGoal goal;
  std::string categoryName;
  std::string categoryColor;
  std::string categoryIcon;
  double spent = 0;
  double remaining = 0;
  double percentUsed = 0;
  int64_t daysInMonth = 0;
  int64_t daysPassed = 0;
  double projectedMonthEnd = 0;
  double rolloverAmount = 0;
  std::string status;  // "on-track", "warning" or "over-budget"
};

// A limit proposed for a category that has no goal yet.
struct BudgetSuggestion {
  std::string categoryId;
  std::string categoryName;
  std::string categoryColor;
  std::string categoryIcon;
  double averageSpending = 0;
  double suggestedLimit = 0;
  double currentSpending = 0;
};

struct BudgetAlert {
  std::string categoryName;
  std::string type;  // "over-budget" or "warning"
  double spent = 0;
  double limit = 0;
  // "Heads up: Dining is at 85% of your $300.00 budget" or
  // "Over budget: Dining exceeded your $300.00 limit by $20.00".
  std::string message;
};

// Budget goals against the month's spending. Holds no state: every call reads the database.
// App thread only.
class BudgetService {
 public:
  BudgetService(DatabaseService& database, const Clock& clock)
      : database_(database), clock_(clock) {}

  // Over budget first, then warning, then on track; within each, the highest share first.
  std::vector<BudgetProgress> calculateBudgetProgress(const std::string& month) const;
  // The goal's limit minus the category's spending of the month before; 0 without a goal.
  double calculateRollover(const std::string& categoryId, const std::string& month) const;
  // Highest average first.
  std::vector<BudgetSuggestion> suggestBudgets() const;
  std::vector<BudgetAlert> checkBudgetAlerts(const std::string& month) const;

 private:
  DatabaseService& database_;
  const Clock& clock_;
};

// 1.1 × the average, raised to the next multiple of 5 (a multiple of 5 stays).
double suggestedLimitFor(double averageSpending);

}  // namespace kesto
