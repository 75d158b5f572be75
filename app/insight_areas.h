#pragma once

#include <memory>

#include "app/insight_environment.h"

namespace kesto {

class OperationRegistry;
class StateHub;
class AnomalyArea;
class BudgetArea;
class VelocityArea;
class DigestArea;
class AnnualReportArea;

// The areas of the insight engines: `anomaly`, `budget`, `velocity`, `digest` and
// `annualReport`, over one environment. Their features are switched off
// (common/feature_flags.h): no screen, menu entry or shortcut reaches them, only their
// operations.
class InsightAreas {
 public:
  explicit InsightAreas(const InsightEnvironment& env);
  ~InsightAreas();
  void registerWith(OperationRegistry& ops, StateHub& state);

 private:
  std::unique_ptr<AnomalyArea> anomaly_;
  std::unique_ptr<BudgetArea> budget_;
  std::unique_ptr<VelocityArea> velocity_;
  std::unique_ptr<DigestArea> digest_;
  std::unique_ptr<AnnualReportArea> annualReport_;
};

}  // namespace kesto
