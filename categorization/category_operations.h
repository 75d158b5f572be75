#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "storage/database_service.h"
#include "storage/default_categories.h"
#include "storage/group_store.h"
#include "storage/merchant_rule.h"
#include "storage/transaction_store.h"

namespace kesto {

// The changes the Categories page asks for, each built from the stores. Every change that
// takes several statements runs as one SQL transaction, so a failure half-way leaves the
// data as it was. Nothing here checks names or defaults: the page validates its forms.

struct NewCategory {
  std::string name;
  std::string color;
  std::string icon;
  bool isIncome = false;
};

// A user category with a new id, placed after the last one (sort order 0 in an empty list).
Category createCategory(DatabaseService& service, const NewCategory& fields);

// A group with a new id after the last group, with one membership per id.
CategoryGroup createCategoryGroup(DatabaseService& service, const std::string& name,
                                  const std::vector<std::string>& categoryIds);

// Renames the group when a name is given and replaces its members when a list is given.
void updateCategoryGroup(DatabaseService& service, const std::string& id,
                         const std::optional<std::string>& name,
                         const std::optional<std::vector<std::string>>& categoryIds);

// A manual rule created now.
MerchantRule createMerchantRule(DatabaseService& service, const Clock& clock,
                                const std::string& pattern, const std::string& categoryId,
                                std::optional<RecurringOverride> recurringOverride);

struct SplitPart {
  double amount = 0;
  std::string categoryId;
};

// Marks the parent split and stores one manual part per entry, each copying the original's
// statement, date, merchant, description, tags and notes. Returns the parts as stored.
std::vector<Transaction> splitTransactionIntoParts(DatabaseService& service, const Clock& clock,
                                                   const std::string& parentId,
                                                   const std::vector<SplitPart>& parts,
                                                   const Transaction& original);

}  // namespace kesto
