#pragma once

#include <string>
#include <vector>

#include "app/contract/budget.h"
#include "app/insight_environment.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// The `budget` area: the active goals, their progress in the selected month and the
// suggested limits; loading them, checking the month's alerts, and the selected month and
// view (app/contract/budget.h).
class BudgetArea {
 public:
  explicit BudgetArea(InsightEnvironment env);
  void registerWith(OperationRegistry& ops, StateHub& state);
  BudgetState state() const;

 private:
  InsightEnvironment env_;
  std::vector<BudgetGoal> goals_;
  std::vector<BudgetProgress> progress_;
  std::vector<BudgetSuggestion> suggestions_;
  std::string selectedMonth_;
  BudgetViewMode viewMode_ = BudgetViewMode::Progress;
  int loading_ = 0;
  int suggestionsLoading_ = 0;
};

}  // namespace kesto
