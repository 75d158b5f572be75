#include "app/transactions_filter.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "categorization/category_rules.h"
#include "common/error.h"
#include "currency/currency_format.h"
#include "insights/counting.h"

namespace kesto {
namespace {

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

std::optional<std::string> optionalDate(const Json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  std::string text = requireText(value, field);
  if (text.empty()) return std::nullopt;
  if (!parseIsoDate(text)) {
    throw Error(std::string("Filter \"") + field + "\" must be a date yyyy-MM-dd: " + text);
  }
  return text;
}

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
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("en", "US"), status));
  if (U_FAILURE(status) || !collator) throw Error("Cannot create the en-US collator");
  return collator;
}

struct DateBounds {
  std::optional<DayNumber> start;
  std::optional<DayNumber> end;
};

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

bool TransactionFilters::isActive() const {
  return !searchQuery.empty() || dateRangePreset != "all_time" || !categoryIds.empty() ||
         advancedCount() > 0;
}

int TransactionFilters::advancedCount() const {
  return (account ? 1 : 0) + (amountMin || amountMax ? 1 : 0) + (typeFilter != "all" ? 1 : 0) +
         (excludeTransfers ? 1 : 0) + (sortField != "date" || sortDirection != "desc" ? 1 : 0);
}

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
      names += it == categories.end() ? id : it->name;
    }
    chips.push_back({"category", "Category: " + names});
  }
  if (f.account) chips.push_back({"account", "Account: " + *f.account});
  if (f.amountMin || f.amountMax) {
    std::string value;
    if (f.amountMin) value = "Min: " + chipNumber(*f.amountMin);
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

TransactionIndex buildTransactionIndex(const std::vector<Transaction>& transactions,
                                       const std::vector<Statement>& statements) {
  TransactionIndex index;
  const std::size_t n = transactions.size();
  index.days.resize(n);
  index.merchantRanks.resize(n);
  index.accountSlots.assign(n, -1);

  std::unordered_map<std::string_view, int32_t> slotOfStatement;
  std::unordered_map<std::string, int32_t> slotOfKey;
  for (const Statement& s : statements) {
    std::string key = accountKey(s.institution, s.accountLastFour);
    auto [it, added] = slotOfKey.emplace(key, static_cast<int32_t>(index.accountKeys.size()));
    if (added) index.accountKeys.push_back(std::move(key));
    slotOfStatement[s.id] = it->second;
  }

  std::unordered_map<std::string_view, uint32_t> merchantSlot;
  std::vector<std::string_view> merchants;
  std::vector<uint32_t> slots(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Transaction& t = transactions[i];
    index.days[i] = parseIsoDate(t.date);
    auto [it, added] = merchantSlot.emplace(t.merchant, static_cast<uint32_t>(merchants.size()));
    if (added) merchants.push_back(t.merchant);
    slots[i] = it->second;
    if (t.statementId) {
      auto s = slotOfStatement.find(*t.statementId);
      if (s != slotOfStatement.end()) index.accountSlots[i] = s->second;
    }
  }

  // Distinct merchants are few next to rows: collate them once and give each its rank, equal
  // names under the collation sharing one.
  const auto collator = makeCollator();
  std::vector<uint32_t> order(merchants.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto compare = [&](uint32_t a, uint32_t b) {
    UErrorCode status = U_ZERO_ERROR;
    return collator->compareUTF8(icu::StringPiece(merchants[a].data(), merchants[a].size()),
                                 icu::StringPiece(merchants[b].data(), merchants[b].size()),
                                 status);
  };
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return compare(a, b) == UCOL_LESS; });
  std::vector<uint32_t> rankOfSlot(merchants.size());
  uint32_t rank = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && compare(order[i - 1], order[i]) != UCOL_EQUAL) ++rank;
    rankOfSlot[order[i]] = rank;
  }
  for (std::size_t i = 0; i < n; ++i) index.merchantRanks[i] = rankOfSlot[slots[i]];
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

bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  if (lowerNeedle.empty()) return true;
  if (isAscii(text)) {
    if (lowerNeedle.size() > text.size()) return false;
    auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                          [](char a, char b) { return asciiLower(a) == b; });
    return it != text.end();
  }
  return toLowerCase(text).find(lowerNeedle) != std::string::npos;
}

std::vector<uint32_t> filterTransactions(const std::vector<Transaction>& transactions,
                                         const TransactionIndex& index, const TransactionFilters& f,
                                         const FilterContext& context) {
  static const std::vector<Category> kNoCategories;
  const std::vector<Category>& categories =
      context.categories ? *context.categories : kNoCategories;
  const std::string needle = toLowerCase(f.searchQuery);
  const DateBounds bounds = dateBounds(f, context.today);
  const bool anyBound = bounds.start || bounds.end;
  const std::set<std::string, std::less<>> chosen(f.categoryIds.begin(), f.categoryIds.end());
  std::set<std::string, std::less<>> incomeIds;
  for (const Category& c : categories) {
    if (c.isIncome) incomeIds.insert(c.id);
  }
  const std::set<std::string> transferIds = transferCategoryIds(categories);
  int32_t accountSlot = -2;  // matches no row while the account is unknown
  if (f.account) {
    auto it = std::find(index.accountKeys.begin(), index.accountKeys.end(), *f.account);
    if (it != index.accountKeys.end())
      accountSlot = static_cast<int32_t>(it - index.accountKeys.begin());
  }

  std::vector<uint32_t> kept;
  kept.reserve(transactions.size());
  for (uint32_t i = 0; i < transactions.size(); ++i) {
    const Transaction& t = transactions[i];
    if (!needle.empty() && !containsIgnoringCase(t.merchant, needle) &&
        !containsIgnoringCase(t.description, needle)) {
      continue;
    }
    if (anyBound) {
      const auto& day = index.days[i];
      if (!day) continue;
      if (bounds.start && *day < *bounds.start) continue;
      if (bounds.end && *day > *bounds.end) continue;
    }
    if (!chosen.empty() && !chosen.contains(t.category)) continue;
    if (f.account && index.accountSlots[i] != accountSlot) continue;
    const double magnitude = std::fabs(t.amount);
    if (f.amountMin && magnitude < *f.amountMin) continue;
    if (f.amountMax && magnitude > *f.amountMax) continue;
    if (f.typeFilter == "expenses" && !(t.amount < 0)) continue;
    if (f.typeFilter == "income" && !(t.amount > 0 && incomeIds.contains(t.category))) continue;
    if (f.typeFilter == "investments" && t.category != kInvestmentId) continue;
    if (f.excludeTransfers && transferIds.contains(t.category)) continue;
    kept.push_back(i);
  }

  const bool descending = f.sortDirection == "desc";
  auto dayOf = [&](uint32_t i) { return index.days[i].value_or(0); };
  if (f.sortField == "date") {
    std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
      return descending ? dayOf(a) > dayOf(b) : dayOf(a) < dayOf(b);
    });
    return kept;
  }
  // Ascending: by key, ties newer first; descending reverses both.
  const bool byAmount = f.sortField == "amount";
  auto ascending = [&](uint32_t a, uint32_t b) {
    if (byAmount) {
      if (transactions[a].amount != transactions[b].amount) {
        return transactions[a].amount < transactions[b].amount;
      }
    } else if (index.merchantRanks[a] != index.merchantRanks[b]) {
      return index.merchantRanks[a] < index.merchantRanks[b];
    }
    return dayOf(a) > dayOf(b);
  };
  if (descending) {
    std::stable_sort(kept.begin(), kept.end(),
                     [&](uint32_t a, uint32_t b) { return ascending(b, a); });
  } else {
    std::stable_sort(kept.begin(), kept.end(), ascending);
  }
  return kept;
}

SummaryFigures summarize(const std::vector<Transaction>& transactions,
                         const std::vector<uint32_t>& filtered,
                         const std::vector<Category>& categories) {
  const SpendingExclusion excluded = isExcludedFromSpending(categories);
  const CategoryMap map(categories);
  SummaryFigures s;
  s.transactions = static_cast<int64_t>(filtered.size());
  double otherPositive = 0;
  for (uint32_t i : filtered) {
    const Transaction& t = transactions[i];
    const double reimbursed = std::min(t.reimbursedAmount, std::fabs(t.amount));
    if (t.category == kInvestmentId && !t.isExcluded)
      s.investments += std::fabs(t.amount) - reimbursed;
    if (excluded(t)) continue;
    if (t.amount < 0) {
      s.spent += t.amount + reimbursed;
    } else if (t.amount > 0) {
      (map.isIncome(t.category) ? s.income : otherPositive) += t.amount;
    }
  }
  s.net = s.income + s.spent + otherPositive;
  return s;
}

std::vector<CategorySpending> spendingByCategory(const std::vector<Transaction>& transactions,
                                                 const std::vector<uint32_t>& filtered,
                                                 const std::vector<Category>& categories,
                                                 std::size_t selectedCategoryCount) {
  if (selectedCategoryCount >= 1 && selectedCategoryCount <= 5) return {};
  const SpendingExclusion excluded = isExcludedFromSpending(categories);
  const CategoryMap map(categories);
  std::map<std::string, double> totals;
  std::vector<std::string> firstSeen;
  double total = 0;
  for (uint32_t i : filtered) {
    const Transaction& t = transactions[i];
    if (!(t.amount < 0) || excluded(t)) continue;
    const double net = netAmount(t);
    if (net >= 0) continue;
    auto [it, added] = totals.emplace(t.category, 0.0);
    if (added) firstSeen.push_back(t.category);
    it->second -= net;
    total -= net;
  }
  std::vector<CategorySpending> entries;
  for (const std::string& id : firstSeen) {
    const CategoryInfo& info = map.lookup(id);
    const double amount = totals[id];
    entries.push_back({id, info.name, info.color, amount, total > 0 ? amount / total * 100 : 0});
  }
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const CategorySpending& a, const CategorySpending& b) { return a.amount > b.amount; });
  return entries;
}

std::string accountLabel(const Statement& statement,
                         const std::map<std::string, std::string>& accountNames) {
  const std::string key = accountKey(statement.institution, statement.accountLastFour);
  auto it = accountNames.find(key);
  return it != accountNames.end() ? it->second : key;
}

}  // namespace kesto
