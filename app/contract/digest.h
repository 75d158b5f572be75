/*
 * Describes the digest page's state and its operations as types that pair a name with arguments
 * and an answer. The usual path is to select a month, load its digest, then ask for commentary on
 * what is shown; trends load on their own, without a month. Digest, commentary and trends sit in
 * separate fields with separate progress flags, so one can be missing or in progress while the
 * others are shown.
 */
#pragma once

// The `digest` area: the digest of the selected month, its model commentary and the
// month-by-month trends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "insights/digest_service.h"

namespace kesto {

// The structs listed up to `TrendPoint` are defined elsewhere; each list names their members and
// has to follow any rename there.
KESTO_RECORD(DigestCategory, categoryId, categoryName, categoryColor, amount, percentage,
             changeFromLastMonth, transactionCount)
KESTO_RECORD(LargestExpense, merchant, amount, date, category)
KESTO_RECORD(FrequentMerchant, merchant, count, totalAmount)
KESTO_RECORD(CategoryChange, category, changePercent, amount)
KESTO_RECORD(RecurringChargeSeen, merchant, amount)
KESTO_RECORD(PriceChange, merchant, oldAmount, newAmount)
KESTO_RECORD(BudgetSummary, categoriesOnTrack, categoriesOverBudget, totalBudgeted, totalActual)
KESTO_RECORD(MonthlyDigest, month, totalIncome, totalExpenses, netSavings, savingsRate,
             transactionCount, expensesChange, incomeChange, savingsChange, categoryBreakdown,
             largestExpense, mostFrequentMerchant, biggestCategoryIncrease, biggestCategoryDecrease,
             newMerchants, totalRecurringCost, newRecurringCharges, priceIncreases, budgetSummary)
KESTO_RECORD(TrendPoint, month, monthLabel, income, expenses, net, savingsRate, topCategory)

enum class DigestViewMode { Monthly, Trends, Annual, Benchmarks };
// The texts stand for the enumerators outside C++, so changing one, say "trends", also affects
// whoever sends or reads it.
KESTO_ENUM(DigestViewMode, (Monthly, "monthly"), (Trends, "trends"), (Annual, "annual"),
           (Benchmarks, "benchmarks"))

struct DigestState {
  std::string selectedMonth;  // "yyyy-MM", empty until one is chosen
  // None means no digest is held, which differs from a digest whose totals are all zero.
  std::optional<MonthlyDigest> digest;
  // Kept beside the digest, not inside it, so the figures can be shown before any commentary
  // exists.
  std::optional<std::string> aiInsights;
  bool isLoading = false;
  // Separate from `isLoading`: commentary is requested for a digest already on screen, which need
  // not look as if it were reloading.
  bool isGeneratingInsights = false;
  DigestViewMode viewMode = DigestViewMode::Monthly;
  std::vector<TrendPoint> trendsData;
  bool isTrendsLoading = false;
};
KESTO_RECORD(DigestState, selectedMonth, digest, aiInsights, isLoading, isGeneratingInsights,
             viewMode, trendsData, isTrendsLoading)

// A month's digest and its stored commentary.
struct DigestOfMonth {
  MonthlyDigest digest;
  // None when no commentary is stored for the month; `GenerateDigestInsights` is the operation
  // that obtains one.
  std::optional<std::string> aiInsights;
};
KESTO_RECORD(DigestOfMonth, digest, aiInsights)

namespace contract {

struct DigestArea {
  static constexpr std::string_view name = "digest";
  using State = DigestState;
};

struct DigestMonthArgs {
  // There is no fallback to the selected month here, unlike in the budget's load, so the caller
  // has to name one.
  std::string month;  // "yyyy-MM"
};
KESTO_RECORD(DigestMonthArgs, month)

// Shown only while that month is still the selected one.
struct LoadDigest {
  // Select the month before loading it. With "2024-04" selected, a load of "2024-03" still answers
  // its caller, but the page does not show that digest.
  static constexpr std::string_view name = "digest/load";
  using Args = DigestMonthArgs;
  using Result = DigestOfMonth;
};

struct GenerateInsightsArgs {
  std::optional<bool> forceRegenerate;  // ask the model even when commentary is stored
};
KESTO_RECORD(GenerateInsightsArgs, forceRegenerate)

// The commentary on the shown digest, from the store or else from the model.
struct GenerateDigestInsights {
  // The arguments name no month because the shown digest decides it, so a digest has to be loaded
  // first.
  static constexpr std::string_view name = "digest/generateInsights";
  using Args = GenerateInsightsArgs;
  using Result = std::string;
};
// Takes no month, so choosing another one is no reason by itself to load the trends again.
struct LoadDigestTrends {
  static constexpr std::string_view name = "digest/loadTrends";
  using Args = Empty;
  using Result = std::vector<TrendPoint>;
};

struct DigestSelectedMonthArgs {
  std::string selectedMonth;  // "yyyy-MM"
};
KESTO_RECORD(DigestSelectedMonthArgs, selectedMonth)

struct SetDigestSelectedMonth {
  static constexpr std::string_view name = "digest/setDigestSelectedMonth";
  using Args = DigestSelectedMonthArgs;
  using Result = Empty;
};

struct DigestViewModeArgs {
  // Starts at the same mode as `DigestState::viewMode`; keep the two defaults in step.
  DigestViewMode viewMode = DigestViewMode::Monthly;
};
KESTO_RECORD(DigestViewModeArgs, viewMode)

struct SetDigestViewMode {
  static constexpr std::string_view name = "digest/setDigestViewMode";
  using Args = DigestViewModeArgs;
  using Result = Empty;
};

using DigestAreaList = List<DigestArea>;
using DigestOperationList = List<LoadDigest, GenerateDigestInsights, LoadDigestTrends,
                                 SetDigestSelectedMonth, SetDigestViewMode>;

}  // namespace contract
}  // namespace kesto
