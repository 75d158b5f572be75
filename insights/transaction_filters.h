#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "insights/periods.h"
#include "storage/default_categories.h"

namespace kesto {

// Which rows the type filter keeps.
enum class RowKind { All, Expenses, Income, Investments };
// What the rows are ordered by.
enum class SortKey { Date, Amount, Merchant };
enum class SortDirection { Ascending, Descending };
// One condition of the filter set, as a chip of the "Active filters" row names it.
enum class FilterKind {
  Search,
  DateRange,
  Category,
  Account,
  Amount,
  Type,
  ExcludeTransfers,
  Sort
};

// The texts the page sends and receives ("expenses", "amount", "asc", "date_range"); parsing
// gives none for a text that names nothing.
std::string_view rowKindValue(RowKind kind);
std::optional<RowKind> parseRowKind(std::string_view value);
std::string_view sortKeyValue(SortKey key);
std::optional<SortKey> parseSortKey(std::string_view value);
std::string_view sortDirectionValue(SortDirection direction);
std::optional<SortDirection> parseSortDirection(std::string_view value);
std::string_view filterKindValue(FilterKind kind);
std::optional<FilterKind> parseFilterKind(std::string_view value);

// The filter set of the Transactions page.
struct TransactionFilters {
  std::string searchQuery;
  DateRangePreset dateRangePreset = DateRangePreset::AllTime;
  std::optional<std::string> customDateStart;
  std::optional<std::string> customDateEnd;
  std::vector<std::string> categoryIds;
  std::optional<std::string> account;
  std::optional<double> amountMin;
  std::optional<double> amountMax;
  RowKind typeFilter = RowKind::All;
  SortKey sortField = SortKey::Date;
  SortDirection sortDirection = SortDirection::Descending;
  bool excludeTransfers = false;

  Json toJson() const;
  // Replaces the fields the object carries; refuses unknown fields, unknown values and wrong
  // types, and changes nothing then.
  void merge(const Json& fields);
  bool isActive() const;
  // Account, amount, type, transfers hidden, sort other than date descending.
  int advancedCount() const;
  bool operator==(const TransactionFilters&) const = default;
};

// One chip of the "Active filters" row: its key and its label.
struct FilterChip {
  FilterKind kind;
  std::string label;
};
std::vector<FilterChip> filterChips(const TransactionFilters& filters,
                                    const std::vector<Category>& categories);
// Clears one condition (the sort returns to date descending).
void removeFilterCondition(TransactionFilters& filters, FilterKind kind);

}  // namespace kesto
