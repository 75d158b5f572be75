/*
 * Answers spending questions about a day, month or year by running SQL over the stored
 * transactions and collecting the rows into vectors, maps or totals. Periods are half-open text
 * ranges, from the first day up to but not including the first day of the next period, which works
 * because "yyyy-MM-dd" sorts as text in date order. The aggregate queries share one net formula
 * that caps each row's reimbursement at the row's own amount. Functions that return transactions
 * apply no spending filter beyond leaving out split rows.
 */
#include "insights/spending_queries.h"

#include "common/error.h"
#include "insights/periods.h"
#include "storage/category_store.h"

namespace kesto {
namespace {

// The fixed ids every spending query leaves out.
constexpr const char* kSpendingClause =
    "amount < 0 AND is_split = 0 AND is_excluded = 0 "
    "AND category NOT IN ('transfers', 'credit_card_payments', 'investment')";

// Net of reimbursement, per group.
constexpr const char* kNetSum = "SUM(ABS(amount)) - SUM(MIN(reimbursed_amount, ABS(amount)))";

// Income, transfers and excluded rows are returned too; callers that want spending alone must
// filter them. The rowid in the ordering keeps rows of the same date in a fixed order.
std::vector<Transaction> rowsBetween(DatabaseService& service, const std::string& from,
                                     const std::string& until) {
  std::vector<Transaction> out;
  service.getDatabase().each(std::string("SELECT ") + kTransactionColumns +
                                 " FROM transactions WHERE date >= $1 AND date < $2 AND is_split = "
                                 "0 ORDER BY date ASC, rowid ASC",
                             {from, until},
                             [&](const Row& row) { out.push_back(transactionFromRow(row)); });
  return out;
}

// Pads to four digits because dates are compared as text: year 987 becomes "0987-01-01". The min
// keeps the unsigned subtraction from wrapping when the year has more than four characters.
std::string yearStart(int year) {
  const std::string y = std::to_string(year);
  return std::string(4 - std::min<std::size_t>(4, y.size()), '0') + y + "-01-01";
}

}  // namespace

std::vector<Transaction> getYearTransactions(DatabaseService& service, int year) {
  return rowsBetween(service, yearStart(year), yearStart(year + 1));
}

std::vector<Transaction> getMonthTransactions(DatabaseService& service,
                                              const std::string& monthKey) {
  return rowsBetween(service, firstDayOfMonth(monthKey), firstDayOfNextMonth(monthKey));
}

std::vector<Transaction> getPreviousMonthTransactions(DatabaseService& service,
                                                      const std::string& monthKey) {
  return getMonthTransactions(service, previousMonthKey(monthKey));
}

// A statement with an empty period_start is counted by its import time instead, so each statement
// falls under just one of the two conditions.
int64_t getStatementCountForYear(DatabaseService& service, int year) {
  return service.getDatabase()
      .selectInteger(
          "SELECT COUNT(*) FROM statements WHERE (period_start >= $1 AND period_start < $2) "
          "OR (period_start = '' AND imported_at >= $1 AND imported_at < $2)",
          {yearStart(year), yearStart(year + 1)})
      .value_or(0);
}

std::vector<int> getAvailableYears(DatabaseService& service) {
  std::vector<int> years;
  service.getDatabase().each(
      "SELECT DISTINCT substr(date, 1, 4) AS year FROM transactions ORDER BY year DESC", {},
      [&](const Row& row) {
        const std::string text = row.text(0);
        // std::stoi throws on text without a leading number. Catching inside the callback drops
        // that one value and lets the query go on.
        try {
          years.push_back(std::stoi(text));
        } catch (const std::exception&) {
          // A date that does not start with a year names no year to offer.
        }
      });
  return years;
}

// Has no filter, so a month whose rows are all split, excluded or income is listed even though it
// has no spending.
std::vector<std::string> getMonthsWithData(DatabaseService& service) {
  std::vector<std::string> months;
  service.getDatabase().each(
      "SELECT DISTINCT substr(date, 1, 7) AS month FROM transactions ORDER BY month ASC", {},
      [&](const Row& row) { months.push_back(row.text(0)); });
  return months;
}

std::vector<Category> getCategories(DatabaseService& service) {
  return listCategories(service);
}

// The date itself is not included, so a merchant first met on that day is not in the set.
std::set<std::string> getMerchantsSeenBefore(DatabaseService& service, const std::string& date) {
  std::set<std::string> merchants;
  service.getDatabase().each(
      "SELECT DISTINCT merchant_normalized FROM transactions "
      "WHERE date < $1 AND merchant_normalized != ''",
      {date}, [&](const Row& row) { merchants.insert(row.text(0)); });
  return merchants;
}

// Two rows on one day, -50 with 20 reimbursed and -10 with 15 reimbursed, give 60 - (20 + 10) =
// 30. Days without spending get no entry, so callers must not expect one per calendar day.
std::vector<DailySpending> getDailySpending(DatabaseService& service, int year) {
  std::vector<DailySpending> days;
  service.getDatabase().each(std::string("SELECT date, COALESCE(") + kNetSum +
                                 ", 0), COUNT(*) FROM transactions " +
                                 "WHERE date >= $1 AND date < $2 AND " + kSpendingClause +
                                 " GROUP BY date ORDER BY date ASC",
                             {yearStart(year), yearStart(year + 1)}, [&](const Row& row) {
                               days.push_back({row.text(0), row.real(1), row.integer(2)});
                             });
  return days;
}

// Runs three queries and joins them by month key in memory. The first one decides which months
// exist: a month with income but no spending rows gets no summary.
std::vector<MonthlySummary> getMonthlySummaries(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<MonthlySummary> months;
  db.each(std::string("SELECT substr(date, 1, 7) AS month, SUM(ABS(amount)), "
                      "SUM(MIN(reimbursed_amount, ABS(amount))) FROM transactions WHERE ") +
              kSpendingClause + " GROUP BY month ORDER BY month ASC",
          {}, [&](const Row& row) {
            MonthlySummary m;
            m.month = row.text(0);
            m.totalReimbursed = row.real(2);
            // Uses totalReimbursed, so it must be assigned after it. The expenses are net: gross
            // spending less the capped reimbursements.
            m.totalExpenses = row.real(1) - m.totalReimbursed;
            months.push_back(std::move(m));
          });
  // Income is a positive amount in a category marked as income, so a refund booked to a spending
  // category is not counted.
  std::map<std::string, double> income;
  db.each(
      "SELECT substr(t.date, 1, 7) AS month, SUM(t.amount) FROM transactions t "
      "JOIN categories c ON c.id = t.category "
      "WHERE t.amount > 0 AND c.is_income = 1 AND t.is_split = 0 AND t.is_excluded = 0 "
      "GROUP BY month",
      {}, [&](const Row& row) { income[row.text(0)] = row.real(1); });
  std::map<std::string, std::string> top;
  // Ranks each month's categories by gross spending, before reimbursement. ROW_NUMBER gives
  // position 1 to a single category even on a tie, so there is one row per month.
  db.each(std::string("SELECT month, category FROM (SELECT substr(date, 1, 7) AS month, "
                      "category, ROW_NUMBER() OVER (PARTITION BY substr(date, 1, 7) "
                      "ORDER BY SUM(ABS(amount)) DESC) AS position FROM transactions WHERE ") +
              kSpendingClause + " GROUP BY month, category) WHERE position = 1",
          {}, [&](const Row& row) { top[row.text(0)] = row.text(1); });
  for (MonthlySummary& m : months) {
    // find() leaves the summary's default in place when a month has no income or top category.
    if (auto it = income.find(m.month); it != income.end()) m.totalIncome = it->second;
    if (auto it = top.find(m.month); it != top.end()) m.topCategory = it->second;
  }
  return months;
}

std::map<std::string, double> getCategorySpendingForMonth(DatabaseService& service,
                                                          const std::string& monthKey) {
  std::map<std::string, double> spending;
  service.getDatabase().each(
      std::string("SELECT category, ") + kNetSum + " FROM transactions " +
          "WHERE date >= $1 AND date < $2 AND " + kSpendingClause + " GROUP BY category",
      {firstDayOfMonth(monthKey), firstDayOfNextMonth(monthKey)}, [&](const Row& row) {
        // A category whose spending was fully reimbursed nets to 0 and is left out, so a missing
        // key means nothing was spent on balance.
        if (row.real(1) > 0) spending[row.text(0)] = row.real(1);
      });
  return spending;
}

// Filters by the given category instead of using the shared spending clause, so categories that
// clause leaves out, such as transfers, can be totalled here. Without a GROUP BY the query yields
// one row even when nothing matches, and COALESCE turns its null sum into 0.
double getCategorySpendingTotal(DatabaseService& service, const std::string& monthKey,
                                const std::string& categoryId) {
  double total = 0;
  service.getDatabase().each(std::string("SELECT COALESCE(") + kNetSum + ", 0) FROM transactions " +
                                 "WHERE date >= $1 AND date < $2 AND amount < 0 AND is_split = 0 "
                                 "AND is_excluded = 0 AND category = $3",
                             {firstDayOfMonth(monthKey), firstDayOfNextMonth(monthKey), categoryId},
                             [&](const Row& row) { total = row.real(0); });
  return total;
}

}  // namespace kesto
