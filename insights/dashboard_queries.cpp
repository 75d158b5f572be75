#include "insights/dashboard_queries.h"

#include "storage/category_store.h"

namespace kesto {
namespace {

// Transfers and card payments: the fixed ids, and any category named like them in any letter
// case (the user may have made their own).
constexpr const char* kNotTransfers =
    " AND category NOT IN ('transfers', 'credit_card_payments')"
    " AND category NOT IN (SELECT id FROM categories"
    " WHERE lower(name) IN ('transfers', 'credit card payments'))";

bool within(std::string_view date, const DateRange& range) {
  return date >= range.start && date <= range.end;
}

}  // namespace

std::string dashboardWindowStart(std::string_view today) {
  return firstDayOfMonth(recentMonthKeys(today, 12).back());
}

bool hasAnyTransaction(DatabaseService& service) {
  return service.getDatabase()
             .selectInteger("SELECT EXISTS (SELECT 1 FROM transactions)")
             .value_or(0) != 0;
}

// The current range, the comparison range and the window come from one pass over the table
// rather than three reads through the date index: the index holds only the date, so every row
// it finds costs a lookup in the table, and a pass over all rows is several times faster than
// that once the window holds more than a small share of them. A row can belong to several of
// the three; byte-wise comparison of the date texts, as in SQL.
DashboardData loadDashboardData(DatabaseService& service, const DashboardQuery& query) {
  Database& db = service.getDatabase();
  DashboardBuilder builder(listCategories(service));
  std::string sql =
      "SELECT date, amount, reimbursed_amount, category, merchant, is_excluded "
      "FROM transactions NOT INDEXED WHERE is_split = 0 AND ((date >= $1 AND date <= $2) "
      "OR (date >= $3 AND date <= $4) OR date >= $5)";
  if (query.excludeTransfers) sql += kNotTransfers;
  const DateRange& current = query.ranges.current;
  const DateRange& comparison = query.ranges.comparison;
  db.each(sql, {current.start, current.end, comparison.start, comparison.end, query.windowStart},
          [&](const Row& row) {
            DashboardRow r{row.textView(0), row.real(1), row.real(2),
                           row.textView(3), {},          row.integer(5) != 0};
            // Only the current range lists merchants; the other rows skip reading the text.
            if (within(r.date, current)) {
              r.merchant = row.textView(4);
              builder.addCurrent(r);
            }
            if (within(r.date, comparison)) builder.addComparison(r);
            if (r.date >= query.windowStart) builder.addWindow(r);
          });
  return std::move(builder).finish();
}

}  // namespace kesto
