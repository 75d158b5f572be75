/*
 * Serves the budget operations and publishes the budget state from its members. The two loads do
 * their database work in a task posted to the app thread and finish through their reply, while the
 * alert check and the setters answer directly. Running loads are counted rather than flagged, so
 * overlapping ones show as loading until the last has ended.
 */
#include "app/budget_area.h"

#include "app/operations.h"
#include "app/state_hub.h"
#include "common/log.h"
#include "insights/periods.h"

namespace kesto {

BudgetArea::BudgetArea(InsightEnvironment env)
    : env_(std::move(env)), selectedMonth_(currentMonthKey(env_.clock.todayLocal())) {}

void BudgetArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::BudgetArea>([this] { return state(); });
  ops.on<c::LoadBudget>([this](const c::BudgetMonthArgs& args, Reply<BudgetMonth> done) {
    const std::string month = args.month ? checkedMonthKey(*args.month, "month") : selectedMonth_;
    // Raised before the post, so the state already reads as loading while the task waits; every
    // exit of the task must lower it once.
    ++loading_;
    env_.appThread.post([this, month, done] {
      BudgetMonth result{month, {}, {}};
      try {
        result.goals = listActiveBudgetGoals(env_.database);
        result.progress = BudgetService(env_.database, env_.clock).calculateBudgetProgress(month);
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to load budget progress:", e.what());
        done.fail(e.what());
        return;
      }
      --loading_;
      // The selection may have moved while the task waited: a load for March that runs after April
      // was selected still answers its caller but leaves the shown goals and progress alone.
      if (month == selectedMonth_) {
        goals_ = result.goals;
        progress_ = result.progress;
      }
      done.ok(result);
    });
  });
  ops.on<c::LoadBudgetSuggestions>([this](Reply<std::vector<BudgetSuggestion>> done) {
    ++suggestionsLoading_;
    env_.appThread.post([this, done] {
      try {
        // Assigned only when the call returns, so a failure keeps the earlier suggestions.
        suggestions_ = BudgetService(env_.database, env_.clock).suggestBudgets();
      } catch (const std::exception& e) {
        --suggestionsLoading_;
        log::error("Failed to load budget suggestions:", e.what());
        done.fail(e.what());
        return;
      }
      --suggestionsLoading_;
      done.ok(suggestions_);
    });
  });
  ops.on<c::CheckBudgetAlerts>([this](const c::BudgetMonthArgs& args) {
    const std::string month = args.month ? checkedMonthKey(*args.month, "month") : selectedMonth_;
    return BudgetService(env_.database, env_.clock).checkBudgetAlerts(month);
  });
  ops.on<c::SetSelectedBudgetMonth>([this](const c::SelectedMonthArgs& args) {
    // Loads nothing: the shown goals and progress stay as they were until a load for the new month
    // finishes.
    selectedMonth_ = checkedMonthKey(args.selectedMonth, "selectedMonth");
  });
  ops.on<c::SetBudgetViewMode>(
      [this](const c::BudgetViewModeArgs& args) { viewMode_ = args.viewMode; });
}

BudgetState BudgetArea::state() const {
  return {goals_,    progress_,    suggestions_,           selectedMonth_,
          viewMode_, loading_ > 0, suggestionsLoading_ > 0};
}

}  // namespace kesto
