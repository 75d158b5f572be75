#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/contract/category.h"
#include "app/host.h"
#include "app/operations.h"
#include "common/clock.h"
#include "common/executor.h"
#include "storage/database_service.h"

namespace kesto {

class StateHub;

// What the Categories page area needs from the rest of the core; tests lend their own.
struct CategoryEnvironment {
  DatabaseService& database;
  const Clock& clock;
  Executor& appThread;  // where the answer of the confirmation dialog is handed back
  std::function<void(const std::string&)> errorToast;
  // Carries TransactionsChanged after a delete, merge or split rewrote stored rows.
  AppEvents& events;
  Dialogs* dialogs = nullptr;
};

// The `category` area: the lists of the Categories page (categories with their transaction
// counts, groups, merchant rules), its active tab, and the operations that change categories,
// groups and rules (app/contract/category.h). Every operation but the reorder sets `isLoading`
// while it runs; a failure is logged, sets `error`, shows the save-failure toast and fails
// the operation with its own failure text.
class CategoryArea {
 public:
  explicit CategoryArea(CategoryEnvironment env);

  void registerWith(OperationRegistry& registry, StateHub& state);
  CategoryState state() const;

  const std::vector<CategoryWithCount>& categories() const { return categories_; }
  const std::vector<CategoryGroup>& groups() const { return groups_; }
  const std::vector<MerchantRule>& rules() const { return rules_; }

 private:
  void registerOperations(OperationRegistry& ops);
  // Runs `body` with the loading/error/toast pattern; rethrows as the failure text.
  template <class Body>
  auto guarded(const char* failureText, Body&& body) -> decltype(body());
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
  void reorder(const std::vector<std::string>& ids);
  void confirmDeleteGroup(Reply<bool> done);

  CategoryEnvironment env_;
  std::vector<CategoryWithCount> categories_;
  std::vector<CategoryGroup> groups_;
  std::vector<MerchantRule> rules_;
  CategoryTab activeTab_ = CategoryTab::Categories;
  bool isLoading_ = false;
  std::optional<std::string> error_;
};

}  // namespace kesto
