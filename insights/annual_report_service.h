#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "insights/digest_service.h"
#include "storage/database_service.h"

namespace kesto {

struct AnnualMonth {
  std::string month;
  double income = 0;
  double expenses = 0;
  double net = 0;
  std::string topCategory;  // "" when the month has no spending
};

struct AnnualCategory {
  std::string categoryId;
  std::string name;
  std::string color;
  double total = 0;
  double percentage = 0;
  double monthlyAverage = 0;
  std::string trend;  // "up", "down" or "stable"
  std::optional<double> yearOverYearChange;
};

struct AnnualMerchant {
  std::string name;
  double total = 0;
  int64_t count = 0;
  std::string category;
};

struct AnnualPriceChange {
  std::string date;
  double oldAmount = 0;
  double newAmount = 0;
};

struct AnnualRecurringCharge {
  std::string merchant;
  double monthlyAmount = 0;
  double annualTotal = 0;
  std::vector<AnnualPriceChange> priceChanges;
};

struct SpendFreeStreak {
  int64_t days = 0;
  std::string startDate;
  std::string endDate;
};

struct HighlightMonth {
  std::string month;  // "" when the year has no spending
  double amount = 0;
};

struct HighlightDay {
  std::string date;  // "" when the year has no spending
  double amount = 0;
  int64_t transactions = 0;
};

struct HighlightMerchant {
  std::string name;
  int64_t count = 0;
};

struct AnnualHighlights {
  HighlightMonth biggestExpenseMonth;
  HighlightMonth cheapestMonth;
  HighlightDay mostExpensiveDay;
  SpendFreeStreak longestSpendFreeStreak;
  HighlightMerchant mostFrequentMerchant;
  int64_t newMerchantsCount = 0;
  int64_t categoriesUsed = 0;
};

struct BudgetPerformance {
  int64_t categoriesTracked = 0;
  int64_t monthsOnBudget = 0;
  int64_t monthsOverBudget = 0;
  double totalSavedVsBudget = 0;
};

// One calendar year summed up.
struct AnnualReport {
  int64_t year = 0;
  double totalIncome = 0;
  double totalExpenses = 0;
  double netSavings = 0;
  double savingsRate = 0;
  int64_t transactionCount = 0;
  int64_t statementsProcessed = 0;
  std::vector<AnnualMonth> monthlyBreakdown;  // January first, always 12
  std::vector<AnnualCategory> categoryRanking;
  std::vector<AnnualMerchant> topMerchants;
  std::vector<AnnualRecurringCharge> recurringCharges;
  AnnualHighlights highlights;
  std::optional<BudgetPerformance> budgetPerformance;
  std::optional<std::string> aiSummary;
};

// The longest run of days of the year without counted spending, from the dates that had some
// (ascending, "yyyy-MM-dd"). A year without any such date counts 365 days.
SpendFreeStreak longestSpendFreeStreak(int year, const std::vector<std::string>& spendingDates);

// The request for the year-in-review.
ModelPrompt annualSummaryPrompt(const AnnualReport& report);
inline constexpr int kAnnualSummaryMaxTokens = 512;

// The annual report and its stored year-in-review. Holds no state; app thread only. Asking
// the model is blocking: the caller runs it on a worker and then calls `saveSummary`.
class AnnualReportService {
 public:
  AnnualReportService(DatabaseService& database, const Clock& clock)
      : database_(database), clock_(clock) {}

  AnnualReport generateAnnualReport(int year) const;
  void saveSummary(int year, const std::string& text) const;
  void deleteSummary(int year) const;

 private:
  DatabaseService& database_;
  const Clock& clock_;
};

}  // namespace kesto
