/*
 * Describes the budget page's state and the operations on it as plain types; nothing here runs. An
 * operation is a struct with no data of its own: a name string plus the types of its arguments and
 * its answer, and the lists at the end gather the area and its operations. Data comes in through
 * the loads, while the two setters answer nothing and change what is selected. The selected month
 * ties them together, as a load without a month falls back on it.
 */
#pragma once

// The `budget` area: the active goals, their progress in the selected month and the
// suggested limits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "insights/budget_service.h"

namespace kesto {

// These structs are not defined here, only their members listed, so a member renamed at its
// definition has to be renamed in the list too.
KESTO_RECORD(BudgetGoal, id, categoryId, monthlyLimit, isActive, rollover, createdAt, updatedAt)
KESTO_RECORD(BudgetProgress, goal, categoryName, categoryColor, categoryIcon, spent, remaining,
             percentUsed, daysInMonth, daysPassed, projectedMonthEnd, rolloverAmount, status)
KESTO_RECORD(BudgetSuggestion, categoryId, categoryName, categoryColor, categoryIcon,
             averageSpending, suggestedLimit, currentSpending)
KESTO_RECORD(BudgetAlert, categoryName, type, spent, limit, message)

enum class BudgetViewMode { Progress, Setup, Forecast };
// Pairs each enumerator with its text, such as Setup with "setup"; a new mode needs an entry here
// as well.
KESTO_ENUM(BudgetViewMode, (Progress, "progress"), (Setup, "setup"), (Forecast, "forecast"))

struct BudgetState {
  std::vector<BudgetGoal> goals;
  std::vector<BudgetProgress> progress;
  std::vector<BudgetSuggestion> suggestions;
  std::string selectedMonth;  // "yyyy-MM"
  BudgetViewMode viewMode = BudgetViewMode::Progress;
  bool isLoading = false;
  // Apart from `isLoading` because suggestions have their own operation and can still be under way
  // when the goals are ready.
  bool isSuggestionsLoading = false;
};
KESTO_RECORD(BudgetState, goals, progress, suggestions, selectedMonth, viewMode, isLoading,
             isSuggestionsLoading)

// The goals and their progress in one month.
struct BudgetMonth {
  // Travels with the answer so it can be matched to the selection: goals for "2024-03" that arrive
  // after the user moved to "2024-04" are recognisably for the old month.
  std::string month;
  std::vector<BudgetGoal> goals;
  std::vector<BudgetProgress> progress;
};
KESTO_RECORD(BudgetMonth, month, goals, progress)

namespace contract {

struct BudgetArea {
  static constexpr std::string_view name = "budget";
  using State = BudgetState;
};

struct BudgetMonthArgs {
  std::optional<std::string> month;  // "yyyy-MM"; none: the selected month
};
KESTO_RECORD(BudgetMonthArgs, month)

// A result for a month that is no longer selected is answered but not shown.
struct LoadBudget {
  static constexpr std::string_view name = "budget/load";
  using Args = BudgetMonthArgs;
  using Result = BudgetMonth;
};
struct LoadBudgetSuggestions {
  static constexpr std::string_view name = "budget/loadSuggestions";
  using Args = Empty;
  using Result = std::vector<BudgetSuggestion>;
};
// `BudgetState` has no field for alerts, so the answer is the only place the caller gets them.
struct CheckBudgetAlerts {
  static constexpr std::string_view name = "budget/checkAlerts";
  using Args = BudgetMonthArgs;
  using Result = std::vector<BudgetAlert>;
};

struct SelectedMonthArgs {
  // Required, unlike the month in `BudgetMonthArgs`: there is no earlier selection to fall back on
  // when setting one.
  std::string selectedMonth;  // "yyyy-MM"
};
KESTO_RECORD(SelectedMonthArgs, selectedMonth)

struct SetSelectedBudgetMonth {
  static constexpr std::string_view name = "budget/setSelectedMonth";
  using Args = SelectedMonthArgs;
  using Result = Empty;
};

struct BudgetViewModeArgs {
  BudgetViewMode viewMode = BudgetViewMode::Progress;
};
KESTO_RECORD(BudgetViewModeArgs, viewMode)

struct SetBudgetViewMode {
  static constexpr std::string_view name = "budget/setBudgetViewMode";
  using Args = BudgetViewModeArgs;
  using Result = Empty;
};

using BudgetAreaList = List<BudgetArea>;
using BudgetOperationList = List<LoadBudget, LoadBudgetSuggestions, CheckBudgetAlerts,
                                 SetSelectedBudgetMonth, SetBudgetViewMode>;

}  // namespace contract
}  // namespace kesto
