#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/anomaly_store.h"

namespace kesto {

class AppCore;

// The `anomaly` area: the stored findings, how many are unread, and the date of the last
// run. Operations:
//  - "anomaly/load": reads the findings and the date of the last run;
//  - "anomaly/shouldRunDetection": whether today's run is still due;
//  - "anomaly/runDetection" { force }: runs the detectors when a run is due (or forced) and
//    answers { ran, anomalies (the new ones), announcement };
//  - "anomaly/markAnomalyRead", "anomaly/markAnomalyDismissed" { id }: mark the listed
//    finding in the area (an unknown id changes nothing).
class AnomalyArea {
 public:
  explicit AnomalyArea(AppCore& core) : core_(core) {}
  void registerAll();
  Json toJson() const;

 private:
  void reload();
  void markListed(const std::string& id, bool dismissed);

  AppCore& core_;
  std::vector<Anomaly> anomalies_;
  int loading_ = 0;
  std::optional<std::string> lastDetectionRun_;
};

}  // namespace kesto
