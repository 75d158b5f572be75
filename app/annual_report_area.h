#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/contract/annual_report.h"
#include "app/insight_environment.h"
#include "app/operations.h"

namespace kesto {

class StateHub;

// The `annualReport` area: the report of the selected year, its year-in-review, the report of
// the year before for comparison and the years with data; loading them, asking the model for
// the year-in-review, and the selected year and comparison switch
// (app/contract/annual_report.h).
class AnnualReportArea {
 public:
  explicit AnnualReportArea(InsightEnvironment env);
  void registerWith(OperationRegistry& ops, StateHub& state);
  AnnualReportState state() const;

 private:
  void load(int year, Reply<AnnualReportOfYear> done);
  void generateAiSummary(bool forceRegenerate, Reply<std::string> done);
  void loadComparison(int year, Reply<AnnualReport> done);
  // Logs the failure and tells the user with a toast.
  void reportFailure(const char* logText, const char* toastText, const std::string& error);

  InsightEnvironment env_;
  int64_t selectedYear_;
  std::optional<AnnualReport> report_;
  std::optional<std::string> aiSummary_;
  int loading_ = 0;
  int generating_ = 0;
  bool comparisonEnabled_ = false;
  std::optional<AnnualReport> comparisonReport_;
  int comparisonLoading_ = 0;
  std::vector<int64_t> availableYears_;
};

}  // namespace kesto
