/*
 * Supplies the starter categories, the key for comparing category names and the JSON form of a
 * category. The list is built once through `makeDefault` and handed out by reference. `toJson` and
 * `fromJson` use the same eight field names, so a record written by one can be read by the other,
 * and renaming a field means changing both.
 */
#include "storage/default_categories.h"

#include "common/text.h"
#include "storage/json_fields.h"

namespace kesto {
namespace {

// The values follow the field order of `Category`. Four of them are texts, so two swapped by
// mistake would still compile.
Category makeDefault(int64_t sortOrder, const char* id, const char* name, const char* color,
                     const char* icon, bool isIncome = false) {
  return Category{id, name, color, icon, sortOrder, true, std::nullopt, isIncome};
}

}  // namespace

std::string categoryNameKey(std::string_view name) {
  return toUpperCase(trimWhiteSpace(name));
}

// Built on the first call and kept for the rest of the run, so the reference stays valid. The
// first 12 colours are repeated in `categorySwatches`, which has to be changed along with them.
const std::vector<Category>& defaultCategories() {
  static const std::vector<Category> categories{
      makeDefault(0, "groceries", "Groceries", "#4CAF50", "shopping-cart"),
      makeDefault(1, "dining", "Dining", "#FF9800", "utensils"),
      makeDefault(2, "transportation", "Transportation", "#2196F3", "car"),
      makeDefault(3, "housing", "Housing", "#795548", "home"),
      makeDefault(4, "utilities", "Utilities", "#607D8B", "zap"),
      makeDefault(5, "entertainment", "Entertainment", "#E91E63", "film"),
      makeDefault(6, "shopping", "Shopping", "#9C27B0", "shopping-bag"),
      makeDefault(7, "health_fitness", "Health & Fitness", "#F44336", "heart"),
      makeDefault(8, "subscriptions", "Subscriptions", "#3F51B5", "repeat"),
      makeDefault(9, "travel", "Travel", "#00BCD4", "plane"),
      makeDefault(10, "education", "Education", "#FF5722", "book-open"),
      makeDefault(11, "personal_care", "Personal Care", "#8BC34A", "scissors"),
      makeDefault(12, "gifts_donations", "Gifts & Donations", "#FFEB3B", "gift"),
      makeDefault(13, "income", "Income", "#009688", "trending-up", true),
      makeDefault(14, "transfers", "Transfers", "#9E9E9E", "arrow-left-right"),
      makeDefault(15, "credit_card_payments", "Credit Card Payments", "#5C6BC0", "credit-card"),
      makeDefault(16, "fees_charges", "Fees & Charges", "#F44336", "alert-circle"),
      makeDefault(17, "investment", "Investment", "#1B5E20", "bar-chart-2"),
      makeDefault(18, "uncategorized", "Uncategorized", "#BDBDBD", "help-circle"),
  };
  return categories;
}

}  // namespace kesto

namespace kesto {

Json Category::toJson() const {
  return Json{{"id", id},
              {"name", name},
              {"color", color},
              {"icon", icon},
              {"sortOrder", sortOrder},
              {"isDefault", isDefault},
              {"parentId", jsonfield::orNull(parentId)},
              {"isIncome", isIncome}};
}

// Input that is not an object counts as having no fields and yields a category made of fallbacks,
// with an empty id and name.
Category Category::fromJson(const Json& json) {
  Category c;
  c.id = jsonfield::text(json, "id");
  c.name = jsonfield::text(json, "name");
  c.color = jsonfield::text(json, "color");
  c.icon = jsonfield::text(json, "icon");
  // Needs an integer: 3 is taken, 3.0 is refused.
  c.sortOrder = jsonfield::integer(json, "sortOrder");
  c.isDefault = jsonfield::flag(json, "isDefault");
  c.parentId = jsonfield::optionalText(json, "parentId");
  c.isIncome = jsonfield::flag(json, "isIncome");
  return c;
}

}  // namespace kesto
