#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/contract/velocity.h"
#include "app/insight_environment.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// The `velocity` area: spending pace per budgeted category and overall, and next month's
// forecast (app/contract/velocity.h).
class VelocityArea {
 public:
  explicit VelocityArea(InsightEnvironment env) : env_(std::move(env)) {}
  void registerWith(OperationRegistry& ops, StateHub& state);
  VelocityState state() const;

 private:
  InsightEnvironment env_;
  std::vector<CategoryVelocity> velocities_;
  std::optional<CategoryVelocity> overallVelocity_;
  std::optional<SpendingForecast> forecast_;
  int loading_ = 0;
  int forecastLoading_ = 0;
};

}  // namespace kesto
