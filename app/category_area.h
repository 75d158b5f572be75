#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/merchant_rule.h"
#include "common/json.h"
#include "storage/category_store.h"
#include "storage/group_store.h"

namespace kesto {

class AppCore;

// The `category` area: the lists of the Categories page (categories with their transaction
// counts, groups, merchant rules), its active tab, and the "category/…" operations that
// change categories, groups and rules. Every operation but the reorder sets `isLoading`
// while it runs; a failure is logged, sets `error`, shows the save-failure toast and fails
// the operation with its own failure text.
class CategoryArea {
 public:
  explicit CategoryArea(AppCore& core);

  void registerAll();
  Json toJson() const;

  const std::vector<CategoryWithCount>& categories() const { return categories_; }
  const std::vector<CategoryGroup>& groups() const { return groups_; }
  const std::vector<MerchantRule>& rules() const { return rules_; }

 private:
  void registerOperations();
  void addOperation(const std::string& name, const char* failureText,
                    std::function<Json(const Json&)> body);
  // Runs `body` with the loading/error/toast pattern; rethrows as the failure text.
  Json guarded(const char* failureText, const std::function<Json()>& body);
  void reportFailure(const char* failureText, const std::string& message);
  // A reload at the end of an operation: its failure is reported but not passed on.
  void reload(const char* failureText, const std::function<void()>& fetch);

  void fetchCategories();
  void fetchGroups();
  void fetchRules();
  void reloadCategories();
  // Rows were rewritten in the database (recategorised, split): every view reads them again.
  void storedRowsChanged();
  void reloadGroups();
  void reloadRules();
  Json reorder(const Json& args);

  AppCore& core_;
  std::vector<CategoryWithCount> categories_;
  std::vector<CategoryGroup> groups_;
  std::vector<MerchantRule> rules_;
  std::string activeTab_ = "categories";
  bool isLoading_ = false;
  std::optional<std::string> error_;
};

}  // namespace kesto
