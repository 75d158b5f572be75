#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One row of `budget_goals`: a monthly spending limit of one category. Nothing in this
// configuration writes the table; the budget engine reads it.
struct BudgetGoal {
  std::string id;
  std::string categoryId;
  double monthlyLimit = 0;
  bool isActive = true;
  bool rollover = false;
  std::string createdAt;
  std::string updatedAt;
};

// Active goals, most recently updated first.
std::vector<BudgetGoal> listActiveBudgetGoals(DatabaseService& service);
// The goal of the category, or none.
std::optional<BudgetGoal> getBudgetGoal(DatabaseService& service, const std::string& categoryId);

}  // namespace kesto
