#pragma once

// The `annualReport` area: the report of the selected year, its year-in-review, the report of
// the year before for comparison and the years with data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "insights/annual_report_service.h"

namespace kesto {

KESTO_RECORD(AnnualMonth, month, income, expenses, net, topCategory)
KESTO_RECORD(AnnualCategory, categoryId, name, color, total, percentage, monthlyAverage, trend,
             yearOverYearChange)
KESTO_RECORD(AnnualMerchant, name, total, count, category)
KESTO_RECORD(AnnualPriceChange, date, oldAmount, newAmount)
KESTO_RECORD(AnnualRecurringCharge, merchant, monthlyAmount, annualTotal, priceChanges)
KESTO_RECORD(HighlightMonth, month, amount)
KESTO_RECORD(HighlightDay, date, amount, transactions)
KESTO_RECORD(SpendFreeStreak, days, startDate, endDate)
KESTO_RECORD(HighlightMerchant, name, count)
KESTO_RECORD(AnnualHighlights, biggestExpenseMonth, cheapestMonth, mostExpensiveDay,
             longestSpendFreeStreak, mostFrequentMerchant, newMerchantsCount, categoriesUsed)
KESTO_RECORD(BudgetPerformance, categoriesTracked, monthsOnBudget, monthsOverBudget,
             totalSavedVsBudget)
KESTO_RECORD(AnnualReport, year, totalIncome, totalExpenses, netSavings, savingsRate,
             transactionCount, statementsProcessed, monthlyBreakdown, categoryRanking, topMerchants,
             recurringCharges, highlights, budgetPerformance, aiSummary)

struct AnnualReportState {
  int64_t selectedYear = 0;  // last year until one is chosen
  std::optional<AnnualReport> report;
  std::optional<std::string> aiSummary;
  bool isLoading = false;
  bool isGeneratingSummary = false;
  bool comparisonEnabled = false;
  std::optional<AnnualReport> comparisonReport;
  bool isComparisonLoading = false;
  std::vector<int64_t> availableYears;  // newest first
};
KESTO_RECORD(AnnualReportState, selectedYear, report, aiSummary, isLoading, isGeneratingSummary,
             comparisonEnabled, comparisonReport, isComparisonLoading, availableYears)

// A year's report and the years with data.
struct AnnualReportOfYear {
  AnnualReport report;
  std::vector<int64_t> availableYears;
};
KESTO_RECORD(AnnualReportOfYear, report, availableYears)

namespace contract {

struct AnnualReportArea {
  static constexpr std::string_view name = "annualReport";
  using State = AnnualReportState;
};

struct ReportYearArgs {
  int64_t year = 0;  // 1 to 9999
};
KESTO_RECORD(ReportYearArgs, year)

// Shown only while that year is still the selected one.
struct LoadAnnualReport {
  static constexpr std::string_view name = "annualReport/load";
  using Args = ReportYearArgs;
  using Result = AnnualReportOfYear;
};
// The report of the year before `year`.
struct LoadAnnualComparison {
  static constexpr std::string_view name = "annualReport/loadComparison";
  using Args = ReportYearArgs;
  using Result = AnnualReport;
};

struct AnnualSummaryArgs {
  std::optional<bool> forceRegenerate;  // forget the stored year-in-review first
};
KESTO_RECORD(AnnualSummaryArgs, forceRegenerate)

// The year-in-review of the shown report; the model is asked every time.
struct GenerateAnnualSummary {
  static constexpr std::string_view name = "annualReport/generateAiSummary";
  using Args = AnnualSummaryArgs;
  using Result = std::string;
};

struct SelectedYearArgs {
  int64_t selectedYear = 0;  // 1 to 9999
};
KESTO_RECORD(SelectedYearArgs, selectedYear)

struct SetSelectedReportYear {
  static constexpr std::string_view name = "annualReport/setSelectedYear";
  using Args = SelectedYearArgs;
  using Result = Empty;
};

struct ComparisonEnabledArgs {
  bool comparisonEnabled = false;
};
KESTO_RECORD(ComparisonEnabledArgs, comparisonEnabled)

struct SetComparisonEnabled {
  static constexpr std::string_view name = "annualReport/setComparisonEnabled";
  using Args = ComparisonEnabledArgs;
  using Result = Empty;
};

using AnnualReportAreaList = List<AnnualReportArea>;
using AnnualReportOperationList =
    List<LoadAnnualReport, LoadAnnualComparison, GenerateAnnualSummary, SetSelectedReportYear,
         SetComparisonEnabled>;

}  // namespace contract
}  // namespace kesto
