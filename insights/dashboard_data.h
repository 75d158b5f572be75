#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "insights/counting.h"
#include "storage/default_categories.h"

namespace kesto {

struct Transaction;

// The columns of one transaction that the dashboard reads. Views into the caller's buffers:
// valid only during the call that receives the row.
struct DashboardRow {
  std::string_view date;
  double amount = 0;
  double reimbursedAmount = 0;
  std::string_view category;
  std::string_view merchant;
  bool isExcluded = false;

  static DashboardRow of(const Transaction& t);
};

struct DashboardSummary {
  double totalSpent = 0;
  double totalIncome = 0;
  double prevTotalSpent = 0;
  double prevTotalIncome = 0;
};

struct CategorySlice {
  std::string categoryId;
  std::string categoryName;
  std::string categoryColor;
  double amount = 0;
  double percentage = 0;
};

struct MonthSpending {
  std::string month;       // "yyyy-MM"
  std::string monthLabel;  // "MMM yyyy"
  double total = 0;
  // Category id to amount, in the order the categories first appeared in the month's rows.
  std::vector<std::pair<std::string, double>> byCategory;
};

struct MerchantTotal {
  std::string merchant;
  double totalAmount = 0;
  int64_t transactionCount = 0;
};

struct DashboardData {
  DashboardSummary summary;
  std::vector<CategorySlice> spendingByCategory;  // largest first
  std::vector<MonthSpending> monthlySpending;     // oldest first
  std::vector<MerchantTotal> topMerchants;        // at most 10, largest first
  std::vector<Category> categories;               // the category map's source, in sort order
  int64_t monthCount = 1;
  int64_t currentRowCount = 0;  // rows of the current range, whatever they count as
  std::string latestDate;       // the newest day among all the rows counted; empty: none
};

inline constexpr std::size_t kTopMerchantCount = 10;
inline constexpr std::string_view kUnknownMerchant = "Unknown";

// A category's or merchant's spending over the current range.
struct SpendingTotal {
  std::string key;
  double amount = 0;
  int64_t count = 0;
};

// What a pass over the rows gathered, before ranking and labelling.
struct DashboardTotals {
  DashboardSummary summary;
  std::vector<SpendingTotal> categories;  // in the order first seen
  std::vector<SpendingTotal> merchants;   // in the order first seen
  std::vector<MonthSpending> window;      // months with spending, any order, unlabelled
  std::size_t currentMonthCount = 0;      // distinct months among the current rows
  int64_t currentRowCount = 0;
  std::string latestDate;
};

// The figures from the totals: largest first with ties in the order first seen, the ten
// largest merchants, the months oldest first with their labels.
DashboardData rankDashboard(DashboardTotals totals, std::vector<Category> categories);

// Builds the dashboard's figures from streamed rows: the current range, the comparison range
// and the twelve-month window, each counted with the dashboard's predicate (investment and
// excluded rows left out; transfers count unless the loader filtered them away).
class DashboardBuilder {
 public:
  explicit DashboardBuilder(std::vector<Category> categories);

  void addCurrent(const DashboardRow& row);
  void addComparison(const DashboardRow& row);
  void addWindow(const DashboardRow& row);

  DashboardData finish() &&;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <typename V>
  using TextMap = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  struct Ranked {
    double amount = 0;
    int64_t count = 0;
    std::size_t firstSeen = 0;
  };

  Contribution contribution(const DashboardRow& row) const;
  MonthSpending& windowMonth(std::string_view key);

  std::vector<Category> categories_;
  CategoryMap map_;
  DashboardSummary summary_;
  TextMap<Ranked> byCategory_;
  TextMap<Ranked> byMerchant_;
  std::vector<std::string> currentMonths_;  // distinct keys, small
  std::vector<MonthSpending> window_;       // unordered until finish
  std::size_t lastWindowMonth_ = 0;
};

DashboardData computeDashboardData(const std::vector<Transaction>& current,
                                   const std::vector<Transaction>& comparison,
                                   const std::vector<Category>& categories,
                                   const std::vector<Transaction>& window);

// The change shown on a summary card: none when the previous value is exactly 0, otherwise
// (current − previous) / |previous| × 100 rounded to one decimal.
std::optional<double> summaryChange(double current, double previous);

enum class ChangeTone { Red, Green, Grey };
enum class SummaryCard { Spent, Income };

struct ChangeLine {
  std::string text;  // "▲50%", "▼12.5%"
  ChangeTone tone = ChangeTone::Grey;
};
// The arrow line of a card; none when there is no change to show. A rise in spending is
// red and a rise in income green; no change is grey.
std::optional<ChangeLine> changeLine(SummaryCard card, double current, double previous);

// A one-decimal number without a trailing ".0": 12 → "12", 12.5 → "12.5".
std::string oneDecimalText(double value);

// The Monthly Spending chart: the categories that occur in any month, in order of first
// occurrence going through the months oldest first.
std::vector<std::string> monthlySeriesOrder(const std::vector<MonthSpending>& months);

inline constexpr std::size_t kMonthTooltipMax = 8;

struct MonthTooltip {
  // The month's categories with an amount above 0, largest first, at most eight.
  std::vector<std::pair<std::string, double>> shown;
  std::size_t hiddenCount = 0;
  double hiddenAmount = 0;
};
MonthTooltip monthTooltip(const MonthSpending& month);
// "+3 smaller categories · $12.00"; the amount text is given.
std::string overflowLine(std::size_t hiddenCount, std::string_view amountText);

}  // namespace kesto
