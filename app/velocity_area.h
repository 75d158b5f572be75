#pragma once

#include <optional>
#include <vector>

#include "app/contract/velocity.h"

namespace kesto {

class AppCore;

// The `velocity` area: spending pace per budgeted category and overall, and next month's
// forecast (app/contract/velocity.h).
class VelocityArea {
 public:
  explicit VelocityArea(AppCore& core) : core_(core) {}
  void registerAll();
  VelocityState state() const;

 private:
  AppCore& core_;
  std::vector<CategoryVelocity> velocities_;
  std::optional<CategoryVelocity> overallVelocity_;
  std::optional<SpendingForecast> forecast_;
  int loading_ = 0;
  int forecastLoading_ = 0;
};

}  // namespace kesto
