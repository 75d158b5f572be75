#pragma once

// The `dashboard` area: the chosen period and exclusion, the figures with their texts, and
// the links from each figure into the Transactions page.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "app/contract/transactions.h"
#include "insights/dashboard_data.h"

namespace kesto {

KESTO_ENUM(ChangeTone, (Red, "red"), (Green, "green"), (Grey, "grey"))
KESTO_ENUM(SummaryCard, (Spent, "spent"), (Income, "income"))
KESTO_RECORD(ChangeLine, text, tone)

enum class StepDirection { Previous, Next };
KESTO_ENUM(StepDirection, (Previous, "previous"), (Next, "next"))

struct DashboardSummaryCard {
  SummaryCard key = SummaryCard::Spent;
  std::string label;  // "Total Spent"
  Money amount;
  std::optional<ChangeLine> change;     // none when there is nothing to compare with
  std::optional<Money> monthlyAverage;  // over a range of more than one month
};
KESTO_RECORD(DashboardSummaryCard, key, label, amount, change, monthlyAverage)

struct DashboardSummaryFigures {
  double totalSpent = 0;
  double totalIncome = 0;
  double prevTotalSpent = 0;
  double prevTotalIncome = 0;
  std::vector<DashboardSummaryCard> cards;
};
KESTO_RECORD(DashboardSummaryFigures, totalSpent, totalIncome, prevTotalSpent, prevTotalIncome,
             cards)

struct DashboardCategorySlice {
  std::string categoryId;
  std::string categoryName;
  std::string categoryColor;
  double amount = 0;
  std::string amountText;
  double percentage = 0;
  std::string tooltipText;  // "{amount} · {percentage}%"
};
KESTO_RECORD(DashboardCategorySlice, categoryId, categoryName, categoryColor, amount, amountText,
             percentage, tooltipText)

// A category of the monthly chart; one the map does not know keeps its id as its name.
struct DashboardSeriesEntry {
  std::string categoryId;
  std::string name;
  std::string color;
};
KESTO_RECORD(DashboardSeriesEntry, categoryId, name, color)

struct DashboardTooltipEntry {
  std::string categoryId;
  std::string name;
  std::string color;
  double amount = 0;
  std::string amountText;
};
KESTO_RECORD(DashboardTooltipEntry, categoryId, name, color, amount, amountText)

struct DashboardMonthTooltip {
  std::vector<DashboardTooltipEntry> entries;  // largest first, at most eight
  std::optional<std::string> overflow;         // "+3 smaller categories · $12.00"
};
KESTO_RECORD(DashboardMonthTooltip, entries, overflow)

struct DashboardMonth {
  std::string month;       // "yyyy-MM"
  std::string monthLabel;  // "MMM yyyy"
  double total = 0;
  std::string totalText;
  std::map<std::string, double> byCategory;  // category id to amount
  DashboardMonthTooltip tooltip;
};
KESTO_RECORD(DashboardMonth, month, monthLabel, total, totalText, byCategory, tooltip)

struct DashboardMerchant {
  std::string merchant;
  double totalAmount = 0;
  std::string totalAmountText;
  int64_t transactionCount = 0;
};
KESTO_RECORD(DashboardMerchant, merchant, totalAmount, totalAmountText, transactionCount)

struct DashboardCategoryInfo {
  std::string name;
  std::string color;
  bool isIncome = false;
};
KESTO_RECORD(DashboardCategoryInfo, name, color, isIncome)

// The figures of the chosen period with the texts they are shown with.
struct DashboardView {
  DashboardSummaryFigures summary;
  std::vector<DashboardCategorySlice> spendingByCategory;  // largest first
  Money spendingTotal;
  std::vector<DashboardMonth> monthlySpending;      // oldest first
  std::vector<DashboardSeriesEntry> monthlySeries;  // the stacking order of the monthly bars
  std::vector<DashboardMerchant> topMerchants;
  std::map<std::string, DashboardCategoryInfo> categoryMap;  // by category id
  int64_t monthCount = 1;
};
KESTO_RECORD(DashboardView, summary, spendingByCategory, spendingTotal, monthlySpending,
             monthlySeries, topMerchants, categoryMap, monthCount)

// Where the newest rows are, offered while the chosen period holds none: the period of the
// chosen size that holds them, with its label ("October 2024").
struct DashboardLatestData {
  std::string start;  // "yyyy-MM-dd"
  std::string end;
  std::string label;
};
KESTO_RECORD(DashboardLatestData, start, end, label)

struct DashboardState {
  DateRangePreset dateRangePreset = DateRangePreset::ThisMonth;
  std::optional<std::string> customDateStart;
  std::optional<std::string> customDateEnd;
  bool excludeTransfers = false;
  bool isLoading = false;
  std::optional<DashboardView> data;
  bool hasTransactions = false;
  bool hasLoaded = false;
  bool lastLoadFailed = false;  // the page then shows its header rather than the empty state
  std::string baseCurrency = "USD";
  std::string currencyPrefix = "$";        // what the base currency's amounts start with
  std::string periodLabel = "This Month";  // the chosen period: "March 2026", "All Time", …
  bool canStepBack = true;                 // every period but "All Time" steps
  bool canStepForward = false;             // not into a period that starts after today
  std::optional<DashboardLatestData> latestData;
};
KESTO_RECORD(DashboardState, dateRangePreset, customDateStart, customDateEnd, excludeTransfers,
             isLoading, data, hasTransactions, hasLoaded, lastLoadFailed, baseCurrency,
             currencyPrefix, periodLabel, canStepBack, canStepForward, latestData)

namespace contract {

struct DashboardArea {
  static constexpr std::string_view name = "dashboard";
  using State = DashboardState;
};

// Works out the figures of the chosen period from the loaded rows.
struct LoadDashboard {
  static constexpr std::string_view name = "dashboard/loadDashboard";
  using Args = Empty;
  using Result = Empty;
};

struct DashboardPresetArgs {
  DateRangePreset dateRangePreset = DateRangePreset::ThisMonth;
};
KESTO_RECORD(DashboardPresetArgs, dateRangePreset)

// Any preset but "custom" clears the custom dates.
struct SetDashboardDatePreset {
  static constexpr std::string_view name = "dashboard/setDashboardDatePreset";
  using Args = DashboardPresetArgs;
  using Result = Empty;
};

struct DashboardCustomDatesArgs {
  std::optional<std::string> customDateStart;  // "yyyy-MM-dd"; none: open
  std::optional<std::string> customDateEnd;
};
KESTO_RECORD(DashboardCustomDatesArgs, customDateStart, customDateEnd)

struct SetDashboardCustomDates {
  static constexpr std::string_view name = "dashboard/setDashboardCustomDates";
  using Args = DashboardCustomDatesArgs;
  using Result = Empty;
};

struct DashboardStepArgs {
  StepDirection direction = StepDirection::Previous;
};
KESTO_RECORD(DashboardStepArgs, direction)

// The chosen period moved by its own size (a month by a month, a year by a year, a custom
// range by its length), as a custom range; refused for "All Time".
struct StepDashboardPeriod {
  static constexpr std::string_view name = "dashboard/stepPeriod";
  using Args = DashboardStepArgs;
  using Result = Empty;
};

// The period offered in `latestData`, as a custom range; refused while none is offered.
struct ShowLatestDashboardData {
  static constexpr std::string_view name = "dashboard/showLatestData";
  using Args = Empty;
  using Result = Empty;
};

struct DashboardExcludeArgs {
  bool excludeTransfers = false;
};
KESTO_RECORD(DashboardExcludeArgs, excludeTransfers)

struct SetDashboardExcludeTransfers {
  static constexpr std::string_view name = "dashboard/setDashboardExcludeTransfers";
  using Args = DashboardExcludeArgs;
  using Result = Empty;
};

// The links into the Transactions page; each keeps the page's filters on its history first.
struct DashboardCategoryArgs {
  std::string categoryId;
};
KESTO_RECORD(DashboardCategoryArgs, categoryId)

// The category over the dashboard's period.
struct OpenDashboardCategory {
  static constexpr std::string_view name = "dashboard/openCategory";
  using Args = DashboardCategoryArgs;
  using Result = Empty;
};

struct DashboardMerchantArgs {
  std::string merchant;
};
KESTO_RECORD(DashboardMerchantArgs, merchant)

// The merchant (or its group: names that differ only by a store number) as the search over
// the dashboard's period, from the default filters.
struct OpenDashboardMerchant {
  static constexpr std::string_view name = "dashboard/openMerchant";
  using Args = DashboardMerchantArgs;
  using Result = Empty;
};

struct DashboardMonthArgs {
  std::string month;  // "yyyy-MM"
};
KESTO_RECORD(DashboardMonthArgs, month)

// That calendar month alone, from the default filters.
struct OpenDashboardMonth {
  static constexpr std::string_view name = "dashboard/openMonth";
  using Args = DashboardMonthArgs;
  using Result = Empty;
};
struct DashboardGoToImport {
  static constexpr std::string_view name = "dashboard/goToImport";
  using Args = Empty;
  using Result = Empty;
};
// The Transactions page with its manual-entry dialog open.
struct DashboardAddTransaction {
  static constexpr std::string_view name = "dashboard/addTransactionManually";
  using Args = Empty;
  using Result = Empty;
};

using DashboardAreaList = List<DashboardArea>;
using DashboardOperationList =
    List<LoadDashboard, SetDashboardDatePreset, SetDashboardCustomDates, StepDashboardPeriod,
         ShowLatestDashboardData, SetDashboardExcludeTransfers, OpenDashboardCategory,
         OpenDashboardMerchant, OpenDashboardMonth, DashboardGoToImport, DashboardAddTransaction>;

}  // namespace contract
}  // namespace kesto
