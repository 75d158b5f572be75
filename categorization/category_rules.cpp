/*
 * Decides which transactions stay out of spending totals, in two ways. SpendingExclusion looks ids
 * up in a set gathered from a category list by fixed id and by name, while the free predicates
 * compare with the fixed ids alone and need no list.
 */
#include "categorization/category_rules.h"

#include "storage/transaction_store.h"

namespace kesto {
namespace {

// Names compared in lower case; the default names are ASCII, so ASCII folding of the stored
// name is enough to find them in any mix of capitals.
bool nameIs(const std::string& name, std::string_view lowerTarget) {
  // Equal lengths also keep the index into lowerTarget in range below.
  if (name.size() != lowerTarget.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Only the stored name is folded, so a target containing a capital could never match.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != lowerTarget[i]) return false;
  }
  return true;
}

}  // namespace

std::set<std::string> transferCategoryIds(const std::vector<Category>& categories) {
  // Seeded with the fixed ids, so they count even when the list is empty.
  std::set<std::string> ids{std::string(kTransfersId), std::string(kCreditCardPaymentsId)};
  for (const Category& c : categories) {
    if (nameIs(c.name, "transfers") || nameIs(c.name, "credit card payments")) ids.insert(c.id);
  }
  return ids;
}

std::set<std::string> creditCardPaymentCategoryIds(const std::vector<Category>& categories) {
  std::set<std::string> ids{std::string(kCreditCardPaymentsId)};
  for (const Category& c : categories) {
    if (nameIs(c.name, "credit card payments")) ids.insert(c.id);
  }
  return ids;
}

// The set is a snapshot: after a category is added or renamed, a new object must be built for it
// to count.
bool SpendingExclusion::operator()(std::string_view categoryId, bool isExcluded) const {
  return isExcluded || categoryId == kInvestmentId ||
         transferIds_.count(std::string(categoryId)) > 0;
}

bool SpendingExclusion::operator()(const Transaction& t) const {
  return (*this)(t.category, t.isExcluded);
}

SpendingExclusion isExcludedFromSpending(const std::vector<Category>& categories) {
  return SpendingExclusion(transferCategoryIds(categories));
}

// A category named "Transfers" under another id, say "c1", gives false here but true in a
// SpendingExclusion built from its list.
bool isNonSpendingCategory(std::string_view categoryId, bool isExcluded) {
  return isExcluded || categoryId == kInvestmentId || categoryId == kTransfersId ||
         categoryId == kCreditCardPaymentsId;
}

bool isInvestmentOrExcluded(std::string_view categoryId, bool isExcluded) {
  return isExcluded || categoryId == kInvestmentId;
}

}  // namespace kesto
