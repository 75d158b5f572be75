/*
 * Turns the Categories page's input into stored records: each function fills a record, gives it a
 * random id where it is new, and hands it to the stores. New categories and groups take their
 * place by reading the current list and adding one to the largest sort order, with the read and
 * the insert in one database transaction. Rules and split parts need no place in a list, so they
 * go to their store without a transaction opened here.
 */
#include "categorization/category_operations.h"

#include <algorithm>

#include "common/ids.h"
#include "storage/category_store.h"
#include "storage/rule_store.h"

namespace kesto {
namespace {

// The start value of -1 makes an empty list give 0. Gaps are not filled: orders 0, 1 and 5 give 6.
template <typename Record>
int64_t nextSortOrder(const std::vector<Record>& records, int64_t Record::*field) {
  int64_t largest = -1;
  for (const Record& r : records) largest = std::max(largest, r.*field);
  return largest + 1;
}

}  // namespace

Category createCategory(DatabaseService& service, const NewCategory& fields) {
  Category c;
  c.id = randomUuid();
  c.name = fields.name;
  c.color = fields.color;
  c.icon = fields.icon;
  c.isIncome = fields.isIncome;
  c.isDefault = false;
  Database& db = service.getDatabase();
  // The order is read from the database rather than from a list the page may not have
  // loaded yet, so a new category never shares its place with an existing one.
  db.transaction([&] {
    c.sortOrder = nextSortOrder(listCategories(service), &Category::sortOrder);
    insertCategory(service, c);
  });
  // The lambda captured c by reference, so the caller gets the sort order that was stored.
  return c;
}

CategoryGroup createCategoryGroup(DatabaseService& service, const std::string& name,
                                  const std::vector<std::string>& categoryIds) {
  // The 0 only holds the place of the sort order until the transaction below reads the groups.
  CategoryGroup group{randomUuid(), name, 0, categoryIds};
  Database& db = service.getDatabase();
  db.transaction([&] {
    group.sortOrder = nextSortOrder(listGroups(service), &CategoryGroup::sortOrder);
    insertGroup(service, group);
  });
  return group;
}

void updateCategoryGroup(DatabaseService& service, const std::string& id,
                         const std::optional<std::string>& name,
                         const std::optional<std::vector<std::string>>& categoryIds) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    updateGroup(service, id, name);
    // An empty list is not the same as none: it still reaches the store as the new membership,
    // while nullopt leaves the members alone.
    if (categoryIds) setGroupMembers(service, id, *categoryIds);
  });
}

MerchantRule createMerchantRule(DatabaseService& service, const Clock& clock,
                                const std::string& pattern, const std::string& categoryId,
                                std::optional<RecurringOverride> recurringOverride) {
  MerchantRule rule;
  rule.id = randomUuid();
  // Kept as typed, since matching trims and upper-cases the pattern each time.
  rule.pattern = pattern;
  rule.categoryId = categoryId;
  rule.isAutoLearned = false;
  rule.recurringOverride = recurringOverride;
  rule.createdAt = clock.nowIso();
  insertRule(service, rule);
  return rule;
}

// The copied fields come from original but the link goes to parentId, and nothing compares the
// two, so the caller must pass the same transaction for both. The amounts are taken as given,
// without checking their sum against the original's.
std::vector<Transaction> splitTransactionIntoParts(DatabaseService& service, const Clock& clock,
                                                   const std::string& parentId,
                                                   const std::vector<SplitPart>& parts,
                                                   const Transaction& original) {
  std::vector<Transaction> rows;
  rows.reserve(parts.size());
  for (const SplitPart& part : parts) {
    Transaction t;
    t.id = randomUuid();
    t.statementId = original.statementId;
    t.date = original.date;
    t.merchant = original.merchant;
    t.merchantNormalized = original.merchantNormalized;
    t.description = original.description;
    t.tags = original.tags;
    t.notes = original.notes;
    t.amount = part.amount;
    t.category = part.categoryId;
    t.isManual = true;
    t.confidence = 1;
    t.splitFromId = parentId;
    rows.push_back(std::move(t));
  }
  splitTransaction(service, clock, parentId, rows);
  const std::string now = clock.nowIso();
  // One clock reading serves the whole split, so all returned parts carry the same time.
  for (Transaction& t : rows) t.createdAt = t.updatedAt = now;
  return rows;
}

}  // namespace kesto
