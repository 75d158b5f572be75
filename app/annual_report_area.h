#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/operations.h"
#include "common/json.h"
#include "insights/annual_report_service.h"

namespace kesto {

class AppCore;

// The `annualReport` area: the report of the selected year, its year-in-review, the report
// of the year before for comparison and the years with data. Operations:
//  - "annualReport/load" { year }: the report and the years; shown only while that year is
//    still the selected one;
//  - "annualReport/generateAiSummary" { forceRegenerate }: asks the model every time;
//  - "annualReport/loadComparison" { year }: the report of the year before `year`;
//  - "annualReport/setSelectedYear" { selectedYear },
//    "annualReport/setComparisonEnabled" { comparisonEnabled }.
class AnnualReportArea {
 public:
  explicit AnnualReportArea(AppCore& core);
  void registerAll();
  Json toJson() const;

 private:
  void load(int year, Completion done);
  void generateAiSummary(bool forceRegenerate, Completion done);
  void loadComparison(int year, Completion done);
  void failWithToast(const char* logText, const char* toastText, const std::string& error,
                     const Completion& done);

  AppCore& core_;
  int selectedYear_;
  std::optional<AnnualReport> report_;
  std::optional<std::string> aiSummary_;
  int loading_ = 0;
  int generating_ = 0;
  bool comparisonEnabled_ = false;
  std::optional<AnnualReport> comparisonReport_;
  int comparisonLoading_ = 0;
  std::vector<int> availableYears_;
};

}  // namespace kesto
