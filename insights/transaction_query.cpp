/*
 * Answers the Transactions page's filtering, sorting and totals from a column-wise index of the
 * table instead of the rows themselves. buildTransactionIndex gives each distinct text a slot
 * number and each amount and merchant a rank, so costly work such as text search and collation
 * runs once per distinct value. selectTransactions yields row positions in table order,
 * sortTransactions reorders them, and the summary functions take that list of positions. The index
 * holds views of the table's texts, so it must be used with the table it was built from and
 * rebuilt when that changes.
 */
#include "insights/transaction_query.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <utility>

#include "categorization/category_rules.h"
#include "common/error.h"
#include "common/text.h"
#include "insights/counting.h"

namespace kesto {
namespace {

// Creates the collator that orders merchants by en-US language rules instead of by byte value. A
// failure throws, so the caller can use the result without a null test.
std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("en", "US"), status));
  if (U_FAILURE(status) || !collator) throw Error("Cannot create the en-US collator");
  return collator;
}

// An end without a value is open; both limits belong to the range.
struct DateBounds {
  std::optional<DayNumber> start;
  std::optional<DayNumber> end;
};

// Turns the preset or the custom dates into day numbers, relative to `today` for the presets that
// need it.
DateBounds dateBounds(const TransactionFilters& filters, std::string_view today) {
  if (filters.dateRangePreset == DateRangePreset::AllTime) return {};
  if (filters.dateRangePreset == DateRangePreset::Custom) {
    DateBounds b;
    if (filters.customDateStart) b.start = parseIsoDate(*filters.customDateStart);
    if (filters.customDateEnd) b.end = parseIsoDate(*filters.customDateEnd);
    // Custom dates given in the wrong order are exchanged: from 2024-05-10 to 2024-05-01 selects 1
    // to 10 May instead of nothing.
    if (b.start && b.end && *b.start > *b.end) std::swap(b.start, b.end);
    return b;
  }
  // The preset is passed on by its text. Only the current period of the result matters here.
  const ResolvedRange range = resolveDateRange(presetValue(filters.dateRangePreset), today);
  return {parseIsoDate(range.current.start), parseIsoDate(range.current.end)};
}

// Gives each distinct text a slot, in first-seen order. The key (the text's place in the
// table's pool) finds texts seen before cheaply; a key not seen yet is looked up by its text,
// since a row changed after the load holds its own copy of a text other rows share.
class SlotAssigner {
 public:
  // Calls textOf only for a key not met before. If keys 7 and 12 both stand for "Rent", 7 adds the
  // text as slot 0, and 12 finds slot 0 through the text, so `texts` keeps one entry. An assigner
  // must be used with the same `texts` vector throughout, because the vector's size gives the next
  // slot number.
  template <typename TextOf>
  uint32_t slotOf(uint32_t key, TextOf textOf, std::vector<std::string_view>& texts) {
    // Shortcut for runs of equal keys. hasLast_ is needed because 0, the initial lastKey_, may
    // itself be a key.
    if (key == lastKey_ && hasLast_) return lastSlot_;
    auto it = slots_.find(key);
    if (it == slots_.end()) {
      const std::string_view text = textOf();
      auto [byText, added] = slotOfText_.emplace(text, static_cast<uint32_t>(texts.size()));
      if (added) texts.push_back(text);
      it = slots_.emplace(key, byText->second).first;
    }
    lastKey_ = key;
    lastSlot_ = it->second;
    hasLast_ = true;
    return lastSlot_;
  }

 private:
  std::unordered_map<uint32_t, uint32_t> slots_;
  // The map keys are views, so the texts behind them must stay in place while the assigner is in
  // use.
  std::unordered_map<std::string_view, uint32_t> slotOfText_;
  uint32_t lastKey_ = 0;
  uint32_t lastSlot_ = 0;
  bool hasLast_ = false;
};

// Distinct merchants are few next to rows: collate them once and give each its rank, equal
// names under the collation sharing one.
std::vector<uint32_t> collationRanks(const std::vector<std::string_view>& texts) {
  const auto collator = makeCollator();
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
    // The rank rises only where a neighbour differs, so ranks run from 0 without gaps and names
    // the collator holds equal tie, leaving the date to decide between them.
    if (i > 0 && compare(order[i - 1], order[i]) != UCOL_EQUAL) ++rank;
    ranks[order[i]] = rank;
  }
  return ranks;
}

// Each amount's rank among the distinct amounts (-0 and 0 equal), so that sorting by amount
// is a sort of small integers, and the distinct amounts by rank. Distinct amounts are few
// next to rows.
std::vector<uint32_t> amountRanks(const std::vector<double>& amounts, std::vector<double>& byRank) {
  std::unordered_map<double, uint32_t> slotOf;
  std::vector<double> distinct;
  std::vector<uint32_t> ranks(amounts.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    // Replaces -0 by 0, so the value kept for the shared rank has no sign.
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
  byRank.resize(distinct.size());
  for (uint32_t r = 0; r < bySlot.size(); ++r) {
    rankOfSlot[bySlot[r]] = r;
    byRank[r] = distinct[bySlot[r]];
  }
  // Until here `ranks` held slot numbers in first-seen order; this pass translates them to ranks
  // in place.
  for (uint32_t& rank : ranks) rank = rankOfSlot[rank];
  return ranks;
}

// Drops the sign and keeps two decimals, so -12.5 becomes "12.50" and a search for an amount finds
// expenses and income alike.
std::string amountText(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(amount));
  return text;
}

// What each category slot is, looked up once per change instead of once per row.
struct CategorySlotFacts {
  std::vector<char> income, investment, transfer, chosen;

  // Each list has one entry per category slot of `index`, so the facts fit the slot numbers of
  // that index alone. chosenIds matters to the row filter; the summaries leave it out, and then
  // nothing is marked as chosen.
  CategorySlotFacts(const TransactionIndex& index, const std::vector<Category>& categories,
                    const std::vector<std::string>& chosenIds = {}) {
    const CategoryMap map(categories);
    const std::set<std::string> transferIds = transferCategoryIds(categories);
    // Views of the ids suffice, since the set is gone before the constructor returns.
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

// The positions in the order the rows were stored: a placement by their stored-order numbers,
// which are unique and about as many as the rows.
std::vector<uint32_t> storedOrderPositions(const TransactionTable& transactions) {
  const std::size_t n = transactions.size();
  uint32_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, transactions.storedOrder(i));
  constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
  // One place more than the largest number, as numbers may start at 0. An empty table gets no
  // places at all.
  std::vector<uint32_t> byNumber(n == 0 ? 0 : std::size_t{largest} + 1, kEmpty);
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t& slot = byNumber[transactions.storedOrder(i)];
    if (slot != kEmpty) {  // never expected: numbers are handed out once
      // A repeated number would overwrite a row in the placement, so the whole result is made by a
      // stable sort instead, which keeps each row and leaves equal numbers in table order.
      std::vector<uint32_t> sorted(n);
      for (uint32_t k = 0; k < n; ++k) sorted[k] = k;
      std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
        return transactions.storedOrder(a) < transactions.storedOrder(b);
      });
      return sorted;
    }
    slot = static_cast<uint32_t>(i);
  }
  std::vector<uint32_t> positions;
  positions.reserve(n);
  for (uint32_t position : byNumber) {
    // Numbers with no row, as after a deletion, leave gaps that are passed over.
    if (position != kEmpty) positions.push_back(position);
  }
  return positions;
}

}  // namespace

// Reads the table once and fills parallel columns: entry i of each per-row column describes row i.
// Slots point into the lists of distinct texts, and accountSlots points into accountKeys, with -1
// for a row that has no known account. The ranks come last because they need the complete lists of
// merchants and amounts.
TransactionIndex buildTransactionIndex(const TransactionTable& transactions,
                                       const std::vector<Statement>& statements) {
  TransactionIndex index;
  const std::size_t n = transactions.size();
  index.days.resize(n);
  index.dateSlots.resize(n);
  index.merchantSlots.resize(n);
  index.descriptionSlots.resize(n);
  index.categorySlots.resize(n);
  index.notesSlots.resize(n);
  index.accountSlots.assign(n, -1);
  index.amounts.resize(n);
  index.reimbursed.resize(n);
  index.excluded.resize(n);
  index.split.resize(n);

  // Two steps lead from a statement to its account: statements sharing an institution and last
  // four digits have the same key and so the same slot. Three statements of one account thus give
  // a single entry in accountKeys.
  std::unordered_map<std::string_view, int32_t> slotOfStatement;
  std::unordered_map<std::string, int32_t> slotOfKey;
  for (const Statement& s : statements) {
    std::string key = accountKey(s.institution, s.accountLastFour);
    auto [it, added] = slotOfKey.emplace(key, static_cast<int32_t>(index.accountKeys.size()));
    // The key is moved out only after emplace has made its own copy for the map.
    if (added) index.accountKeys.push_back(std::move(key));
    slotOfStatement[s.id] = it->second;
  }

  // Each text column needs its own assigner, because slot numbers count within one list of texts.
  SlotAssigner dates, merchants, descriptions, categories, notes;
  // Rows come newest first, so a date usually repeats the row before it.
  uint32_t lastDateKey = 0;
  DayNumber lastDay = TransactionIndex::kNoDay;
  uint32_t lastDateSlot = 0;
  bool hasLastDate = false;
  std::optional<std::string_view> lastStatement;
  int32_t lastAccount = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t dateKey = transactions.dateKey(i);
    if (!hasLastDate || dateKey != lastDateKey) {
      // A date that does not parse is marked kNoDay. Such a row stays in the index, but any date
      // bound filters it out.
      lastDay = parseIsoDate(transactions.date(i)).value_or(TransactionIndex::kNoDay);
      lastDateSlot = dates.slotOf(
          dateKey, [&] { return transactions.date(i); }, index.dates);
      lastDateKey = dateKey;
      hasLastDate = true;
    }
    index.days[i] = lastDay;
    index.dateSlots[i] = lastDateSlot;
    index.split[i] = transactions.isSplit(i);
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
    index.notesSlots[i] = notes.slotOf(
        transactions.notesKey(i), [&] { return transactions.notes(i); }, index.notes);
    if (const auto statement = transactions.statementId(i)) {
      // Consecutive rows of one statement reuse the account found for the first of them. The first
      // row with a statement is looked up, as lastStatement starts without a value.
      if (statement != lastStatement) {
        auto s = slotOfStatement.find(*statement);
        // A statement id that is not in the list gives -1, the same as a row without a statement.
        lastAccount = s != slotOfStatement.end() ? s->second : -1;
        lastStatement = statement;
      }
      index.accountSlots[i] = lastAccount;
    }
  }
  index.merchantRanks = collationRanks(index.merchants);
  std::vector<double> byRank;
  index.amountRanks = amountRanks(index.amounts, byRank);
  index.amountTexts.reserve(byRank.size());
  // The texts are stored by rank, so a row reaches its text through amountRanks. The values -5 and
  // 5 hold the same text at two ranks.
  for (double amount : byRank) index.amountTexts.push_back(amountText(amount));
  return index;
}

// Reduces a search to the digits and point of an amount, or gives none when it cannot be one.
// "$1,234.5" becomes "1234.5", which is a prefix of "1234.50"; "12 main" gives none at the letter
// m.
std::optional<std::string> amountSearchText(std::string_view search) {
  std::string text;
  bool point = false;
  std::size_t i = 0;
  // Compares a whole prefix, because the euro, pound and yen signs take more than one byte in
  // UTF-8. It moves `i` only on a match, so the chain of attempts below can go on to the next
  // symbol.
  auto skip = [&](std::string_view prefix) {
    if (search.substr(i, prefix.size()) != prefix) return false;
    i += prefix.size();
    return true;
  };
  while (i < search.size()) {
    const char c = search[i];
    if (c >= '0' && c <= '9') {
      text.push_back(c);
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      text.push_back(c);
      ++i;
    } else if (c == ',' || c == ' ') {
      ++i;
    } else if (text.empty() && !point &&
               (skip("-") || skip("+") || skip("$") || skip("€") || skip("£") || skip("¥"))) {
      // a sign or a currency symbol before the number
    } else {
      return std::nullopt;
    }
  }
  // Input such as "$" or "." passes the loop without a digit. Without this test "$" would leave an
  // empty text, which every amount starts with.
  if (text.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  return text;
}

namespace {

// Which distinct texts contain the needle.
std::vector<char> matchingSlots(const std::vector<std::string_view>& texts,
                                std::string_view needle) {
  std::vector<char> matches(texts.size());
  for (std::size_t s = 0; s < texts.size(); ++s)
    matches[s] = containsIgnoringCase(texts[s], needle);
  return matches;
}

// Sorts the positions by key, keeping the given order among equal keys: a least-significant
// digit radix sort, 16 bits a pass, skipping the digits all keys share.
void stableSortByKey(std::vector<uint32_t>& kept, std::vector<uint32_t> keyOf) {
  std::vector<uint32_t> scratch(kept.size());
  std::vector<uint32_t> scratchKeys(kept.size());
  for (int shift = 0; shift < 32; shift += 16) {
    // The counts are shifted by one place so that the running sum below turns entry d into the
    // first target position for digit d. For keys 3, 1, 3 the starts are 0 for digit 1 and 1 for
    // digit 3, and the rows land at 1, 0, 2.
    std::vector<std::size_t> start((1u << 16) + 1, 0);
    for (uint32_t key : keyOf) ++start[((key >> shift) & 0xffff) + 1];
    // A count equal to the row count means that all rows share this digit, so the pass would
    // change nothing. With fewer than 65536 ranks the upper pass is skipped, also for inverted
    // keys, whose upper half is then 0xffff throughout. An empty list skips both passes.
    if (std::any_of(start.begin(), start.end(), [&](std::size_t c) { return c == kept.size(); }))
      continue;
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    // Going through the rows in their present order keeps equal digits in sequence. The second
    // pass relies on this to preserve the order made by the first.
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const std::size_t to = start[(keyOf[k] >> shift) & 0xffff]++;
      scratch[to] = kept[k];
      scratchKeys[to] = keyOf[k];
    }
    kept.swap(scratch);
    // The keys move with their rows, since the next pass reads keyOf[k] as the key of kept[k].
    keyOf.swap(scratchKeys);
  }
}

// Stable in both directions: rows of the same day keep the order they arrive in.
void sortByDate(std::vector<uint32_t>& kept, const TransactionIndex& index, bool descending) {
  auto dayOf = [&](uint32_t i) {
    // Rows without a valid date sort as day 0, which gives them a fixed place in the order.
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
  // Reversing everything also turns around the rows within a day, so each run is reversed back.
  // Days 9a, 9b, 7 become 7, 9b, 9a and then 7, 9a, 9b.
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
    // Inverting the bits reverses the order of unsigned keys, so one ascending sort serves both
    // directions: ranks 0 and 1 become 0xffffffff and 0xfffffffe, and rank 1 comes first.
    // Reversing the finished list instead would also turn around rows equal in both key and date.
    keys[k] = descending ? ~keyOf(kept[k]) : keyOf(kept[k]);
  }
  stableSortByKey(kept, std::move(keys));
}

}  // namespace

// A row has to pass every condition that is set, while the search text needs a hit in just one of
// merchant, description, notes, category name or amount. Text, category and account conditions are
// resolved to slots before the loop, so the loop compares no texts. The positions come out in
// table order, on which the tie rules of the sort rest.
std::vector<uint32_t> selectTransactions(const TransactionIndex& index, const TransactionFilters& f,
                                         const FilterContext& context) {
  static const std::vector<Category> kNoCategories;
  const std::vector<Category>& categories =
      context.categories ? *context.categories : kNoCategories;
  const CategorySlotFacts facts(index, categories, f.categoryIds);
  const std::string needle = toLowerCase(f.searchQuery);
  std::vector<char> merchantMatches, descriptionMatches, notesMatches, categoryMatches,
      amountMatches;
  if (!needle.empty()) {
    merchantMatches = matchingSlots(index.merchants, needle);
    descriptionMatches = matchingSlots(index.descriptions, needle);
    notesMatches = matchingSlots(index.notes, needle);
    const CategoryMap map(categories);
    categoryMatches.resize(index.categories.size());
    for (std::size_t s = 0; s < index.categories.size(); ++s) {
      // The search looks at the category's name as the map gives it, not at the id stored in the
      // row.
      categoryMatches[s] = containsIgnoringCase(map.lookup(index.categories[s]).name, needle);
    }
    amountMatches.resize(index.amountTexts.size());
    // The lists start as all zero, so a search that is no amount matches none. Amounts match from
    // their beginning: "12" finds 12.50 and 120.00 but not 312.00.
    if (const auto amount = amountSearchText(needle)) {
      for (std::size_t r = 0; r < index.amountTexts.size(); ++r) {
        amountMatches[r] = index.amountTexts[r].starts_with(*amount);
      }
    }
  }
  const DateBounds bounds = dateBounds(f, context.today);
  const bool anyBound = bounds.start || bounds.end;
  const bool anyCategory = !f.categoryIds.empty();
  // It must differ from -1, which marks rows without an account; otherwise an unknown account key
  // would select all of those.
  int32_t accountSlot = -2;  // matches no row while the account is unknown
  if (f.account) {
    auto it = std::find(index.accountKeys.begin(), index.accountKeys.end(), *f.account);
    if (it != index.accountKeys.end())
      accountSlot = static_cast<int32_t>(it - index.accountKeys.begin());
  }
  const RowKind type = f.typeFilter;

  const auto n = static_cast<uint32_t>(index.days.size());
  std::vector<uint32_t> kept;
  kept.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!needle.empty() && !merchantMatches[index.merchantSlots[i]] &&
        !descriptionMatches[index.descriptionSlots[i]] && !notesMatches[index.notesSlots[i]] &&
        !categoryMatches[index.categorySlots[i]] && !amountMatches[index.amountRanks[i]]) {
      continue;
    }
    if (anyBound) {
      const DayNumber day = index.days[i];
      // Tested before the limits, because kNoDay is a marker and not a day to compare.
      if (day == TransactionIndex::kNoDay) continue;
      if (bounds.start && day < *bounds.start) continue;
      if (bounds.end && day > *bounds.end) continue;
    }
    const uint32_t category = index.categorySlots[i];
    if (anyCategory && !facts.chosen[category]) continue;
    if (f.account && index.accountSlots[i] != accountSlot) continue;
    const double amount = index.amounts[i];
    // The limits apply to the size of the amount before reimbursement, so a minimum of 50 keeps
    // both -80 and 80.
    const double magnitude = std::fabs(amount);
    if (f.amountMin && magnitude < *f.amountMin) continue;
    if (f.amountMax && magnitude > *f.amountMax) continue;
    if (type == RowKind::Expenses && !(amount < 0)) continue;
    // A positive amount alone is not enough: a refund in a shopping category is not income.
    // Investments, by contrast, go by category and may have either sign.
    if (type == RowKind::Income && !(amount > 0 && facts.income[category])) continue;
    if (type == RowKind::Investments && !facts.investment[category]) continue;
    if (f.excludeTransfers && facts.transfer[category]) continue;
    kept.push_back(i);
  }
  return kept;
}

// Orders the positions in place. Amounts and merchants go through their ranks, with the date
// deciding ties; sorting by date needs no second key.
void sortTransactions(std::vector<uint32_t>& kept, const TransactionIndex& index,
                      const TransactionFilters& f) {
  const bool descending = f.sortDirection == SortDirection::Descending;
  switch (f.sortField) {
    case SortKey::Amount:
      sortByKey(kept, index, descending, [&](uint32_t i) { return index.amountRanks[i]; });
      break;
    case SortKey::Merchant:
      sortByKey(kept, index, descending,
                [&](uint32_t i) { return index.merchantRanks[index.merchantSlots[i]]; });
      break;
    case SortKey::Date:
      sortByDate(kept, index, descending);
      break;
  }
}

// Selection comes first, so only the rows that passed are sorted.
std::vector<uint32_t> filterTransactions(const TransactionIndex& index,
                                         const TransactionFilters& filters,
                                         const FilterContext& context) {
  std::vector<uint32_t> kept = selectTransactions(index, filters, context);
  sortTransactions(kept, index, filters);
  return kept;
}

// Adds up the filtered rows. The row count includes excluded rows and transfers, though the sums
// leave them out. `spent` is zero or negative, so the net figure is a plain sum: income 1000,
// spent -300 and a refund of 20 give 720.
SummaryFigures summarize(const TransactionIndex& index, const std::vector<uint32_t>& filtered,
                         const std::vector<Category>& categories) {
  const CategorySlotFacts facts(index, categories);
  SummaryFigures s;
  s.transactions = static_cast<int64_t>(filtered.size());
  double otherPositive = 0;
  for (uint32_t i : filtered) {
    const double amount = index.amounts[i];
    const bool isExcluded = index.excluded[i];
    const uint32_t category = index.categorySlots[i];
    // Caps the reimbursement at the size of the amount, so an expense of -50 with 80 paid back
    // adds 0 to `spent` rather than turning into a gain of 30.
    const double reimbursed = std::min(index.reimbursed[i], std::fabs(amount));
    // Investments are added before the next test, which drops them from spending and from the net.
    // Their size counts whatever the sign.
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

// Groups net spending by category, largest first. Sums are gathered by slot in the row loop, and
// ids, names and colours are looked up afterwards, once per slot that had spending.
std::vector<CategorySpending> spendingByCategory(const TransactionIndex& index,
                                                 const std::vector<uint32_t>& filtered,
                                                 const std::vector<Category>& categories,
                                                 std::size_t selectedCategoryCount) {
  // With one to five categories selected the result is empty; with none, or six and more, the
  // breakdown is made.
  if (selectedCategoryCount >= 1 && selectedCategoryCount <= 5) return {};
  const CategorySlotFacts facts(index, categories);
  std::vector<double> slotTotals(index.categories.size(), 0.0);
  std::vector<uint32_t> slotsSeen;
  std::vector<char> seen(index.categories.size(), 0);
  double total = 0;
  for (uint32_t i : filtered) {
    const double amount = index.amounts[i];
    const uint32_t category = index.categorySlots[i];
    if (!(amount < 0) || facts.leftOutOfSpending(category, index.excluded[i])) continue;
    const double net = netAmount(amount, index.reimbursed[i]);
    // An expense fully paid back adds nothing, and its category gets no entry from it.
    if (net >= 0) continue;
    if (!seen[category]) {
      seen[category] = 1;
      slotsSeen.push_back(category);
    }
    // The net amount is negative here, so subtracting it builds positive totals.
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
  // Each share is taken of the total over all entries: 30 out of 120 gives 25.
  for (CategorySpending& e : entries) e.percentage = total > 0 ? e.amount / total * 100 : 0;
  // Categories with equal amounts stay in the order in which the filtered rows first met them.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const CategorySpending& a, const CategorySpending& b) { return a.amount > b.amount; });
  return entries;
}

// Copies the columns into compact rows in stored order, leaving out split rows. The slot numbers
// refer to the lists of `index`, so the rows are read together with it.
std::vector<StoredRow> storedOrderRows(const TransactionTable& transactions,
                                       const TransactionIndex& index) {
  std::vector<StoredRow> rows;
  rows.reserve(transactions.size());
  for (const uint32_t i : storedOrderPositions(transactions)) {
    if (index.split[i]) continue;
    rows.push_back({index.amounts[i], index.reimbursed[i], index.dateSlots[i],
                    index.categorySlots[i], index.merchantSlots[i],
                    static_cast<uint32_t>(index.excluded[i])});
  }
  return rows;
}

std::string accountLabel(const Statement& statement,
                         const std::map<std::string, std::string>& accountNames) {
  // Built by the same function as the index's accountKeys, so a name saved under that key fits
  // both. Without a saved name the key itself is the label.
  const std::string key = accountKey(statement.institution, statement.accountLastFour);
  auto it = accountNames.find(key);
  return it != accountNames.end() ? it->second : key;
}

}  // namespace kesto
