/*
 * Reads budget goals through one shared query: selectGoals holds the column list and the row
 * mapping, and the public functions supply the filter and order.
 */
#include "storage/budget_store.h"

namespace kesto {
namespace {

std::vector<BudgetGoal> selectGoals(Database& db, const char* rest, const SqlParams& params) {
  std::vector<BudgetGoal> out;
  // `rest` becomes part of the SQL text itself, so it should hold fixed clauses, with values
  // passed through `params`.
  db.each(std::string("SELECT id, category_id, monthly_limit, is_active, rollover, created_at, "
                      "updated_at FROM budget_goals ") +
              rest,
          params, [&](const Row& row) {
            out.push_back(BudgetGoal{row.text(0), row.text(1), row.real(2), row.integer(3) == 1,
                                     row.integer(4) == 1, row.text(5), row.text(6)});
          });
  return out;
}

}  // namespace

std::vector<BudgetGoal> listActiveBudgetGoals(DatabaseService& service) {
  Database& db = service.getDatabase();
  return selectGoals(db, "WHERE is_active = 1 ORDER BY updated_at DESC", {});
}

std::optional<BudgetGoal> getBudgetGoal(DatabaseService& service, const std::string& categoryId) {
  Database& db = service.getDatabase();
  // Inactive goals match too, so a caller that needs an active one must check isActive. If several
  // rows share the category, which one comes back is unspecified.
  auto goals = selectGoals(db, "WHERE category_id = $1 LIMIT 1", {categoryId});
  if (goals.empty()) return std::nullopt;
  return std::move(goals.front());
}

}  // namespace kesto
