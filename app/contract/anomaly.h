#pragma once

// The `anomaly` area: the stored findings, how many are unread, and the date of the last
// detection run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "storage/anomaly_store.h"

namespace kesto {

KESTO_RECORD(Anomaly, id, type, severity, title, description, transactionIds, categoryId,
             merchantName, amount, detectedAt, isDismissed, isRead)

struct AnomalyState {
  std::vector<Anomaly> anomalies;
  bool isLoading = false;
  int64_t unreadCount = 0;  // neither read nor dismissed
  std::optional<std::string> lastDetectionRun;
};
KESTO_RECORD(AnomalyState, anomalies, isLoading, unreadCount, lastDetectionRun)

struct DetectionRun {
  bool ran = false;
  std::vector<Anomaly> anomalies;  // the new findings of this run
  std::optional<std::string> announcement;
};
KESTO_RECORD(DetectionRun, ran, anomalies, announcement)

namespace contract {

struct AnomalyArea {
  static constexpr std::string_view name = "anomaly";
  using State = AnomalyState;
};

// Reads the findings and the date of the last run; answers the whole area.
struct LoadAnomalies {
  static constexpr std::string_view name = "anomaly/load";
  using Args = Empty;
  using Result = AnomalyState;
};
// Whether today's run is still due.
struct ShouldRunDetection {
  static constexpr std::string_view name = "anomaly/shouldRunDetection";
  using Args = Empty;
  using Result = bool;
};

struct DetectionArgs {
  std::optional<bool> force;  // run even when today's run is done
};
KESTO_RECORD(DetectionArgs, force)

struct RunDetection {
  static constexpr std::string_view name = "anomaly/runDetection";
  using Args = DetectionArgs;
  using Result = DetectionRun;
};

struct AnomalyIdArgs {
  std::string id;  // an id not in the area changes nothing
};
KESTO_RECORD(AnomalyIdArgs, id)

struct MarkAnomalyRead {
  static constexpr std::string_view name = "anomaly/markAnomalyRead";
  using Args = AnomalyIdArgs;
  using Result = Empty;
};
struct MarkAnomalyDismissed {
  static constexpr std::string_view name = "anomaly/markAnomalyDismissed";
  using Args = AnomalyIdArgs;
  using Result = Empty;
};

using AnomalyAreaList = List<AnomalyArea>;
using AnomalyOperationList =
    List<LoadAnomalies, ShouldRunDetection, RunDetection, MarkAnomalyRead, MarkAnomalyDismissed>;

}  // namespace contract
}  // namespace kesto
