#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/default_categories.h"
#include "storage/database_service.h"
#include "storage/transaction_store.h"

namespace kesto {

// The shared read queries of the analyses and the dashboard. Each is one statement (the
// monthly summaries three) with positional parameters; spending sums subtract what was
// reimbursed, never more than the expense, and leave out split parents, excluded rows and
// the fixed non-spending categories.

// The year's rows (split parents left out), oldest first.
std::vector<Transaction> getYearTransactions(DatabaseService& service, int year);
std::vector<Transaction> getMonthTransactions(DatabaseService& service,
                                              const std::string& monthKey);
std::vector<Transaction> getPreviousMonthTransactions(DatabaseService& service,
                                                      const std::string& monthKey);
int64_t getStatementCountForYear(DatabaseService& service, int year);
// Newest first.
std::vector<int> getAvailableYears(DatabaseService& service);
// Oldest first.
std::vector<std::string> getMonthsWithData(DatabaseService& service);
std::vector<Category> getCategories(DatabaseService& service);
// Normalized merchants seen on a date before `date`.
std::set<std::string> getMerchantsSeenBefore(DatabaseService& service, const std::string& date);

struct DailySpending {
  std::string date;
  double total = 0;
  int64_t count = 0;
  bool operator==(const DailySpending&) const = default;
};
std::vector<DailySpending> getDailySpending(DatabaseService& service, int year);

struct MonthlySummary {
  std::string month;
  double totalExpenses = 0;  // after reimbursement
  double totalReimbursed = 0;
  double totalIncome = 0;
  std::string topCategory;  // "" when none
};
// One entry per month with counted spending, oldest first.
std::vector<MonthlySummary> getMonthlySummaries(DatabaseService& service);

// Category id to net spending in the month; categories at 0 or less are left out.
std::map<std::string, double> getCategorySpendingForMonth(DatabaseService& service,
                                                          const std::string& monthKey);
// Net spending of one category in the month (no fixed-category clause); 0 without rows.
double getCategorySpendingTotal(DatabaseService& service, const std::string& monthKey,
                                const std::string& categoryId);

}  // namespace kesto
