#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "storage/database_service.h"
#include "storage/default_categories.h"

namespace kesto {

// A category with the number of stored transactions (split parents and parts included) whose
// category is its id.
struct CategoryWithCount : Category {
  int64_t transactionCount = 0;
  // The category's fields plus `transactionCount`.
  Json toJson() const;
};

// The fields `updateCategory` may change; each is written only when set.
struct CategoryUpdate {
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<bool> isIncome;
  static CategoryUpdate fromJson(const Json& json);
};

// The store over table `categories` and the two bulk re-assignments. Every function starts
// with `getDatabase()` and passes a database failure on as kesto::Error. Writes of several
// statements run in one SQL transaction: a failure half-way leaves the data as it was.

// By sort order.
std::vector<Category> listCategories(DatabaseService& service);
std::vector<CategoryWithCount> listCategoriesWithCounts(DatabaseService& service);
void insertCategory(DatabaseService& service, const Category& category);
// One UPDATE of the fields that are set; nothing runs when none is.
void updateCategory(DatabaseService& service, const std::string& id, const CategoryUpdate& fields);
// Removes the category from every group, then deletes it. Fails (and changes nothing) while
// a merchant rule or a budget goal still points to it; transactions keep their category id.
void deleteCategory(DatabaseService& service, const std::string& id);
// Gives the category at position i of the list the sort order i; others keep theirs.
void reorderCategories(DatabaseService& service, const std::vector<std::string>& ids);
// Every transaction of `fromId` gets `toId` and one common `updated_at` = now.
void reassignTransactionsCategory(DatabaseService& service, const Clock& clock,
                                  const std::string& fromId, const std::string& toId);
// Every merchant rule of `fromId` gets `toId`.
void reassignRulesCategory(DatabaseService& service, const std::string& fromId,
                           const std::string& toId);
// Deleting or merging a category as one write: its transactions and rules move to
// `targetId`, its memberships go, then the category row. All or nothing.
void reassignAndDeleteCategory(DatabaseService& service, const Clock& clock,
                               const std::string& categoryId, const std::string& targetId);

}  // namespace kesto
