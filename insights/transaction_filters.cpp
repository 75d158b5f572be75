/*
 * Turns the Transactions page's filter set into JSON and back, and into the labelled chips that
 * show which conditions are on. Each enumeration has one table pairing its values with texts, and
 * both directions of conversion read it. A change from the page enters through merge, which checks
 * every field on a copy before replacing the set. The chips, the advanced count and the removal of
 * a condition all measure against the same defaults: all time, all rows, date descending.
 */
#include "insights/transaction_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/error.h"
#include "currency/currency_format.h"

namespace kesto {
namespace {

// The array length is part of the type, so the lookups below deduce both the enumeration and its
// size from the table passed in.
template <typename Enum, std::size_t N>
using Names = std::array<std::pair<Enum, std::string_view>, N>;

// These texts go out in toJson and come back through merge, so changing one changes what the page
// must send.
constexpr Names<RowKind, 4> kRowKinds{{{RowKind::All, "all"},
                                       {RowKind::Expenses, "expenses"},
                                       {RowKind::Income, "income"},
                                       {RowKind::Investments, "investments"}}};
constexpr Names<SortKey, 3> kSortKeys{
    {{SortKey::Date, "date"}, {SortKey::Amount, "amount"}, {SortKey::Merchant, "merchant"}}};
constexpr Names<SortDirection, 2> kSortDirections{
    {{SortDirection::Ascending, "asc"}, {SortDirection::Descending, "desc"}}};
constexpr Names<FilterKind, 8> kFilterKinds{{{FilterKind::Search, "search"},
                                             {FilterKind::DateRange, "date_range"},
                                             {FilterKind::Category, "category"},
                                             {FilterKind::Account, "account"},
                                             {FilterKind::Amount, "amount"},
                                             {FilterKind::Type, "type"},
                                             {FilterKind::ExcludeTransfers, "exclude_transfers"},
                                             {FilterKind::Sort, "sort"}}};

// Scans the table for the value; one that has no row gets the text of the first row, so the order
// of a table decides the fallback.
template <typename Enum, std::size_t N>
std::string_view valueOf(const Names<Enum, N>& names, Enum e) {
  for (const auto& [candidate, text] : names) {
    if (candidate == e) return text;
  }
  return names[0].second;
}

// The reverse scan over the same table. The comparison is exact, so "Income" or " income" gives
// none where "income" gives RowKind::Income.
template <typename Enum, std::size_t N>
std::optional<Enum> parse(const Names<Enum, N>& names, std::string_view value) {
  for (const auto& [candidate, text] : names) {
    if (text == value) return candidate;
  }
  return std::nullopt;
}

// Wording for the chips, apart from the lower-case texts exchanged with the page. All leaves the
// switch and shares the final return, which also covers a value outside the enumeration.
std::string_view rowKindLabel(RowKind kind) {
  switch (kind) {
    case RowKind::Expenses:
      return "Expenses";
    case RowKind::Income:
      return "Income";
    case RowKind::Investments:
      return "Investments";
    case RowKind::All:
      break;
  }
  return "All";
}

// Date takes the path after the switch, so the function returns a label whatever value it is
// given.
std::string_view sortKeyLabel(SortKey key) {
  switch (key) {
    case SortKey::Amount:
      return "Amount";
    case SortKey::Merchant:
      return "Merchant";
    case SortKey::Date:
      break;
  }
  return "Date";
}

// Refuses numbers, booleans, null and lists instead of converting them; callers that accept null
// test for it before calling.
std::string requireText(const Json& value, const char* field) {
  if (!value.is_string()) throw Error(std::string("Filter \"") + field + "\" must be a text");
  return value.get<std::string>();
}

// A text field naming one value of an enumeration; `what` words the refusal.
template <typename Enum>
Enum requireChoice(const Json& value, const char* field, const char* what,
                   std::optional<Enum> (*parser)(std::string_view)) {
  // Two separate refusals: a value that is not a text names the field, while a text that names
  // nothing is appended to `what`, as in "Unknown sort field: price".
  const std::string text = requireText(value, field);
  const std::optional<Enum> parsed = parser(text);
  if (!parsed) throw Error(std::string(what) + text);
  return *parsed;
}

// Null and the empty text both clear the date. Any other text has to parse, yet it is the text
// that is kept; the query parses it again when it works out its bounds.
std::optional<std::string> optionalDate(const Json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  std::string text = requireText(value, field);
  if (text.empty()) return std::nullopt;
  if (!parseIsoDate(text)) {
    throw Error(std::string("Filter \"") + field + "\" must be a date yyyy-MM-dd: " + text);
  }
  return text;
}

// Null removes the limit, while 0 is a real limit and stays set. Whole numbers are accepted and
// read as double; infinities and NaN are refused, since comparisons with them would give no usable
// limit.
std::optional<double> optionalAmount(const Json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw Error(std::string("Filter \"") + field + "\" must be a number or null");
  }
  return value.get<double>();
}

// Both parts must match: date ascending already counts as a changed sort, and so does amount
// descending.
bool isDefaultSort(const TransactionFilters& f) {
  return f.sortField == SortKey::Date && f.sortDirection == SortDirection::Descending;
}

}  // namespace

std::string_view rowKindValue(RowKind kind) {
  return valueOf(kRowKinds, kind);
}
std::optional<RowKind> parseRowKind(std::string_view value) {
  return parse(kRowKinds, value);
}
std::string_view sortKeyValue(SortKey key) {
  return valueOf(kSortKeys, key);
}
std::optional<SortKey> parseSortKey(std::string_view value) {
  return parse(kSortKeys, value);
}
std::string_view sortDirectionValue(SortDirection direction) {
  return valueOf(kSortDirections, direction);
}
std::optional<SortDirection> parseSortDirection(std::string_view value) {
  return parse(kSortDirections, value);
}
std::string_view filterKindValue(FilterKind kind) {
  return valueOf(kFilterKinds, kind);
}
std::optional<FilterKind> parseFilterKind(std::string_view value) {
  return parse(kFilterKinds, value);
}

Json TransactionFilters::toJson() const {
  // Writes an empty optional as null, which merge reads back as empty, so the output of toJson can
  // be fed to merge unchanged. The keys here and the names tested in merge have to stay the same.
  auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  return Json{{"searchQuery", searchQuery},
              {"dateRangePreset", presetValue(dateRangePreset)},
              {"customDateStart", orNull(customDateStart)},
              {"customDateEnd", orNull(customDateEnd)},
              {"categoryIds", categoryIds},
              {"account", orNull(account)},
              {"amountMin", orNull(amountMin)},
              {"amountMax", orNull(amountMax)},
              {"typeFilter", rowKindValue(typeFilter)},
              {"sortField", sortKeyValue(sortField)},
              {"sortDirection", sortDirectionValue(sortDirection)},
              {"excludeTransfers", excludeTransfers}};
}

void TransactionFilters::merge(const Json& fields) {
  if (!fields.is_object()) throw Error("Filters must be an object");
  // All changes go to a copy that replaces the set after the last field has passed. An error
  // thrown halfway, say by a bad amountMin after a good searchQuery, leaves the current filters as
  // they were.
  TransactionFilters next = *this;
  for (const auto& [key, value] : fields.items()) {
    if (key == "searchQuery") {
      next.searchQuery = requireText(value, "searchQuery");
    } else if (key == "dateRangePreset") {
      next.dateRangePreset = requireChoice<DateRangePreset>(
          value, "dateRangePreset", "Unknown date range preset: ", parsePreset);
    } else if (key == "customDateStart") {
      next.customDateStart = optionalDate(value, "customDateStart");
    } else if (key == "customDateEnd") {
      next.customDateEnd = optionalDate(value, "customDateEnd");
    } else if (key == "categoryIds") {
      if (!value.is_array()) throw Error("Filter \"categoryIds\" must be a list of texts");
      // The list replaces the earlier choice instead of adding to it, so an empty list removes the
      // category condition. Order and duplicates are kept as sent.
      next.categoryIds.clear();
      for (const Json& id : value) next.categoryIds.push_back(requireText(id, "categoryIds"));
    } else if (key == "account") {
      // Null means any account; an empty text is kept as an account key to match.
      next.account = value.is_null() ? std::nullopt
                                     : std::optional<std::string>(requireText(value, "account"));
    } else if (key == "amountMin") {
      next.amountMin = optionalAmount(value, "amountMin");
    } else if (key == "amountMax") {
      next.amountMax = optionalAmount(value, "amountMax");
    } else if (key == "typeFilter") {
      next.typeFilter =
          requireChoice<RowKind>(value, "typeFilter", "Unknown type filter: ", parseRowKind);
    } else if (key == "sortField") {
      next.sortField =
          requireChoice<SortKey>(value, "sortField", "Unknown sort field: ", parseSortKey);
    } else if (key == "sortDirection") {
      next.sortDirection = requireChoice<SortDirection>(
          value, "sortDirection", "Unknown sort direction: ", parseSortDirection);
    } else if (key == "excludeTransfers") {
      if (!value.is_boolean()) throw Error("Filter \"excludeTransfers\" must be true or false");
      next.excludeTransfers = value.get<bool>();
    } else {
      // A misspelt name is refused here, so it cannot look like a filter that was applied.
      throw Error("Unknown filter: " + key);
    }
  }
  *this = std::move(next);
}

// Search, dates and categories are tested here and the rest through advancedCount. Custom dates
// left over while the preset is all time do not make the set active.
bool TransactionFilters::isActive() const {
  return !searchQuery.empty() || dateRangePreset != DateRangePreset::AllTime ||
         !categoryIds.empty() || advancedCount() > 0;
}

int TransactionFilters::advancedCount() const {
  // A minimum and a maximum count as one condition, as they share one chip. With an account, both
  // limits and an ascending sort the result is 3.
  return (account ? 1 : 0) + (amountMin || amountMax ? 1 : 0) +
         (typeFilter != RowKind::All ? 1 : 0) + (excludeTransfers ? 1 : 0) +
         (isDefaultSort(*this) ? 0 : 1);
}

// Builds the chips in a fixed order, one per condition that differs from its default. Each carries
// the FilterKind that removeFilterCondition takes to clear it.
std::vector<FilterChip> filterChips(const TransactionFilters& f,
                                    const std::vector<Category>& categories) {
  std::vector<FilterChip> chips;
  if (!f.searchQuery.empty()) chips.push_back({FilterKind::Search, "\"" + f.searchQuery + "\""});
  if (f.dateRangePreset != DateRangePreset::AllTime) {
    chips.push_back(
        {FilterKind::DateRange, "Date Range: " + std::string(presetLabel(f.dateRangePreset))});
  }
  if (!f.categoryIds.empty()) {
    std::string names;
    for (const std::string& id : f.categoryIds) {
      auto it = std::find_if(categories.begin(), categories.end(),
                             [&](const Category& c) { return c.id == id; });
      if (!names.empty()) names += ", ";
      // An id absent from the category list is shown as the id itself, so the chip still tells
      // what is being filtered.
      names += it == categories.end() ? id : it->name;
    }
    chips.push_back({FilterKind::Category, "Category: " + names});
  }
  if (f.account) chips.push_back({FilterKind::Account, "Account: " + *f.account});
  if (f.amountMin || f.amountMax) {
    std::string value;
    if (f.amountMin) value = "Min: " + formatCurrency(*f.amountMin);
    // The separator appears when a minimum came first: both limits give "Min: … - Max: …", a
    // maximum alone gives just "Max: …".
    if (f.amountMax)
      value += (value.empty() ? "" : " - ") + ("Max: " + formatCurrency(*f.amountMax));
    chips.push_back({FilterKind::Amount, "Amount: " + value});
  }
  if (f.typeFilter != RowKind::All)
    chips.push_back({FilterKind::Type, "Type: " + std::string(rowKindLabel(f.typeFilter))});
  if (f.excludeTransfers)
    chips.push_back({FilterKind::ExcludeTransfers, "Hide Transfers & CC Payments"});
  if (!isDefaultSort(f)) {
    chips.push_back(
        {FilterKind::Sort,
         "Sort by: " + std::string(sortKeyLabel(f.sortField)) + " (" +
             (f.sortDirection == SortDirection::Ascending ? "Ascending" : "Descending") + ")"});
  }
  return chips;
}

void removeFilterCondition(TransactionFilters& f, FilterKind kind) {
  // A fresh set supplies the defaults, so a changed default in the struct is followed here too.
  const TransactionFilters defaults;
  switch (kind) {
    case FilterKind::Search:
      f.searchQuery.clear();
      break;
    case FilterKind::DateRange:
      // The custom dates go with the preset; otherwise choosing the custom range again would bring
      // the old dates back.
      f.dateRangePreset = defaults.dateRangePreset;
      f.customDateStart.reset();
      f.customDateEnd.reset();
      break;
    case FilterKind::Category:
      f.categoryIds.clear();
      break;
    case FilterKind::Account:
      f.account.reset();
      break;
    case FilterKind::Amount:
      // Both limits are cleared together because they are shown as a single chip.
      f.amountMin.reset();
      f.amountMax.reset();
      break;
    case FilterKind::Type:
      f.typeFilter = defaults.typeFilter;
      break;
    case FilterKind::ExcludeTransfers:
      f.excludeTransfers = false;
      break;
    case FilterKind::Sort:
      // Field and direction are reset as a pair, as isDefaultSort needs both to match before the
      // sort chip disappears.
      f.sortField = defaults.sortField;
      f.sortDirection = defaults.sortDirection;
      break;
  }
}

}  // namespace kesto
