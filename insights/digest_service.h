#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

struct DigestCategory {
  std::string categoryId;
  std::string categoryName;
  std::string categoryColor;
  double amount = 0;
  double percentage = 0;
  double changeFromLastMonth = 0;
  int64_t transactionCount = 0;
};

struct LargestExpense {
  std::string merchant;
  double amount = 0;
  std::string date;
  std::string category;
};

struct FrequentMerchant {
  std::string merchant;
  int64_t count = 0;
  double totalAmount = 0;
};

struct CategoryChange {
  std::string category;
  double changePercent = 0;  // always positive
  double amount = 0;
};

struct RecurringChargeSeen {
  std::string merchant;
  double amount = 0;
};

struct PriceChange {
  std::string merchant;
  double oldAmount = 0;
  double newAmount = 0;
};

struct BudgetSummary {
  int64_t categoriesOnTrack = 0;
  int64_t categoriesOverBudget = 0;
  double totalBudgeted = 0;
  double totalActual = 0;
};

// One calendar month summed up against the month before.
struct MonthlyDigest {
  std::string month;
  double totalIncome = 0;
  double totalExpenses = 0;
  double netSavings = 0;
  double savingsRate = 0;
  int64_t transactionCount = 0;
  double expensesChange = 0;
  double incomeChange = 0;
  double savingsChange = 0;
  std::vector<DigestCategory> categoryBreakdown;  // largest amount first
  LargestExpense largestExpense;
  FrequentMerchant mostFrequentMerchant;
  std::optional<CategoryChange> biggestCategoryIncrease;
  std::optional<CategoryChange> biggestCategoryDecrease;
  std::vector<std::string> newMerchants;
  double totalRecurringCost = 0;
  std::vector<RecurringChargeSeen> newRecurringCharges;
  std::vector<PriceChange> priceIncreases;
  std::optional<BudgetSummary> budgetSummary;
};

struct TrendPoint {
  std::string month;
  std::string monthLabel;  // "Mar 2026"
  double income = 0;
  double expenses = 0;
  double net = 0;
  double savingsRate = 0;
  std::string topCategory;
};

// A system text and one user message for the model.
struct ModelPrompt {
  std::string system;
  std::string user;
};

// The request for the commentary on a digest: the analyst instructions and the digest's
// figures as JSON indented by two spaces.
ModelPrompt digestInsightsPrompt(const MonthlyDigest& digest);
inline constexpr int kDigestInsightsMaxTokens = 1024;

// The monthly digest, its stored model commentary and the month-by-month trends. Holds no
// state; app thread only. Asking the model for the commentary is blocking, so the caller
// runs it on a worker between `storedInsights` and `saveInsights`.
class DigestService {
 public:
  DigestService(DatabaseService& database, const Clock& clock)
      : database_(database), clock_(clock) {}

  MonthlyDigest generateDigest(const std::string& month) const;
  // Every month with data, oldest first.
  std::vector<TrendPoint> generateTrendsData() const;

  std::optional<std::string> storedInsights(const std::string& month) const;
  void saveInsights(const std::string& month, const std::string& text) const;
  void deleteInsights(const std::string& month) const;

 private:
  DatabaseService& database_;
  const Clock& clock_;
};

}  // namespace kesto
