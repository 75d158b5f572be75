/*
 * Filters, sorts and sums transactions for the page. buildTransactionIndex first turns the table
 * into parallel columns, where merchants, descriptions and categories are small slot numbers, so
 * that costly text work is done once per distinct text and not once per row. selectTransactions
 * and sortTransactions then work on row positions in that index, and summarize and
 * spendingByCategory take the resulting positions. The filters themselves arrive as JSON through
 * merge, which checks them, and are shown as chips whose keys removeFilterCondition understands.
 * Positions and slots are meaningful only with the index they came from.
 */
#include "app/transactions_filter.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "categorization/category_rules.h"
#include "common/error.h"
#include "currency/currency_format.h"
#include "insights/counting.h"

namespace kesto {
namespace {

// The values merge accepts. A new type also needs a label in typeLabel and a case in
// selectTransactions, which treats a type it does not know as "all".
const std::set<std::string, std::less<>> kTypeFilters{"all", "expenses", "income", "investments"};
const std::set<std::string, std::less<>> kSortFields{"date", "amount", "merchant"};

std::string_view typeLabel(std::string_view type) {
  if (type == "expenses") return "Expenses";
  if (type == "income") return "Income";
  if (type == "investments") return "Investments";
  return "All";
}

std::string_view sortFieldLabel(std::string_view field) {
  if (field == "amount") return "Amount";
  if (field == "merchant") return "Merchant";
  return "Date";
}

std::string requireText(const Json& value, const char* field) {
  if (!value.is_string()) throw Error(std::string("Filter \"") + field + "\" must be a text");
  return value.get<std::string>();
}

// Null and the empty text both clear the date. Other text must parse as a date, so dateBounds can
// later parse the stored text again without reporting errors.
std::optional<std::string> optionalDate(const Json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  std::string text = requireText(value, field);
  if (text.empty()) return std::nullopt;
  if (!parseIsoDate(text)) {
    throw Error(std::string("Filter \"") + field + "\" must be a date yyyy-MM-dd: " + text);
  }
  return text;
}

// Null clears the limit. Infinite and NaN values are refused, because every comparison with NaN is
// false and such a limit would silently filter nothing.
std::optional<double> optionalAmount(const Json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw Error(std::string("Filter \"") + field + "\" must be a number or null");
  }
  return value.get<double>();
}

std::string chipNumber(double value) {
  return formatCurrency(value);
}

// Lower-casing as the page's text search does; plain ASCII takes the short path.
bool isAscii(std::string_view text) {
  // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and the
  // test below would miss them.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Creating a collator is costly next to a comparison, so collationRanks makes one and uses it for
// the whole list.
std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("en", "US"), status));
  if (U_FAILURE(status) || !collator) throw Error("Cannot create the en-US collator");
  return collator;
}

// Inclusive limits; a missing end is open, and with both missing no row is tested by date.
struct DateBounds {
  std::optional<DayNumber> start;
  std::optional<DayNumber> end;
};

// Stored custom dates count only while the preset is "custom"; other presets are worked out from
// `today`. Custom dates given in reverse are swapped: a start of 2024-03-31 with an end of
// 2024-03-01 selects March, not nothing.
DateBounds dateBounds(const TransactionFilters& filters, std::string_view today) {
  if (filters.dateRangePreset == "all_time") return {};
  if (filters.dateRangePreset == "custom") {
    DateBounds b;
    if (filters.customDateStart) b.start = parseIsoDate(*filters.customDateStart);
    if (filters.customDateEnd) b.end = parseIsoDate(*filters.customDateEnd);
    if (b.start && b.end && *b.start > *b.end) std::swap(b.start, b.end);
    return b;
  }
  const ResolvedRange range = resolveDateRange(filters.dateRangePreset, today);
  return {parseIsoDate(range.current.start), parseIsoDate(range.current.end)};
}

}  // namespace

// The keys are the ones merge accepts, and an unset optional becomes null, which merge reads as
// cleared. Keep the two in step when adding a filter, since merge throws on a key it does not
// know.
Json TransactionFilters::toJson() const {
  auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  return Json{{"searchQuery", searchQuery},
              {"dateRangePreset", dateRangePreset},
              {"customDateStart", orNull(customDateStart)},
              {"customDateEnd", orNull(customDateEnd)},
              {"categoryIds", categoryIds},
              {"account", orNull(account)},
              {"amountMin", orNull(amountMin)},
              {"amountMax", orNull(amountMax)},
              {"typeFilter", typeFilter},
              {"sortField", sortField},
              {"sortDirection", sortDirection},
              {"excludeTransfers", excludeTransfers}};
}

void TransactionFilters::merge(const Json& fields) {
  if (!fields.is_object()) throw Error("Filters must be an object");
  // All changes go into a copy that replaces the filters only after the last field has passed, so
  // an error halfway leaves them as they were. Fields that are absent keep their value.
  TransactionFilters next = *this;
  for (const auto& [key, value] : fields.items()) {
    if (key == "searchQuery") {
      next.searchQuery = requireText(value, "searchQuery");
    } else if (key == "dateRangePreset") {
      next.dateRangePreset = requireText(value, "dateRangePreset");
      if (!parsePreset(next.dateRangePreset)) {
        throw Error("Unknown date range preset: " + next.dateRangePreset);
      }
    } else if (key == "customDateStart") {
      next.customDateStart = optionalDate(value, "customDateStart");
    } else if (key == "customDateEnd") {
      next.customDateEnd = optionalDate(value, "customDateEnd");
    } else if (key == "categoryIds") {
      if (!value.is_array()) throw Error("Filter \"categoryIds\" must be a list of texts");
      // The given list replaces the old one; it is not added to it.
      next.categoryIds.clear();
      for (const Json& id : value) next.categoryIds.push_back(requireText(id, "categoryIds"));
    } else if (key == "account") {
      next.account = value.is_null() ? std::nullopt
                                     : std::optional<std::string>(requireText(value, "account"));
    } else if (key == "amountMin") {
      next.amountMin = optionalAmount(value, "amountMin");
    } else if (key == "amountMax") {
      next.amountMax = optionalAmount(value, "amountMax");
    } else if (key == "typeFilter") {
      next.typeFilter = requireText(value, "typeFilter");
      if (!kTypeFilters.contains(next.typeFilter)) {
        throw Error("Unknown type filter: " + next.typeFilter);
      }
    } else if (key == "sortField") {
      next.sortField = requireText(value, "sortField");
      if (!kSortFields.contains(next.sortField))
        throw Error("Unknown sort field: " + next.sortField);
    } else if (key == "sortDirection") {
      next.sortDirection = requireText(value, "sortDirection");
      if (next.sortDirection != "asc" && next.sortDirection != "desc") {
        throw Error("Unknown sort direction: " + next.sortDirection);
      }
    } else if (key == "excludeTransfers") {
      if (!value.is_boolean()) throw Error("Filter \"excludeTransfers\" must be true or false");
      next.excludeTransfers = value.get<bool>();
    } else {
      throw Error("Unknown filter: " + key);
    }
  }
  *this = std::move(next);
}

// Custom dates alone do not make the filters active: dateBounds ignores them unless the preset is
// "custom", and that preset already counts here.
bool TransactionFilters::isActive() const {
  return !searchQuery.empty() || dateRangePreset != "all_time" || !categoryIds.empty() ||
         advancedCount() > 0;
}

// Counts conditions as the chips group them: both amount limits are one, and so are sort field and
// direction. A minimum of 10, a maximum of 50 and sorting by amount give 2.
int TransactionFilters::advancedCount() const {
  return (account ? 1 : 0) + (amountMin || amountMax ? 1 : 0) + (typeFilter != "all" ? 1 : 0) +
         (excludeTransfers ? 1 : 0) + (sortField != "date" || sortDirection != "desc" ? 1 : 0);
}

// Each chip carries the key that removeFilterCondition takes to undo it, so a chip added here
// needs a branch there. The order of the checks is the order of the chips.
std::vector<FilterChip> filterChips(const TransactionFilters& f,
                                    const std::vector<Category>& categories) {
  std::vector<FilterChip> chips;
  if (!f.searchQuery.empty()) chips.push_back({"search", "\"" + f.searchQuery + "\""});
  if (f.dateRangePreset != "all_time") {
    const auto preset = parsePreset(f.dateRangePreset);
    chips.push_back(
        {"date_range",
         "Date Range: " + std::string(presetLabel(preset.value_or(DateRangePreset::AllTime)))});
  }
  if (!f.categoryIds.empty()) {
    std::string names;
    for (const std::string& id : f.categoryIds) {
      auto it = std::find_if(categories.begin(), categories.end(),
                             [&](const Category& c) { return c.id == id; });
      if (!names.empty()) names += ", ";
      // An id without a category in the list is shown as it is, so the chip still accounts for
      // each chosen id.
      names += it == categories.end() ? id : it->name;
    }
    chips.push_back({"category", "Category: " + names});
  }
  if (f.account) chips.push_back({"account", "Account: " + *f.account});
  if (f.amountMin || f.amountMax) {
    std::string value;
    if (f.amountMin) value = "Min: " + chipNumber(*f.amountMin);
    // The right side is built before it is appended, so value.empty() still tells whether a
    // minimum was written. With both limits the text reads "Min: … - Max: …".
    if (f.amountMax) value += (value.empty() ? "" : " - ") + ("Max: " + chipNumber(*f.amountMax));
    chips.push_back({"amount", "Amount: " + value});
  }
  if (f.typeFilter != "all")
    chips.push_back({"type", "Type: " + std::string(typeLabel(f.typeFilter))});
  if (f.excludeTransfers) chips.push_back({"exclude_transfers", "Hide Transfers & CC Payments"});
  if (f.sortField != "date" || f.sortDirection != "desc") {
    chips.push_back({"sort", "Sort by: " + std::string(sortFieldLabel(f.sortField)) + " (" +
                                 (f.sortDirection == "asc" ? "Ascending" : "Descending") + ")"});
  }
  return chips;
}

// Puts back what one chip stands for, which may be several fields. Removing the date range also
// drops the custom dates, so choosing "custom" again does not bring back old limits.
void removeFilterCondition(TransactionFilters& f, std::string_view key) {
  const TransactionFilters defaults;
  if (key == "search") {
    f.searchQuery.clear();
  } else if (key == "date_range") {
    f.dateRangePreset = defaults.dateRangePreset;
    f.customDateStart.reset();
    f.customDateEnd.reset();
  } else if (key == "category") {
    f.categoryIds.clear();
  } else if (key == "account") {
    f.account.reset();
  } else if (key == "amount") {
    f.amountMin.reset();
    f.amountMax.reset();
  } else if (key == "type") {
    f.typeFilter = defaults.typeFilter;
  } else if (key == "exclude_transfers") {
    f.excludeTransfers = false;
  } else if (key == "sort") {
    f.sortField = defaults.sortField;
    f.sortDirection = defaults.sortDirection;
  } else {
    throw Error("Unknown filter chip: " + std::string(key));
  }
}

namespace {

// Gives each distinct key (a text's place in the table's pool) a slot, in first-seen order.
class SlotAssigner {
 public:
  // A new key takes the next free place in `texts`, so one assigner must be used with the same
  // vector throughout, and nothing else may add to it. Keys 7, 7, 3, 7 give slots 0, 0, 1, 0, and
  // textOf runs only for the first 7 and the 3. Two keys with the same text get two slots.
  template <typename TextOf>
  uint32_t slotOf(uint32_t key, TextOf textOf, std::vector<std::string_view>& texts) {
    if (key == lastKey_ && hasLast_) return lastSlot_;
    auto [it, added] = slots_.emplace(key, static_cast<uint32_t>(texts.size()));
    if (added) texts.push_back(textOf());
    lastKey_ = key;
    lastSlot_ = it->second;
    hasLast_ = true;
    return lastSlot_;
  }

 private:
  std::unordered_map<uint32_t, uint32_t> slots_;
  uint32_t lastKey_ = 0;
  uint32_t lastSlot_ = 0;
  // Key 0 can be a real key. Without this flag a first call with 0 would match the initial
  // lastKey_ and return slot 0 without adding its text.
  bool hasLast_ = false;
};

// Distinct merchants are few next to rows: collate them once and give each its rank, equal
// names under the collation sharing one.
std::vector<uint32_t> collationRanks(const std::vector<std::string_view>& texts) {
  const auto collator = makeCollator();
  // Sorts indices instead of the texts, so that ranks can be written back by slot. For the texts
  // c, a, b the order is 1, 2, 0 and the ranks are 2, 0, 1.
  std::vector<uint32_t> order(texts.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto compare = [&](uint32_t a, uint32_t b) {
    UErrorCode status = U_ZERO_ERROR;
    return collator->compareUTF8(icu::StringPiece(texts[a].data(), texts[a].size()),
                                 icu::StringPiece(texts[b].data(), texts[b].size()), status);
  };
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return compare(a, b) == UCOL_LESS; });
  std::vector<uint32_t> ranks(texts.size());
  uint32_t rank = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Neighbours in sorted order are enough to find equal names, since names that compare equal
    // end up side by side.
    if (i > 0 && compare(order[i - 1], order[i]) != UCOL_EQUAL) ++rank;
    ranks[order[i]] = rank;
  }
  return ranks;
}

// Each amount's rank among the distinct amounts (-0 and 0 equal), so that sorting by amount
// is a sort of small integers. Distinct amounts are few next to rows.
std::vector<uint32_t> amountRanks(const std::vector<double>& amounts) {
  std::unordered_map<double, uint32_t> slotOf;
  std::vector<double> distinct;
  // Holds slots in first-seen order at first and is turned into ranks at the end. Amounts -5, 20,
  // -5, 0 get slots 0, 1, 0, 2; sorting the slots by amount gives 0, 2, 1, so the ranks become 0,
  // 2, 0, 1.
  std::vector<uint32_t> ranks(amounts.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const double amount = amounts[i] == 0 ? 0.0 : amounts[i];
    auto [it, added] = slotOf.emplace(amount, static_cast<uint32_t>(distinct.size()));
    if (added) distinct.push_back(amount);
    ranks[i] = it->second;
  }
  std::vector<uint32_t> bySlot(distinct.size());
  for (uint32_t k = 0; k < bySlot.size(); ++k) bySlot[k] = k;
  std::sort(bySlot.begin(), bySlot.end(),
            [&](uint32_t x, uint32_t y) { return distinct[x] < distinct[y]; });
  std::vector<uint32_t> rankOfSlot(distinct.size());
  for (uint32_t r = 0; r < bySlot.size(); ++r) rankOfSlot[bySlot[r]] = r;
  for (uint32_t& rank : ranks) rank = rankOfSlot[rank];
  return ranks;
}

// What each category slot is, looked up once per change instead of once per row.
struct CategorySlotFacts {
  // One entry per category slot of the index, so these are read with values from categorySlots and
  // must be built anew for another index. Without chosenIds no slot is chosen.
  std::vector<char> income, investment, transfer, chosen;

  CategorySlotFacts(const TransactionIndex& index, const std::vector<Category>& categories,
                    const std::vector<std::string>& chosenIds = {}) {
    const CategoryMap map(categories);
    const std::set<std::string> transferIds = transferCategoryIds(categories);
    const std::set<std::string_view> picked(chosenIds.begin(), chosenIds.end());
    const std::size_t n = index.categories.size();
    income.resize(n);
    investment.resize(n);
    transfer.resize(n);
    chosen.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
      const std::string_view id = index.categories[s];
      income[s] = map.isIncome(id);
      investment[s] = id == kInvestmentId;
      transfer[s] = transferIds.contains(std::string(id));
      chosen[s] = picked.contains(id);
    }
  }
  // Excluded, investment or transfer-like: left out of spending.
  bool leftOutOfSpending(uint32_t slot, bool isExcluded) const {
    return isExcluded || investment[slot] || transfer[slot];
  }
};

}  // namespace

// Each column has one entry per table row, at the row's position. The merchant, description and
// category texts are views taken from the table, so the index must not outlive the table's texts;
// the account keys are its own copies.
TransactionIndex buildTransactionIndex(const TransactionTable& transactions,
                                       const std::vector<Statement>& statements) {
  TransactionIndex index;
  const std::size_t n = transactions.size();
  index.days.resize(n);
  index.merchantSlots.resize(n);
  index.descriptionSlots.resize(n);
  index.categorySlots.resize(n);
  // -1 marks a row without a known account: no statement, or one that is not in the list.
  index.accountSlots.assign(n, -1);
  index.amounts.resize(n);
  index.reimbursed.resize(n);
  index.excluded.resize(n);

  std::unordered_map<std::string_view, int32_t> slotOfStatement;
  std::unordered_map<std::string, int32_t> slotOfKey;
  for (const Statement& s : statements) {
    std::string key = accountKey(s.institution, s.accountLastFour);
    // Statements with the same account key share one slot, so filtering by account finds the rows
    // of all its statements. The key is copied into the map because the line below still moves it
    // into the index.
    auto [it, added] = slotOfKey.emplace(key, static_cast<int32_t>(index.accountKeys.size()));
    if (added) index.accountKeys.push_back(std::move(key));
    slotOfStatement[s.id] = it->second;
  }

  SlotAssigner merchants, descriptions, categories;
  // Rows come newest first, so a date usually repeats the row before it.
  uint32_t lastDateKey = 0;
  DayNumber lastDay = TransactionIndex::kNoDay;
  bool hasLastDate = false;
  std::optional<std::string_view> lastStatement;
  int32_t lastAccount = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t dateKey = transactions.dateKey(i);
    // Parses only when the date key changes. This is a shortcut for neighbouring rows: in another
    // order the result is the same, with more parsing.
    if (!hasLastDate || dateKey != lastDateKey) {
      // A date that does not parse keeps the row in the index with the kNoDay mark, which
      // selection and sorting both check for.
      lastDay = parseIsoDate(transactions.date(i)).value_or(TransactionIndex::kNoDay);
      lastDateKey = dateKey;
      hasLastDate = true;
    }
    index.days[i] = lastDay;
    index.amounts[i] = transactions.amount(i);
    index.reimbursed[i] = transactions.reimbursedAmount(i);
    index.excluded[i] = transactions.isExcluded(i);
    index.merchantSlots[i] = merchants.slotOf(
        transactions.merchantKey(i), [&] { return transactions.merchant(i); }, index.merchants);
    index.descriptionSlots[i] = descriptions.slotOf(
        transactions.descriptionKey(i), [&] { return transactions.description(i); },
        index.descriptions);
    index.categorySlots[i] = categories.slotOf(
        transactions.categoryKey(i), [&] { return transactions.category(i); }, index.categories);
    if (const auto statement = transactions.statementId(i)) {
      // Compares the id texts, and remembers failed lookups too, so a run of rows from one unknown
      // statement searches the map once.
      if (statement != lastStatement) {
        auto s = slotOfStatement.find(*statement);
        lastAccount = s != slotOfStatement.end() ? s->second : -1;
        lastStatement = statement;
      }
      index.accountSlots[i] = lastAccount;
    }
  }
  // Ranks need the full set of distinct values, so they come after the loop. merchantRanks is read
  // by merchant slot, amountRanks by row position.
  index.merchantRanks = collationRanks(index.merchants);
  index.amountRanks = amountRanks(index.amounts);
  return index;
}

std::string toLowerCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
  }
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// Only the text is lowered here, so the needle must have gone through toLowerCase already: "shop"
// is found in "Coffee Shop", but "Shop" is not. An empty needle matches everything.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  if (lowerNeedle.empty()) return true;
  if (isAscii(text)) {
    if (lowerNeedle.size() > text.size()) return false;
    auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                          [](char a, char b) { return asciiLower(a) == b; });
    return it != text.end();
  }
  // Searching bytes is enough for UTF-8, as a valid needle can only match where a character
  // begins.
  return toLowerCase(text).find(lowerNeedle) != std::string::npos;
}

namespace {

// Which distinct texts contain the needle.
std::vector<char> matchingSlots(const std::vector<std::string_view>& texts,
                                std::string_view needle) {
  // The answer is stored by slot, so a merchant with a thousand rows is searched once.
  std::vector<char> matches(texts.size());
  for (std::size_t s = 0; s < texts.size(); ++s)
    matches[s] = containsIgnoringCase(texts[s], needle);
  return matches;
}

// Sorts the positions by key, keeping the given order among equal keys: a least-significant
// digit radix sort, 16 bits a pass, skipping the digits all keys share.
void stableSortByKey(std::vector<uint32_t>& kept, std::vector<uint32_t> keyOf) {
  // keyOf[k] belongs to kept[k], so both are moved together in each pass; keyOf is taken by value
  // for that reason. Positions 5, 6, 7, 8 with keys 2, 0, 2, 1 come out as 6, 8, 5, 7, the two
  // keys of 2 keeping their order.
  std::vector<uint32_t> scratch(kept.size());
  std::vector<uint32_t> scratchKeys(kept.size());
  for (int shift = 0; shift < 32; shift += 16) {
    std::vector<std::size_t> start((1u << 16) + 1, 0);
    // Counts are stored one place up, so that after the running sum start[d] is the number of
    // smaller digits, which is where the first row with digit d goes.
    for (uint32_t key : keyOf) ++start[((key >> shift) & 0xffff) + 1];
    if (std::any_of(start.begin(), start.end(), [&](std::size_t c) { return c == kept.size(); }))
      continue;
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (std::size_t k = 0; k < kept.size(); ++k) {
      // Rows are taken in their current order and each digit's place moves on by one. That keeps
      // the pass stable, which the second pass needs to preserve the work of the first.
      const std::size_t to = start[(keyOf[k] >> shift) & 0xffff]++;
      scratch[to] = kept[k];
      scratchKeys[to] = keyOf[k];
    }
    kept.swap(scratch);
    keyOf.swap(scratchKeys);
  }
}

// Rows with an unreadable date count as day 0. Rows of the same day keep their incoming order in
// both directions, and sortByKey relies on this.
void sortByDate(std::vector<uint32_t>& kept, const TransactionIndex& index, bool descending) {
  auto dayOf = [&](uint32_t i) {
    return index.days[i] == TransactionIndex::kNoDay ? 0 : index.days[i];
  };
  // The table is newest first already, so the usual case needs no sort at all; ascending
  // then only reverses the runs of equal days, keeping each run's order.
  const bool newestFirst = std::is_sorted(
      kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) { return dayOf(a) > dayOf(b); });
  if (!newestFirst) {
    std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
      return descending ? dayOf(a) > dayOf(b) : dayOf(a) < dayOf(b);
    });
    return;
  }
  if (descending) return;
  // Reversing everything also reverses rows within a day, so each run is turned back. Rows 0, 1, 2
  // with days 9, 9, 5 become 2, 1, 0 and then 2, 0, 1.
  std::reverse(kept.begin(), kept.end());
  for (auto run = kept.begin(); run != kept.end();) {
    auto next = std::find_if(run, kept.end(), [&](uint32_t i) { return dayOf(i) != dayOf(*run); });
    std::reverse(run, next);
    run = next;
  }
}

// Sorts by one key with the page's tie rules: ascending by key, equal keys newer first;
// descending reverses both; rows equal in both keep their order. Rows put in date order
// first (the opposite direction for descending) and then sorted stably by the key alone
// come out in exactly that order.
template <typename Key>
void sortByKey(std::vector<uint32_t>& kept, const TransactionIndex& index, bool descending,
               Key keyOf) {
  sortByDate(kept, index, /*descending=*/!descending);
  std::vector<uint32_t> keys(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // Inverting the bits of an unsigned rank reverses its order: 0, 1, 2 become the largest,
    // second largest and third largest value. The sort can then stay ascending, and equal ranks
    // keep the date order made above.
    keys[k] = descending ? ~keyOf(kept[k]) : keyOf(kept[k]);
  }
  stableSortByKey(kept, std::move(keys));
}

}  // namespace

// Returns the positions of the rows that pass all set conditions, in ascending order, and ignores
// the sort fields. Within one condition a single match is enough: merchant or description for the
// search, one of the chosen ids for the category.
std::vector<uint32_t> selectTransactions(const TransactionIndex& index, const TransactionFilters& f,
                                         const FilterContext& context) {
  // Static, so that the reference below stays valid when the context brings no categories.
  static const std::vector<Category> kNoCategories;
  const std::vector<Category>& categories =
      context.categories ? *context.categories : kNoCategories;
  const CategorySlotFacts facts(index, categories, f.categoryIds);
  const std::string needle = toLowerCase(f.searchQuery);
  std::vector<char> merchantMatches, descriptionMatches;
  if (!needle.empty()) {
    merchantMatches = matchingSlots(index.merchants, needle);
    descriptionMatches = matchingSlots(index.descriptions, needle);
  }
  const DateBounds bounds = dateBounds(f, context.today);
  const bool anyBound = bounds.start || bounds.end;
  const bool anyCategory = !f.categoryIds.empty();
  // It must differ from -1 as well, or an unknown account would select the rows that have none.
  int32_t accountSlot = -2;  // matches no row while the account is unknown
  if (f.account) {
    auto it = std::find(index.accountKeys.begin(), index.accountKeys.end(), *f.account);
    if (it != index.accountKeys.end())
      accountSlot = static_cast<int32_t>(it - index.accountKeys.begin());
  }
  enum class Type { All, Expenses, Income, Investments };
  const Type type = f.typeFilter == "expenses"      ? Type::Expenses
                    : f.typeFilter == "income"      ? Type::Income
                    : f.typeFilter == "investments" ? Type::Investments
                                                    : Type::All;

  const auto n = static_cast<uint32_t>(index.days.size());
  std::vector<uint32_t> kept;
  kept.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!needle.empty() && !merchantMatches[index.merchantSlots[i]] &&
        !descriptionMatches[index.descriptionSlots[i]]) {
      continue;
    }
    if (anyBound) {
      const DayNumber day = index.days[i];
      // A row without a readable date cannot be placed in a range and is dropped, though it does
      // show when no date limit is set.
      if (day == TransactionIndex::kNoDay) continue;
      if (bounds.start && day < *bounds.start) continue;
      if (bounds.end && day > *bounds.end) continue;
    }
    const uint32_t category = index.categorySlots[i];
    if (anyCategory && !facts.chosen[category]) continue;
    if (f.account && index.accountSlots[i] != accountSlot) continue;
    const double amount = index.amounts[i];
    // Limits compare sizes without the sign and are inclusive: a minimum of 25 keeps both -25 and
    // 25.
    const double magnitude = std::fabs(amount);
    if (f.amountMin && magnitude < *f.amountMin) continue;
    if (f.amountMax && magnitude > *f.amountMax) continue;
    if (type == Type::Expenses && !(amount < 0)) continue;
    // Income needs a positive amount in an income category, so a refund of 30 booked under another
    // category is not listed. A zero amount is neither income nor an expense.
    if (type == Type::Income && !(amount > 0 && facts.income[category])) continue;
    if (type == Type::Investments && !facts.investment[category]) continue;
    if (f.excludeTransfers && facts.transfer[category]) continue;
    kept.push_back(i);
  }
  return kept;
}

// Reorders `kept` in place and accepts any subset of the index's positions. Field names other than
// "amount" and "merchant" sort by date.
void sortTransactions(std::vector<uint32_t>& kept, const TransactionIndex& index,
                      const TransactionFilters& f) {
  const bool descending = f.sortDirection == "desc";
  if (f.sortField == "amount") {
    sortByKey(kept, index, descending, [&](uint32_t i) { return index.amountRanks[i]; });
  } else if (f.sortField == "merchant") {
    sortByKey(kept, index, descending,
              [&](uint32_t i) { return index.merchantRanks[index.merchantSlots[i]]; });
  } else {
    sortByDate(kept, index, descending);
  }
}

// The steps are independent: selection does not read the sort fields, and sorting reads nothing
// else from the filters.
std::vector<uint32_t> filterTransactions(const TransactionIndex& index,
                                         const TransactionFilters& filters,
                                         const FilterContext& context) {
  std::vector<uint32_t> kept = selectTransactions(index, filters, context);
  sortTransactions(kept, index, filters);
  return kept;
}

// `spent` is a sum of negative amounts and so is zero or below, which is why net adds it. An
// expense of -80 with 30 reimbursed, a salary of 2000 and a refund of 20 give spent -50, income
// 2000 and net 1970.
SummaryFigures summarize(const TransactionIndex& index, const std::vector<uint32_t>& filtered,
                         const std::vector<Category>& categories) {
  const CategorySlotFacts facts(index, categories);
  SummaryFigures s;
  s.transactions = static_cast<int64_t>(filtered.size());
  // Positive amounts outside income categories, such as refunds. They raise net but are not
  // reported as income.
  double otherPositive = 0;
  for (uint32_t i : filtered) {
    const double amount = index.amounts[i];
    const bool isExcluded = index.excluded[i];
    const uint32_t category = index.categorySlots[i];
    // Capped at the size of the amount: 100 reimbursed on -80 counts as 80, so the row adds 0 to
    // spent and not a gain of 20.
    const double reimbursed = std::min(index.reimbursed[i], std::fabs(amount));
    // This comes before the skip below, which drops investment rows from income, spending and net.
    // Money moved either way counts by its size.
    if (facts.investment[category] && !isExcluded) s.investments += std::fabs(amount) - reimbursed;
    if (facts.leftOutOfSpending(category, isExcluded)) continue;
    if (amount < 0) {
      s.spent += amount + reimbursed;
    } else if (amount > 0) {
      (facts.income[category] ? s.income : otherPositive) += amount;
    }
  }
  s.net = s.income + s.spent + otherPositive;
  return s;
}

std::vector<CategorySpending> spendingByCategory(const TransactionIndex& index,
                                                 const std::vector<uint32_t>& filtered,
                                                 const std::vector<Category>& categories,
                                                 std::size_t selectedCategoryCount) {
  // With one to five categories chosen there are no entries; with none, or with six or more, the
  // breakdown is built.
  if (selectedCategoryCount >= 1 && selectedCategoryCount <= 5) return {};
  const CategorySlotFacts facts(index, categories);
  std::vector<double> slotTotals(index.categories.size(), 0.0);
  std::vector<uint32_t> slotsSeen;
  std::vector<char> seen(index.categories.size(), 0);
  double total = 0;
  for (uint32_t i : filtered) {
    const double amount = index.amounts[i];
    const uint32_t category = index.categorySlots[i];
    // Leaves out the same rows as summarize does for spending, and also those a reimbursement has
    // fully covered, so a category with nothing left to pay gets no entry.
    if (!(amount < 0) || facts.leftOutOfSpending(category, index.excluded[i])) continue;
    const double net = netAmount(amount, index.reimbursed[i]);
    if (net >= 0) continue;
    // Records slots in the order they are met, which later decides the order of categories with
    // equal totals.
    if (!seen[category]) {
      seen[category] = 1;
      slotsSeen.push_back(category);
    }
    // The net is negative here, so subtracting it builds positive totals.
    slotTotals[category] -= net;
    total -= net;
  }
  // The same id may sit in two slots (a row edited since the load): one entry per id, in the
  // order ids were first met.
  const CategoryMap map(categories);
  std::vector<CategorySpending> entries;
  std::map<std::string_view, std::size_t> entryOf;
  for (uint32_t slot : slotsSeen) {
    const std::string_view id = index.categories[slot];
    auto [it, added] = entryOf.emplace(id, entries.size());
    if (added) {
      const CategoryInfo& info = map.lookup(id);
      entries.push_back({std::string(id), info.name, info.color, 0, 0});
    }
    entries[it->second].amount += slotTotals[slot];
  }
  // Shares are taken of the sum over all entries: totals of 75 and 25 give 75 and 25 percent. The
  // check avoids dividing by zero.
  for (CategorySpending& e : entries) e.percentage = total > 0 ? e.amount / total * 100 : 0;
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const CategorySpending& a, const CategorySpending& b) { return a.amount > b.amount; });
  return entries;
}

// The map is looked up by the same account key that the index uses for its account slots. An
// account without a name of its own is shown by that key.
std::string accountLabel(const Statement& statement,
                         const std::map<std::string, std::string>& accountNames) {
  const std::string key = accountKey(statement.institution, statement.accountLastFour);
  auto it = accountNames.find(key);
  return it != accountNames.end() ? it->second : key;
}

}  // namespace kesto
