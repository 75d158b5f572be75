#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/contract/digest.h"
#include "app/insight_environment.h"
#include "app/operations.h"

namespace kesto {

class StateHub;

// The `digest` area: the digest of the selected month, its model commentary and the trends;
// loading them, asking the model for commentary, and the selected month and view
// (app/contract/digest.h).
class DigestArea {
 public:
  explicit DigestArea(InsightEnvironment env) : env_(std::move(env)) {}
  void registerWith(OperationRegistry& ops, StateHub& state);
  DigestState state() const;

 private:
  void load(const std::string& month, Reply<DigestOfMonth> done);
  void generateInsights(bool forceRegenerate, Reply<std::string> done);
  void loadTrends(Reply<std::vector<TrendPoint>> done);
  // Logs the failure and tells the user with a toast.
  void reportFailure(const char* logText, const char* toastText, const std::string& error);

  InsightEnvironment env_;
  std::string selectedMonth_;
  std::optional<MonthlyDigest> digest_;
  std::optional<std::string> aiInsights_;
  int loading_ = 0;
  int generating_ = 0;
  DigestViewMode viewMode_ = DigestViewMode::Monthly;
  std::vector<TrendPoint> trends_;
  int trendsLoading_ = 0;
};

}  // namespace kesto
