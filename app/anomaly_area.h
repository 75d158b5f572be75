#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/contract/anomaly.h"

namespace kesto {

class AppCore;

// The `anomaly` area: the stored findings, how many are unread, and the date of the last
// run; loading them, running the detectors when a run is due (or forced) and marking a
// listed finding read or dismissed (app/contract/anomaly.h).
class AnomalyArea {
 public:
  explicit AnomalyArea(AppCore& core) : core_(core) {}
  void registerAll();
  AnomalyState state() const;

 private:
  void reload();
  void markListed(const std::string& id, bool dismissed);

  AppCore& core_;
  std::vector<Anomaly> anomalies_;
  int loading_ = 0;
  std::optional<std::string> lastDetectionRun_;
};

}  // namespace kesto
