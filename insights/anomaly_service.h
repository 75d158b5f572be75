#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "storage/anomaly_store.h"
#include "storage/database_service.h"

namespace kesto {

// "type|id1,id2": the type and the sorted transaction ids. Two findings with the same key
// are the same finding; one without transactions has the key "type|".
std::string anomalyKey(const Anomaly& anomaly);

// "2 new alerts: <first title>, <second title>"; none when nothing is new.
std::optional<std::string> anomalyAnnouncement(const std::vector<Anomaly>& found);

// Looks over the last six months for what the user should notice this month. Holds no state;
// app thread only.
class AnomalyService {
 public:
  AnomalyService(DatabaseService& database, const Clock& clock)
      : database_(database), clock_(clock) {}

  // True when no run has completed today (local date).
  bool shouldRunDetection() const;
  // Prunes findings older than 60 days, runs the detectors and stores the findings that are
  // not already open or muted by the user's preferences; returns them in detector order. The
  // date of the run is written only when the whole run succeeded.
  std::vector<Anomaly> runDetection() const;
  // The findings of the detectors, nothing stored (the first half of a run).
  std::vector<Anomaly> detect() const;

 private:
  DatabaseService& database_;
  const Clock& clock_;
};

}  // namespace kesto
