#pragma once

#include <string>
#include <vector>

#include "common/json.h"
#include "insights/budget_service.h"

namespace kesto {

class AppCore;

// The `budget` area: the active goals, their progress in the selected month and the
// suggested limits. Operations:
//  - "budget/load" { month } (default: the selected month): goals and progress; a result for
//    a month that is no longer selected is answered but not shown;
//  - "budget/loadSuggestions"; "budget/checkAlerts" { month } (answers the alerts);
//  - "budget/setSelectedMonth" { selectedMonth }, "budget/setBudgetViewMode" { viewMode }.
class BudgetArea {
 public:
  explicit BudgetArea(AppCore& core);
  void registerAll();
  Json toJson() const;

 private:
  AppCore& core_;
  std::vector<BudgetGoal> goals_;
  std::vector<BudgetProgress> progress_;
  std::vector<BudgetSuggestion> suggestions_;
  std::string selectedMonth_;
  std::string viewMode_ = "progress";
  int loading_ = 0;
  int suggestionsLoading_ = 0;
};

}  // namespace kesto
