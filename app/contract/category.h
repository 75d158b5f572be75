#pragma once

// The `category` area: the lists of the Categories page (categories with their transaction
// counts, groups, merchant rules), its active tab, and the operations that change them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "app/contract/stored.h"
#include "categorization/category_operations.h"

namespace kesto {

enum class CategoryTab { Categories, MerchantRules };
KESTO_ENUM(CategoryTab, (Categories, "categories"), (MerchantRules, "merchantRules"))

struct CategoryState {
  std::vector<CategoryWithCount> categories;
  std::vector<CategoryGroup> categoryGroups;
  std::vector<MerchantRule> merchantRules;
  CategoryTab activeTab = CategoryTab::Categories;
  bool isLoading = false;
  std::optional<std::string> error;
};
KESTO_RECORD(CategoryState, categories, categoryGroups, merchantRules, activeTab, isLoading, error)

KESTO_RECORD(NewCategory, name, color, icon, isIncome)
KESTO_RECORD(SplitPart, amount, categoryId)

namespace contract {

struct CategoryArea {
  static constexpr std::string_view name = "category";
  using State = CategoryState;
};

// The three reads answer the list they put into the area.
struct FetchCategories {
  static constexpr std::string_view name = "category/fetchCategories";
  using Args = Empty;
  using Result = std::vector<CategoryWithCount>;
};
struct FetchMerchantRules {
  static constexpr std::string_view name = "category/fetchMerchantRules";
  using Args = Empty;
  using Result = std::vector<MerchantRule>;
};
struct FetchCategoryGroups {
  static constexpr std::string_view name = "category/fetchCategoryGroups";
  using Args = Empty;
  using Result = std::vector<CategoryGroup>;
};

// A user category placed after the last one.
struct CreateCategory {
  static constexpr std::string_view name = "category/createCategory";
  using Args = NewCategory;
  using Result = Category;
};

struct CategoryChanges {
  std::string id;
  // Each is written only when given.
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<bool> isIncome;
};
KESTO_RECORD(CategoryChanges, id, name, color, icon, isIncome)

struct UpdateCategory {
  static constexpr std::string_view name = "category/updateCategory";
  using Args = CategoryChanges;
  using Result = Empty;
};

struct DeleteCategoryArgs {
  std::string categoryId;
  std::string reassignTo;  // the category its transactions and rules move to
};
KESTO_RECORD(DeleteCategoryArgs, categoryId, reassignTo)

struct DeleteCategory {
  static constexpr std::string_view name = "category/deleteCategory";
  using Args = DeleteCategoryArgs;
  using Result = Empty;
};

struct MergeCategoriesArgs {
  std::string sourceId;  // deleted once its transactions and rules are the target's
  std::string targetId;
};
KESTO_RECORD(MergeCategoriesArgs, sourceId, targetId)

struct MergeCategories {
  static constexpr std::string_view name = "category/mergeCategories";
  using Args = MergeCategoriesArgs;
  using Result = Empty;
};

struct ReorderCategoriesArgs {
  std::vector<std::string> ids;  // the i-th gets sort order i
};
KESTO_RECORD(ReorderCategoriesArgs, ids)

// Stores the order; unlike the others it leaves `isLoading` alone.
struct ReorderCategories {
  static constexpr std::string_view name = "category/reorderCategories";
  using Args = ReorderCategoriesArgs;
  using Result = Empty;
};

struct NewMerchantRule {
  std::string pattern;
  std::string categoryId;
  std::optional<RecurringOverride> recurringOverride;
};
KESTO_RECORD(NewMerchantRule, pattern, categoryId, recurringOverride)

struct CreateMerchantRule {
  static constexpr std::string_view name = "category/createMerchantRule";
  using Args = NewMerchantRule;
  using Result = MerchantRule;
};

struct MerchantRuleChanges {
  std::string id;
  std::optional<std::string> pattern;
  std::optional<std::string> categoryId;
  // Absent: kept; null: decided automatically again.
  std::optional<std::optional<RecurringOverride>> recurringOverride;
};
KESTO_RECORD(MerchantRuleChanges, id, pattern, categoryId, recurringOverride)

struct UpdateMerchantRule {
  static constexpr std::string_view name = "category/updateMerchantRule";
  using Args = MerchantRuleChanges;
  using Result = Empty;
};

struct MerchantRuleIdArgs {
  std::string id;
};
KESTO_RECORD(MerchantRuleIdArgs, id)

struct DeleteMerchantRule {
  static constexpr std::string_view name = "category/deleteMerchantRule";
  using Args = MerchantRuleIdArgs;
  using Result = Empty;
};

struct NewCategoryGroup {
  std::string name;
  std::vector<std::string> categoryIds;
};
KESTO_RECORD(NewCategoryGroup, name, categoryIds)

struct CreateCategoryGroup {
  static constexpr std::string_view name = "category/createCategoryGroup";
  using Args = NewCategoryGroup;
  using Result = CategoryGroup;
};

struct CategoryGroupChanges {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> categoryIds;  // replaces every membership
};
KESTO_RECORD(CategoryGroupChanges, id, name, categoryIds)

struct UpdateCategoryGroup {
  static constexpr std::string_view name = "category/updateCategoryGroup";
  using Args = CategoryGroupChanges;
  using Result = Empty;
};

struct CategoryGroupIdArgs {
  std::string id;
};
KESTO_RECORD(CategoryGroupIdArgs, id)

// The categories of the group are not touched.
struct DeleteCategoryGroup {
  static constexpr std::string_view name = "category/deleteCategoryGroup";
  using Args = CategoryGroupIdArgs;
  using Result = Empty;
};
// The system confirmation before a group is deleted; answers whether the user accepted.
struct ConfirmDeleteCategoryGroup {
  static constexpr std::string_view name = "category/confirmDeleteCategoryGroup";
  using Args = Empty;
  using Result = bool;
};

struct SplitTransactionArgs {
  std::string parentId;
  std::vector<SplitPart> parts;
  Transaction originalTransaction;  // the parts copy its statement, date, merchant and texts
};
KESTO_RECORD(SplitTransactionArgs, parentId, parts, originalTransaction)

// Marks the parent split and stores the parts; answers them as stored.
struct SplitTransaction {
  static constexpr std::string_view name = "category/splitTransaction";
  using Args = SplitTransactionArgs;
  using Result = std::vector<Transaction>;
};

struct CategoryTabArgs {
  CategoryTab tab = CategoryTab::Categories;
};
KESTO_RECORD(CategoryTabArgs, tab)

struct SetCategoryTab {
  static constexpr std::string_view name = "category/setActiveTab";
  using Args = CategoryTabArgs;
  using Result = Empty;
};

struct CategoriesOrderArgs {
  std::vector<CategoryWithCount> categories;
};
KESTO_RECORD(CategoriesOrderArgs, categories)

// Shows a new order at once; "category/reorderCategories" stores it.
struct SetCategoriesOrder {
  static constexpr std::string_view name = "category/setCategoriesOrder";
  using Args = CategoriesOrderArgs;
  using Result = Empty;
};
struct ClearCategoryError {
  static constexpr std::string_view name = "category/clearError";
  using Args = Empty;
  using Result = Empty;
};

using CategoryAreaList = List<CategoryArea>;
using CategoryOperationList =
    List<FetchCategories, FetchMerchantRules, FetchCategoryGroups, CreateCategory, UpdateCategory,
         DeleteCategory, MergeCategories, ReorderCategories, CreateMerchantRule, UpdateMerchantRule,
         DeleteMerchantRule, CreateCategoryGroup, UpdateCategoryGroup, DeleteCategoryGroup,
         ConfirmDeleteCategoryGroup, SplitTransaction, SetCategoryTab, SetCategoriesOrder,
         ClearCategoryError>;

}  // namespace contract
}  // namespace kesto
