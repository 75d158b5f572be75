#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "insights/periods.h"
#include "insights/transaction_filters.h"
#include "storage/default_categories.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"
#include "storage/transaction_table.h"

namespace kesto {

// Per-row keys computed once per loaded table, so that a filter or sort change is a scan of
// numbers: the day of the date (`kNoDay` when it does not parse), and for the date, the
// merchant, the description and the category a slot among the distinct texts (equal texts
// share one), so a text is compared once per change rather than once per row. The views point
// into the table: the index is rebuilt whenever the table changes.
struct TransactionIndex {
  static constexpr DayNumber kNoDay = std::numeric_limits<DayNumber>::min();
  std::vector<DayNumber> days;
  std::vector<uint32_t> dateSlots;
  std::vector<std::string_view> dates;
  std::vector<uint32_t> merchantSlots;
  std::vector<std::string_view> merchants;
  std::vector<uint32_t> merchantRanks;  // per merchant slot, under the en-US collation
  std::vector<uint32_t> descriptionSlots;
  std::vector<std::string_view> descriptions;
  std::vector<uint32_t> categorySlots;
  std::vector<std::string_view> categories;
  std::vector<uint32_t> notesSlots;
  std::vector<std::string_view> notes;
  std::vector<int32_t> accountSlots;  // into accountKeys; -1 without a statement
  std::vector<std::string> accountKeys;
  // The numbers the steps and figures read, side by side so a scan touches little memory.
  std::vector<double> amounts;
  std::vector<double> reimbursed;
  std::vector<char> excluded;
  std::vector<char> split;            // split parents: their parts carry the money
  std::vector<uint32_t> amountRanks;  // among the distinct amounts, smallest first
  // Per amount rank: the amount's size with two decimals and no separators ("1234.50"), the
  // text a search for an amount is matched against.
  std::vector<std::string> amountTexts;
};
TransactionIndex buildTransactionIndex(const TransactionTable& transactions,
                                       const std::vector<Statement>& statements);

// One row as the figures read it, its texts as the index's slots, packed so that a pass over
// all rows reads memory in sequence.
struct StoredRow {
  double amount = 0;
  double reimbursed = 0;
  uint32_t dateSlot = 0;
  uint32_t categorySlot = 0;
  uint32_t merchantSlot = 0;
  uint32_t excluded = 0;
};
// The rows in the table's stored order, split parents left out (their parts carry the money).
std::vector<StoredRow> storedOrderRows(const TransactionTable& transactions,
                                       const TransactionIndex& index);

// The search text as an amount ("$1,234.5" → "1234.5"): digits with at most one decimal
// point, once a sign, a currency symbol, thousands separators and blanks are dropped; none for
// any other text.
std::optional<std::string> amountSearchText(std::string_view search);

// What the steps read besides the rows and the filters.
struct FilterContext {
  std::string today;  // "yyyy-MM-dd", local
  const std::vector<Category>* categories = nullptr;
};

// Positions of the rows the filters keep, in table order. The search keeps a row whose
// merchant, description, notes or category name contains the text (in lower case), or whose
// amount's size starts with the text read as an amount.
std::vector<uint32_t> selectTransactions(const TransactionIndex& index,
                                         const TransactionFilters& filters,
                                         const FilterContext& context);
// Puts the kept positions in the chosen order.
void sortTransactions(std::vector<uint32_t>& kept, const TransactionIndex& index,
                      const TransactionFilters& filters);
// Both: the rows the filters keep, in the chosen order.
std::vector<uint32_t> filterTransactions(const TransactionIndex& index,
                                         const TransactionFilters& filters,
                                         const FilterContext& context);

struct SummaryFigures {
  int64_t transactions = 0;
  double spent = 0;  // 0 or below
  double income = 0;
  double investments = 0;
  double net = 0;
  bool operator==(const SummaryFigures&) const = default;
};
SummaryFigures summarize(const TransactionIndex& index, const std::vector<uint32_t>& filtered,
                         const std::vector<Category>& categories);

struct CategorySpending {
  std::string categoryId;
  std::string name;
  std::string color;
  double amount = 0;
  double percentage = 0;
};
// Empty when between one and five categories are chosen.
std::vector<CategorySpending> spendingByCategory(const TransactionIndex& index,
                                                 const std::vector<uint32_t>& filtered,
                                                 const std::vector<Category>& categories,
                                                 std::size_t selectedCategoryCount);

// The custom name of the statement's account, else its key.
std::string accountLabel(const Statement& statement,
                         const std::map<std::string, std::string>& accountNames);

}  // namespace kesto
