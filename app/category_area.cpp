/*
 * Carries out the category, rule, group and split operations on the database and keeps the lists
 * the page shows. Most operations run inside `guarded`, which handles the loading flag and
 * failures; after a write to categories, rules or groups, the affected lists are read again
 * through `reload`, so a failed refresh does not make a stored write fail. Operations that rewrite
 * stored transactions also publish a change for the other areas. The reorder, the confirmation and
 * the plain setters work outside `guarded`.
 */
#include "app/category_area.h"

#include <exception>
#include <type_traits>

#include "app/state_hub.h"
#include "categorization/category_operations.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/rule_store.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";

constexpr const char* kFetchCategoriesFailed = "Failed to fetch categories";
constexpr const char* kFetchRulesFailed = "Failed to fetch merchant rules";
constexpr const char* kFetchGroupsFailed = "Failed to fetch category groups";

}  // namespace

CategoryArea::CategoryArea(CategoryEnvironment env) : env_(std::move(env)) {}

void CategoryArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  hub.publish<contract::CategoryArea>([this] { return state(); });
  registerOperations(ops);
}

CategoryState CategoryArea::state() const {
  return {categories_, groups_, rules_, activeTab_, isLoading_, error_};
}

// Clears the previous error and sets the loading flag before the body runs, then lowers the flag
// on success and on failure alike. The exception's own message goes to `error_` and the log, while
// the caller gets only `failureText`.
template <class Body>
auto CategoryArea::guarded(const char* failureText, Body&& body) -> decltype(body()) {
  isLoading_ = true;
  error_.reset();
  try {
    // A void body has no result to hold, and `auto result = body()` would not compile for it, so
    // the branch is picked at compile time.
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      isLoading_ = false;
    } else {
      auto result = body();
      isLoading_ = false;
      return result;
    }
  } catch (const std::exception& e) {
    isLoading_ = false;
    reportFailure(failureText, e.what());
    throw Error(failureText);
  }
}

void CategoryArea::reportFailure(const char* failureText, const std::string& message) {
  // An exception without a message would leave the page with a blank error, so the failure text
  // stands in for it.
  error_ = message.empty() ? std::string(failureText) : message;
  log::error(std::string(failureText) + ":", message);
  // The toast is optional, and an empty std::function would throw when called, replacing the
  // failure being reported.
  if (env_.errorToast) env_.errorToast(kSaveFailedToast);
}

void CategoryArea::reload(const char* failureText, const std::function<void()>& fetch) {
  try {
    // `guarded` turns any std::exception from the fetch into Error, so catching Error is enough
    // here.
    guarded(failureText, fetch);
  } catch (const Error&) {
    // Already logged, shown and kept in `error`; the write before it did succeed.
  }
}

void CategoryArea::fetchCategories() {
  // Assigned only once the read returns, so a failed read leaves the earlier list in place; the
  // other two fetches work the same way.
  categories_ = listCategoriesWithCounts(env_.database);
}
void CategoryArea::fetchGroups() {
  groups_ = listGroups(env_.database);
}
void CategoryArea::fetchRules() {
  rules_ = listRules(env_.database);
}
void CategoryArea::reloadCategories() {
  reload(kFetchCategoriesFailed, [this] { fetchCategories(); });
}
void CategoryArea::reloadGroups() {
  reload(kFetchGroupsFailed, [this] { fetchGroups(); });
}
void CategoryArea::reloadRules() {
  reload(kFetchRulesFailed, [this] { fetchRules(); });
}

// Reports a failure as `guarded` does, but never touches the loading flag and leaves an earlier
// error standing on success. The list held here is not read again: its order changes through
// SetCategoriesOrder or the next fetch.
void CategoryArea::reorder(const std::vector<std::string>& ids) {
  constexpr const char* kFailed = "Failed to reorder categories";
  try {
    reorderCategories(env_.database, ids);
  } catch (const std::exception& e) {
    reportFailure(kFailed, e.what());
    throw Error(kFailed);
  }
}

void CategoryArea::storedRowsChanged() {
  // Listeners run before `publish` returns and may read the database at once, so call this only
  // after the write has finished.
  env_.events.transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
}

// Only asks; the deletion is a separate DeleteCategoryGroup call. A declined dialog is a
// successful reply of false, while a missing dialog service fails the reply.
void CategoryArea::confirmDeleteGroup(Reply<bool> done) {
  if (!env_.dialogs) {
    done.fail("No confirmation dialog is available");
    return;
  }
  // The dialog may answer on another thread: the answer goes back to the app thread.
  Executor& appThread = env_.appThread;
  // The callback captures the executor and the reply but not `this`, so a late answer does not
  // touch the area; the executor must still exist by then.
  env_.dialogs->confirm("Delete this category group? Categories will not be affected.",
                        [&appThread, done](bool accepted) {
                          appThread.post([done, accepted] { done.ok(accepted); });
                        });
}

void CategoryArea::registerOperations(OperationRegistry& ops) {
  namespace c = contract;
  // The handlers capture these by reference and run long after this function has returned. That
  // works because they refer to the objects behind `env_`, not to locals, so those objects must
  // outlive the registry's use of the handlers.
  DatabaseService& db = env_.database;
  const Clock& clock = env_.clock;

  ops.on<c::FetchCategories>([this] {
    return guarded(kFetchCategoriesFailed, [this] {
      fetchCategories();
      return categories_;
    });
  });
  ops.on<c::FetchMerchantRules>([this] {
    return guarded(kFetchRulesFailed, [this] {
      fetchRules();
      return rules_;
    });
  });
  ops.on<c::FetchCategoryGroups>([this] {
    return guarded(kFetchGroupsFailed, [this] {
      fetchGroups();
      return groups_;
    });
  });

  ops.on<c::CreateCategory>([this, &db](const NewCategory& fields) {
    return guarded("Failed to create category", [&] {
      Category created = createCategory(db, fields);
      // A failure of this refresh is not passed on, so the caller still gets the category that was
      // stored.
      reloadCategories();
      return created;
    });
  });
  ops.on<c::UpdateCategory>([this, &db](const c::CategoryChanges& changes) {
    guarded("Failed to update category", [&] {
      updateCategory(db, changes.id,
                     CategoryUpdate{changes.name, changes.color, changes.icon, changes.isIncome});
      reloadCategories();
    });
  });
  // Groups are reloaded too: the deleted category leaves every group it was in.
  ops.on<c::DeleteCategory>([this, &db, &clock](const c::DeleteCategoryArgs& args) {
    guarded("Failed to delete category", [&] {
      reassignAndDeleteCategory(db, clock, args.categoryId, args.reassignTo);
      storedRowsChanged();
      reloadCategories();
      reloadGroups();
    });
  });
  ops.on<c::MergeCategories>([this, &db, &clock](const c::MergeCategoriesArgs& args) {
    guarded("Failed to merge categories", [&] {
      // A merge is the same call as a delete, with the source removed and the target as its
      // replacement.
      reassignAndDeleteCategory(db, clock, args.sourceId, args.targetId);
      storedRowsChanged();
      reloadCategories();
      reloadRules();
      reloadGroups();
    });
  });
  ops.on<c::ReorderCategories>([this](const c::ReorderCategoriesArgs& args) { reorder(args.ids); });

  ops.on<c::CreateMerchantRule>([this, &db, &clock](const c::NewMerchantRule& args) {
    return guarded("Failed to create merchant rule", [&] {
      // The rule is kept in a local because the reply needs the created one, while the reload
      // replaces the whole list.
      MerchantRule rule =
          createMerchantRule(db, clock, args.pattern, args.categoryId, args.recurringOverride);
      reloadRules();
      return rule;
    });
  });
  ops.on<c::UpdateMerchantRule>([this, &db](const c::MerchantRuleChanges& changes) {
    guarded("Failed to update merchant rule", [&] {
      updateRule(db, changes.id,
                 RuleUpdate{changes.pattern, changes.categoryId, changes.recurringOverride});
      reloadRules();
    });
  });
  ops.on<c::DeleteMerchantRule>([this, &db](const c::MerchantRuleIdArgs& args) {
    guarded("Failed to delete merchant rule", [&] {
      deleteRule(db, args.id);
      reloadRules();
    });
  });

  ops.on<c::CreateCategoryGroup>([this, &db](const c::NewCategoryGroup& args) {
    return guarded("Failed to create category group", [&] {
      CategoryGroup group = createCategoryGroup(db, args.name, args.categoryIds);
      reloadGroups();
      return group;
    });
  });
  ops.on<c::UpdateCategoryGroup>([this, &db](const c::CategoryGroupChanges& changes) {
    guarded("Failed to update category group", [&] {
      updateCategoryGroup(db, changes.id, changes.name, changes.categoryIds);
      reloadGroups();
    });
  });
  ops.on<c::DeleteCategoryGroup>([this, &db](const c::CategoryGroupIdArgs& args) {
    guarded("Failed to delete category group", [&] {
      deleteGroup(db, args.id);
      reloadGroups();
    });
  });
  ops.on<c::ConfirmDeleteCategoryGroup>(
      [this](Reply<bool> done) { confirmDeleteGroup(std::move(done)); });

  ops.on<c::SplitTransaction>([this, &db, &clock](const c::SplitTransactionArgs& args) {
    return guarded("Failed to split transaction", [&] {
      std::vector<Transaction> parts =
          splitTransactionIntoParts(db, clock, args.parentId, args.parts, args.originalTransaction);
      // The listeners have run by the time the caller gets the parts, so views that follow the
      // event are told before the reply.
      storedRowsChanged();
      return parts;
    });
  });

  ops.on<c::SetCategoryTab>([this](const c::CategoryTabArgs& args) { activeTab_ = args.tab; });
  // Takes the list as the page sends it and stores nothing: ReorderCategories writes the order,
  // and the next successful fetch replaces this list with the database's.
  ops.on<c::SetCategoriesOrder>(
      [this](const c::CategoriesOrderArgs& args) { categories_ = args.categories; });
  // Without this call an error stays in the state until the next guarded operation starts.
  ops.on<c::ClearCategoryError>([this] { error_.reset(); });
}

}  // namespace kesto
