/*
 * Creates the five insight areas from one environment, owns them for its lifetime and passes each
 * the same operation registry and state hub.
 */
#include "app/insight_areas.h"

#include "app/annual_report_area.h"
#include "app/anomaly_area.h"
#include "app/budget_area.h"
#include "app/digest_area.h"
#include "app/velocity_area.h"

namespace kesto {

InsightAreas::InsightAreas(const InsightEnvironment& env)
    : anomaly_(std::make_unique<AnomalyArea>(env)),
      budget_(std::make_unique<BudgetArea>(env)),
      velocity_(std::make_unique<VelocityArea>(env)),
      digest_(std::make_unique<DigestArea>(env)),
      annualReport_(std::make_unique<AnnualReportArea>(env)) {}

// Defined here, where the area types are complete: the header only declares them, and unique_ptr
// needs the full type to delete its object.
InsightAreas::~InsightAreas() = default;

void InsightAreas::registerWith(OperationRegistry& ops, StateHub& state) {
  anomaly_->registerWith(ops, state);
  budget_->registerWith(ops, state);
  velocity_->registerWith(ops, state);
  digest_->registerWith(ops, state);
  annualReport_->registerWith(ops, state);
}

}  // namespace kesto
