#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace kesto {

// One row of table `categories`.
struct Category {
  std::string id;
  std::string name;
  std::string color;  // "#" and six hexadecimal digits
  std::string icon;   // an icon name; names outside `categoryIconSet` show the fallback glyph
  int64_t sortOrder = 0;
  bool isDefault = false;
  std::optional<std::string> parentId;  // always null; nothing sets or reads a parent
  bool isIncome = false;

  // camelCase fields, as the page sends and receives them. `fromJson` takes the defaults
  // above for absent or null fields and refuses fields of the wrong type.
  Json toJson() const;
  static Category fromJson(const Json& json);
};

// The form under which category names are compared: trimmed and upper-cased, so that
// "groceries " finds "Groceries". Empty for a blank name.
std::string categoryNameKey(std::string_view name);

// The 19 categories installed into an empty database, in their fixed order.
const std::vector<Category>& defaultCategories();

// Colours offered by the colour picker, in order: those of the first 12 default categories.
inline constexpr std::array<std::string_view, 12> categorySwatches{
    "#4CAF50", "#FF9800", "#2196F3", "#795548", "#607D8B", "#E91E63",
    "#9C27B0", "#F44336", "#3F51B5", "#00BCD4", "#FF5722", "#8BC34A"};

// Colours given in turn to categories an import creates from new names; the n-th new
// category of one review preparation takes colour n modulo 10.
inline constexpr std::array<std::string_view, 10> newCategoryPalette{
    "#5C6BC0", "#26A69A", "#EC407A", "#AB47BC", "#42A5F5",
    "#66BB6A", "#FFA726", "#78909C", "#8D6E63", "#EF5350"};

// The icon names the icon picker offers, in order.
inline constexpr std::array<std::string_view, 40> categoryIconSet{
    "shopping-cart", "utensils",     "car",     "home",        "zap",
    "film",          "shopping-bag", "heart",   "repeat",      "plane",
    "book-open",     "scissors",     "gift",    "trending-up", "arrow-left-right",
    "alert-circle",  "help-circle",  "coffee",  "credit-card", "briefcase",
    "music",         "wifi",         "phone",   "monitor",     "globe",
    "map-pin",       "dollar-sign",  "percent", "tag",         "folder",
    "star",          "shield",       "sun",     "moon",        "umbrella",
    "truck",         "package",      "key",     "lock",        "tool"};

// The icon of a category created without a choice, and the glyph shown for unknown names.
inline constexpr std::string_view kDefaultCategoryIcon = "tag";
inline constexpr std::string_view kFallbackCategoryIcon = "help-circle";

}  // namespace kesto
