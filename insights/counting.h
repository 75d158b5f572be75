#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/default_categories.h"

namespace kesto {

struct Transaction;
struct RecurringCharge;

// The amount after reimbursement: an expense is reduced by what was paid back, never past 0;
// money in is unchanged.
double netAmount(double amount, double reimbursedAmount);
double netAmount(const Transaction& transaction);

struct CategoryInfo {
  std::string name;
  std::string color;
  bool isIncome = false;
};

// Category id to its display fields; unknown ids show as "Uncategorized" in grey.
class CategoryMap {
 public:
  explicit CategoryMap(const std::vector<Category>& categories);
  // The entry of the id, or the "Uncategorized" one when the id is unknown.
  const CategoryInfo& lookup(std::string_view id) const;
  bool contains(std::string_view id) const;
  bool isIncome(std::string_view id) const;

 private:
  std::map<std::string, CategoryInfo, std::less<>> byId_;
  CategoryInfo unknown_;
};
CategoryMap buildCategoryMap(const std::vector<Category>& categories);

// Which predicate leaves rows out of a count.
enum class CountingScope {
  Analyses,   // excluded or one of the fixed non-spending ids
  Dashboard,  // excluded or investment
};

// What one loaded row contributes under the shared counting rules: the absolute net
// spending (0 when it is not spending) and the income (0 when it is not income).
struct Contribution {
  double spending = 0;
  double income = 0;
};
Contribution countRow(const Transaction& row, const CategoryMap& categories, CountingScope scope);

// A recurring charge's cost per month by its frequency; 0 for an unknown frequency.
double monthlyEquivalent(const RecurringCharge& charge);

}  // namespace kesto
