#include "app/budget_area.h"

#include "app/app_core.h"
#include "app/insight_areas.h"
#include "common/error.h"
#include "common/log.h"
#include "insights/periods.h"
#include "storage/json_fields.h"

namespace kesto {
namespace {

template <typename Record>
Json listJson(const std::vector<Record>& records) {
  Json list = Json::array();
  for (const Record& r : records) list.push_back(r.toJson());
  return list;
}

}  // namespace

BudgetArea::BudgetArea(AppCore& core)
    : core_(core), selectedMonth_(currentMonthKey(core.clock().todayLocal())) {}

void BudgetArea::registerAll() {
  core_.state().addArea("budget", [this] { return toJson(); });
  OperationRegistry& ops = core_.registry();
  ops.add("budget/load", [this](const Json& args, Completion done) {
    const std::string month =
        jsonfield::has(args, "month") ? argMonthKey(args, "month") : selectedMonth_;
    ++loading_;
    core_.executor().post([this, month, done] {
      std::vector<BudgetGoal> goals;
      std::vector<BudgetProgress> progress;
      try {
        goals = listActiveBudgetGoals(core_.database());
        progress = BudgetService(core_.database(), core_.clock()).calculateBudgetProgress(month);
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to load budget progress:", e.what());
        done.fail(e.what());
        return;
      }
      --loading_;
      Json result{{"month", month}, {"goals", listJson(goals)}, {"progress", listJson(progress)}};
      if (month == selectedMonth_) {
        goals_ = std::move(goals);
        progress_ = std::move(progress);
      }
      done.ok(std::move(result));
    });
  });
  ops.add("budget/loadSuggestions", [this](const Json&, Completion done) {
    ++suggestionsLoading_;
    core_.executor().post([this, done] {
      try {
        suggestions_ = BudgetService(core_.database(), core_.clock()).suggestBudgets();
      } catch (const std::exception& e) {
        --suggestionsLoading_;
        log::error("Failed to load budget suggestions:", e.what());
        done.fail(e.what());
        return;
      }
      --suggestionsLoading_;
      done.ok(listJson(suggestions_));
    });
  });
  ops.addSync("budget/checkAlerts", [this](const Json& args) {
    const std::string month =
        jsonfield::has(args, "month") ? argMonthKey(args, "month") : selectedMonth_;
    return listJson(BudgetService(core_.database(), core_.clock()).checkBudgetAlerts(month));
  });
  ops.addSync("budget/setSelectedMonth", [this](const Json& args) {
    selectedMonth_ = argMonthKey(args, "selectedMonth");
    return Json(nullptr);
  });
  ops.addSync("budget/setBudgetViewMode", [this](const Json& args) {
    const std::string mode = argString(args, "viewMode");
    if (mode != "progress" && mode != "setup" && mode != "forecast") {
      throw Error("Unknown budget view mode: " + mode);
    }
    viewMode_ = mode;
    return Json(nullptr);
  });
}

Json BudgetArea::toJson() const {
  return Json{{"goals", listJson(goals_)},
              {"progress", listJson(progress_)},
              {"suggestions", listJson(suggestions_)},
              {"selectedMonth", selectedMonth_},
              {"viewMode", viewMode_},
              {"isLoading", loading_ > 0},
              {"isSuggestionsLoading", suggestionsLoading_ > 0}};
}

}  // namespace kesto
