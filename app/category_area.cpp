#include "app/category_area.h"

#include <exception>

#include "app/app_core.h"
#include "app/shell_areas.h"
#include "categorization/category_operations.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/json_fields.h"
#include "storage/rule_store.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";

constexpr const char* kFetchCategoriesFailed = "Failed to fetch categories";
constexpr const char* kFetchRulesFailed = "Failed to fetch merchant rules";
constexpr const char* kFetchGroupsFailed = "Failed to fetch category groups";

std::vector<std::string> argTextList(const Json& args, const char* field) {
  if (!jsonfield::present(args, field) || !args.at(field).is_array()) {
    throw Error(std::string("Argument \"") + field + "\" must be a list of texts");
  }
  return jsonfield::textList(args, field);
}

std::optional<std::vector<std::string>> optionalTextList(const Json& args, const char* field) {
  if (!jsonfield::has(args, field)) return std::nullopt;
  return argTextList(args, field);
}

const Json& argObject(const Json& args, const char* field) {
  if (!jsonfield::has(args, field) || !args.at(field).is_object()) {
    throw Error(std::string("Argument \"") + field + "\" must be an object");
  }
  return args.at(field);
}

std::vector<SplitPart> splitPartsArg(const Json& args) {
  if (!jsonfield::has(args, "parts") || !args.at("parts").is_array()) {
    throw Error("Argument \"parts\" must be a list of { amount, categoryId }");
  }
  std::vector<SplitPart> parts;
  for (const Json& part : args.at("parts")) {
    if (!part.is_object() || !jsonfield::has(part, "amount")) {
      throw Error("Every split part needs an amount and a category");
    }
    parts.push_back(SplitPart{jsonfield::number(part, "amount"), argString(part, "categoryId")});
  }
  return parts;
}

CategoryWithCount categoryWithCountFromJson(const Json& json) {
  return CategoryWithCount{Category::fromJson(json), jsonfield::integer(json, "transactionCount")};
}

template <typename Record>
Json toJsonList(const std::vector<Record>& records) {
  Json list = Json::array();
  for (const Record& r : records) list.push_back(r.toJson());
  return list;
}

}  // namespace

CategoryArea::CategoryArea(AppCore& core) : core_(core) {}

void CategoryArea::registerAll() {
  core_.state().addArea("category", [this] { return toJson(); });
  registerOperations();
}

Json CategoryArea::toJson() const {
  return Json{{"categories", toJsonList(categories_)},
              {"categoryGroups", toJsonList(groups_)},
              {"merchantRules", toJsonList(rules_)},
              {"activeTab", activeTab_},
              {"isLoading", isLoading_},
              {"error", error_ ? Json(*error_) : Json(nullptr)}};
}

Json CategoryArea::guarded(const char* failureText, const std::function<Json()>& body) {
  isLoading_ = true;
  error_.reset();
  try {
    Json result = body();
    isLoading_ = false;
    return result;
  } catch (const std::exception& e) {
    isLoading_ = false;
    reportFailure(failureText, e.what());
    throw Error(failureText);
  }
}

void CategoryArea::reportFailure(const char* failureText, const std::string& message) {
  error_ = message.empty() ? std::string(failureText) : message;
  log::error(std::string(failureText) + ":", message);
  core_.shell().toasts().show(ToastType::Error, kSaveFailedToast);
}

void CategoryArea::reload(const char* failureText, const std::function<void()>& fetch) {
  try {
    guarded(failureText, [&] {
      fetch();
      return Json(nullptr);
    });
  } catch (const Error&) {
    // Already logged, shown and kept in `error`; the write before it did succeed.
  }
}

void CategoryArea::fetchCategories() {
  categories_ = listCategoriesWithCounts(core_.database());
}
void CategoryArea::fetchGroups() {
  groups_ = listGroups(core_.database());
}
void CategoryArea::fetchRules() {
  rules_ = listRules(core_.database());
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

void CategoryArea::addOperation(const std::string& name, const char* failureText,
                                std::function<Json(const Json&)> body) {
  core_.registry().addSync(name, [this, failureText, body = std::move(body)](const Json& args) {
    return guarded(failureText, [&] { return body(args); });
  });
}

Json CategoryArea::reorder(const Json& args) {
  constexpr const char* kFailed = "Failed to reorder categories";
  try {
    reorderCategories(core_.database(), argTextList(args, "ids"));
  } catch (const std::exception& e) {
    reportFailure(kFailed, e.what());
    throw Error(kFailed);
  }
  return nullptr;
}

void CategoryArea::storedRowsChanged() {
  core_.appEvents().transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
}

void CategoryArea::registerOperations() {
  DatabaseService& db = core_.database();

  addOperation("category/fetchCategories", kFetchCategoriesFailed, [this](const Json&) {
    fetchCategories();
    return toJsonList(categories_);
  });
  addOperation("category/fetchMerchantRules", kFetchRulesFailed, [this](const Json&) {
    fetchRules();
    return toJsonList(rules_);
  });
  addOperation("category/fetchCategoryGroups", kFetchGroupsFailed, [this](const Json&) {
    fetchGroups();
    return toJsonList(groups_);
  });

  addOperation("category/createCategory", "Failed to create category",
               [this, &db](const Json& args) {
                 const Category created = createCategory(
                     db, NewCategory{argString(args, "name"), argString(args, "color"),
                                     argString(args, "icon"), jsonfield::flag(args, "isIncome")});
                 reloadCategories();
                 return created.toJson();
               });
  addOperation("category/updateCategory", "Failed to update category",
               [this, &db](const Json& args) {
                 updateCategory(db, argString(args, "id"), CategoryUpdate::fromJson(args));
                 reloadCategories();
                 return Json(nullptr);
               });
  // Groups are reloaded too: the deleted category leaves every group it was in.
  addOperation("category/deleteCategory", "Failed to delete category",
               [this, &db](const Json& args) {
                 reassignAndDeleteCategory(db, core_.clock(), argString(args, "categoryId"),
                                           argString(args, "reassignTo"));
                 storedRowsChanged();
                 reloadCategories();
                 reloadGroups();
                 return Json(nullptr);
               });
  addOperation("category/mergeCategories", "Failed to merge categories",
               [this, &db](const Json& args) {
                 reassignAndDeleteCategory(db, core_.clock(), argString(args, "sourceId"),
                                           argString(args, "targetId"));
                 storedRowsChanged();
                 reloadCategories();
                 reloadRules();
                 reloadGroups();
                 return Json(nullptr);
               });
  core_.registry().addSync("category/reorderCategories",
                           [this](const Json& args) { return reorder(args); });

  addOperation("category/createMerchantRule", "Failed to create merchant rule",
               [this, &db](const Json& args) {
                 const Json override =
                     args.is_object() ? args.value("recurringOverride", Json()) : Json();
                 const MerchantRule rule = createMerchantRule(
                     db, core_.clock(), argString(args, "pattern"), argString(args, "categoryId"),
                     recurringOverrideFromJson(override));
                 reloadRules();
                 return rule.toJson();
               });
  addOperation("category/updateMerchantRule", "Failed to update merchant rule",
               [this, &db](const Json& args) {
                 updateRule(db, argString(args, "id"), RuleUpdate::fromJson(args));
                 reloadRules();
                 return Json(nullptr);
               });
  addOperation("category/deleteMerchantRule", "Failed to delete merchant rule",
               [this, &db](const Json& args) {
                 deleteRule(db, argString(args, "id"));
                 reloadRules();
                 return Json(nullptr);
               });

  addOperation("category/createCategoryGroup", "Failed to create category group",
               [this, &db](const Json& args) {
                 const CategoryGroup group = createCategoryGroup(db, argString(args, "name"),
                                                                 argTextList(args, "categoryIds"));
                 reloadGroups();
                 return group.toJson();
               });
  addOperation("category/updateCategoryGroup", "Failed to update category group",
               [this, &db](const Json& args) {
                 updateCategoryGroup(db, argString(args, "id"),
                                     jsonfield::optionalText(args, "name"),
                                     optionalTextList(args, "categoryIds"));
                 reloadGroups();
                 return Json(nullptr);
               });
  addOperation("category/deleteCategoryGroup", "Failed to delete category group",
               [this, &db](const Json& args) {
                 deleteGroup(db, argString(args, "id"));
                 reloadGroups();
                 return Json(nullptr);
               });

  addOperation("category/splitTransaction", "Failed to split transaction",
               [this, &db](const Json& args) {
                 const std::vector<Transaction> parts = splitTransactionIntoParts(
                     db, core_.clock(), argString(args, "parentId"), splitPartsArg(args),
                     Transaction::fromJson(argObject(args, "originalTransaction")));
                 storedRowsChanged();
                 return toJsonList(parts);
               });

  OperationRegistry& ops = core_.registry();
  // The system confirmation before a group is deleted; answers whether the user accepted.
  ops.add("category/confirmDeleteCategoryGroup", [this](const Json&, Completion done) {
    Dialogs* dialogs = core_.host().dialogs;
    if (!dialogs) {
      done.fail("No confirmation dialog is available");
      return;
    }
    dialogs->confirm("Delete this category group? Categories will not be affected.",
                     [this, done](bool accepted) {
                       core_.executor().post([done, accepted] { done.ok(accepted); });
                     });
  });
  ops.addSync("category/setActiveTab", [this](const Json& args) {
    const std::string tab = argString(args, "tab");
    if (tab != "categories" && tab != "merchantRules") {
      throw Error("Unknown Categories tab: " + tab);
    }
    activeTab_ = tab;
    return Json(nullptr);
  });
  ops.addSync("category/setCategoriesOrder", [this](const Json& args) {
    if (!jsonfield::has(args, "categories") || !args.at("categories").is_array()) {
      throw Error("Argument \"categories\" must be a list of categories");
    }
    std::vector<CategoryWithCount> ordered;
    for (const Json& item : args.at("categories")) {
      ordered.push_back(categoryWithCountFromJson(item));
    }
    categories_ = std::move(ordered);
    return Json(nullptr);
  });
  ops.addSync("category/clearError", [this](const Json&) {
    error_.reset();
    return Json(nullptr);
  });
}

}  // namespace kesto
