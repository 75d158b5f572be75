#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "storage/anomaly_store.h"
#include "storage/database_service.h"

namespace kesto {

// How fast a category (or all spending, "overall") is spent in a month.
struct CategoryVelocity {
  std::string categoryId;
  std::string categoryName;
  std::string month;
  double currentSpend = 0;
  double dailyRate = 0;
  double projectedMonthEnd = 0;
  std::optional<double> budgetLimit;
  double projectedOverUnder = 0;
  double percentOfMonthElapsed = 0;
  std::optional<double> percentOfBudgetUsed;
  std::string pace;  // "under", "on-track", "ahead" or "over"
  int64_t comparedToLastMonth = 0;
  std::optional<int64_t> daysUntilBudgetExhausted;
};

struct Velocities {
  std::vector<CategoryVelocity> categories;  // one per active goal, in goal order
  CategoryVelocity overall;
};

struct CategoryForecast {
  std::string categoryId;
  std::string categoryName;
  double projected = 0;
  std::string trend;       // "increasing", "decreasing" or "stable"
  std::string confidence;  // "high", "medium" or "low"
};

struct SpendingForecast {
  std::string month;  // next month
  double totalProjected = 0;
  std::vector<CategoryForecast> categoryForecasts;
  double recurringTotal = 0;
  double discretionaryProjected = 0;
  int64_t comparedToThisMonth = 0;
};

// "on-track" without a positive limit; "over" above 1.2 × the limit, "ahead" above it,
// "on-track" from 0.8 × it, "under" below.
std::string paceOf(double projected, std::optional<double> limit);

// The values above 0, in order, weighted 0.5, 0.3, 0.2 in turn, the weights used scaled to
// add up to 1. 0 when no value is above 0.
double weightedRecentAverage(const std::vector<double>& values);

// Spending pace per budgeted category and overall, next month's forecast and the warnings
// that fast spending raises. Holds no state; app thread only.
class VelocityService {
 public:
  VelocityService(DatabaseService& database, const Clock& clock)
      : database_(database), clock_(clock) {}

  Velocities getVelocities(const std::string& month) const;
  SpendingForecast getForecast() const;
  // Warnings as unsaved anomaly records of type "velocity_warning".
  std::vector<Anomaly> detectVelocityAnomalies(const std::string& month) const;

 private:
  DatabaseService& database_;
  const Clock& clock_;
};

}  // namespace kesto
