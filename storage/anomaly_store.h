#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One row of `anomalies`: something unusual the anomaly engine found.
struct Anomaly {
  std::string id;
  std::string type;
  std::string severity;
  std::string title;
  std::string description;
  std::vector<std::string> transactionIds;  // stored as a JSON list text
  std::optional<std::string> categoryId;
  std::optional<std::string> merchantName;
  std::optional<double> amount;
  std::string detectedAt;
  bool isDismissed = false;
  bool isRead = false;

  Json toJson() const;
  static Anomaly fromJson(const Json& json);
};

// One row of `anomaly_preferences`: how often the user dismissed a kind of anomaly.
struct AnomalyPreference {
  std::string id;
  std::string type;
  std::optional<std::string> merchantPattern;
  std::optional<std::string> categoryId;
  std::string lastDismissed;
  int64_t dismissCount = 0;

  Json toJson() const;
};

// Newest detection first. A row whose transaction ids are not a JSON list of texts fails the
// listing.
std::vector<Anomaly> listAnomalies(DatabaseService& service);
void insertAnomaly(DatabaseService& service, const Anomaly& anomaly);
// Deletes the anomalies detected earlier than now minus `days` days.
void pruneAnomalies(DatabaseService& service, const Clock& clock, int64_t days);
// Every transaction id named by an anomaly that is not dismissed.
std::set<std::string> openAnomalyTransactionIds(DatabaseService& service);
std::vector<AnomalyPreference> listAnomalyPreferences(DatabaseService& service);

}  // namespace kesto
