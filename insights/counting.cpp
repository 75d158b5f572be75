/*
 * Holds the shared rules for what a transaction counts as: spending net of reimbursement, income,
 * or nothing. countRow applies them to one row, using a CategoryMap to tell income categories from
 * the rest and a scope to pick which rows are left out. The functions keep no state, and a
 * CategoryMap does not change once built.
 */
#include "insights/counting.h"

#include <algorithm>
#include <cmath>

#include "categorization/category_rules.h"
#include "storage/recurring_store.h"
#include "storage/transaction_store.h"

namespace kesto {

// -100 with 30 paid back gives -70; with 150 paid back the cap makes it 0, so a surplus never
// turns an expense into income.
double netAmount(double amount, double reimbursedAmount) {
  if (amount >= 0) return amount;
  return amount + std::min(reimbursedAmount, std::fabs(amount));
}

double netAmount(const Transaction& transaction) {
  return netAmount(transaction.amount, transaction.reimbursedAmount);
}

// The map copies the fields it needs. If an id occurs twice, the later entry wins.
CategoryMap::CategoryMap(const std::vector<Category>& categories)
    : unknown_{"Uncategorized", std::string(uncategorizedColor), false} {
  for (const Category& c : categories) byId_[c.id] = CategoryInfo{c.name, c.color, c.isIncome};
}

// The reference points into this map and is valid only as long as the map lives.
const CategoryInfo& CategoryMap::lookup(std::string_view id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? unknown_ : it->second;
}

bool CategoryMap::contains(std::string_view id) const {
  return byId_.find(id) != byId_.end();
}

// An unknown id is not income.
bool CategoryMap::isIncome(std::string_view id) const {
  auto it = byId_.find(id);
  return it != byId_.end() && it->second.isIncome;
}

CategoryMap buildCategoryMap(const std::vector<Category>& categories) {
  return CategoryMap(categories);
}

Contribution countRow(const Transaction& row, const CategoryMap& categories, CountingScope scope) {
  if (row.isSplit) return {};
  const bool leftOut = scope == CountingScope::Dashboard
                           ? isInvestmentOrExcluded(row.category, row.isExcluded)
                           : isNonSpendingCategory(row.category, row.isExcluded);
  // Investment is never spending nor income, whatever the scope's predicate says.
  if (leftOut || row.category == kInvestmentId) return {};
  Contribution c;
  if (row.amount < 0) {
    const double net = netAmount(row);
    if (net < 0) c.spending = -net;
  } else if (row.amount > 0 && categories.isIncome(row.category)) {
    c.income = row.amount;
  }
  return c;
}

// The frequency must match exactly. A weekly 10 becomes 43.30 and a quarterly 90 becomes 30.
double monthlyEquivalent(const RecurringCharge& charge) {
  if (charge.frequency == "weekly") return charge.typicalAmount * 4.33;
  if (charge.frequency == "monthly") return charge.typicalAmount;
  if (charge.frequency == "quarterly") return charge.typicalAmount / 3;
  if (charge.frequency == "annual") return charge.typicalAmount / 12;
  return 0;
}

}  // namespace kesto
