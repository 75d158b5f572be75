#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/contract/anomaly.h"
#include "app/insight_environment.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// The `anomaly` area: the stored findings, how many are unread, and the date of the last
// run; loading them, running the detectors when a run is due (or forced) and marking a
// listed finding read or dismissed (app/contract/anomaly.h).
class AnomalyArea {
 public:
  explicit AnomalyArea(InsightEnvironment env) : env_(std::move(env)) {}
  void registerWith(OperationRegistry& ops, StateHub& state);
  AnomalyState state() const;

 private:
  void reload();
  void markListed(const std::string& id, bool dismissed);

  InsightEnvironment env_;
  std::vector<Anomaly> anomalies_;
  int loading_ = 0;
  std::optional<std::string> lastDetectionRun_;
};

}  // namespace kesto
