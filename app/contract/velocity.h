/*
 * Describes how spending pace and the forecast cross the contract, as plain records and operation
 * types with no logic of their own. The figure types come from the insights code and only get
 * their field lists here, while the state record gathers them for the area. Each operation type
 * ties a name to its argument and result types, and the lists at the end collect the area and its
 * operations.
 */
#pragma once

// The `velocity` area: spending pace per budgeted category and overall, and next month's
// forecast.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "insights/velocity_service.h"

namespace kesto {

KESTO_RECORD(CategoryVelocity, categoryId, categoryName, month, currentSpend, dailyRate,
             projectedMonthEnd, budgetLimit, projectedOverUnder, percentOfMonthElapsed,
             percentOfBudgetUsed, pace, comparedToLastMonth, daysUntilBudgetExhausted)
KESTO_RECORD(CategoryForecast, categoryId, categoryName, projected, trend, confidence)
KESTO_RECORD(SpendingForecast, month, totalProjected, categoryForecasts, recurringTotal,
             discretionaryProjected, comparedToThisMonth)

struct VelocityState {
  std::vector<CategoryVelocity> velocities;
  // Empty is distinct from a pace of zero; the same holds for the forecast below.
  std::optional<CategoryVelocity> overallVelocity;
  std::optional<SpendingForecast> forecast;
  // Two flags, because pace and forecast are loaded by separate operations.
  bool isLoading = false;
  bool isForecastLoading = false;
};
KESTO_RECORD(VelocityState, velocities, overallVelocity, forecast, isLoading, isForecastLoading)

namespace contract {

struct VelocityArea {
  static constexpr std::string_view name = "velocity";
  using State = VelocityState;
};

struct VelocityMonthArgs {
  std::optional<std::string> month;  // "yyyy-MM"; none: this month
};
KESTO_RECORD(VelocityMonthArgs, month)

// Loads the pace of the month; answers the whole area.
struct LoadVelocity {
  static constexpr std::string_view name = "velocity/load";
  using Args = VelocityMonthArgs;
  using Result = VelocityState;
};
// Takes no month, unlike LoadVelocity, and answers the forecast alone.
struct LoadForecast {
  static constexpr std::string_view name = "velocity/loadForecast";
  using Args = Empty;
  using Result = SpendingForecast;
};

using VelocityAreaList = List<VelocityArea>;
using VelocityOperationList = List<LoadVelocity, LoadForecast>;

}  // namespace contract
}  // namespace kesto
