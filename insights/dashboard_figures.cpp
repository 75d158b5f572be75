#include "insights/dashboard_figures.h"

#include <limits>
#include <map>
#include <set>

#include "categorization/category_rules.h"
#include "insights/counting.h"
#include "insights/merchant_groups.h"

namespace kesto {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Numbers distinct texts in the order they are first asked for.
class TextNumbers {
 public:
  uint32_t numberOf(std::string_view text) {
    auto [it, added] = numbers_.emplace(text, static_cast<uint32_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return it->second;
  }
  std::string_view text(uint32_t number) const { return texts_[number]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::map<std::string_view, uint32_t> numbers_;
  std::vector<std::string_view> texts_;
};

// Where each distinct date falls, worked out once per computation rather than once per row.
struct DateFacts {
  std::vector<char> current, comparison, inWindow;
  std::vector<uint32_t> month;  // into `months`, by the first seven characters
  TextNumbers months;

  DateFacts(const TransactionIndex& index, const DashboardQuery& query) {
    const std::size_t n = index.dates.size();
    current.resize(n);
    comparison.resize(n);
    inWindow.resize(n);
    month.resize(n);
    auto within = [](std::string_view date, const DateRange& range) {
      return date >= range.start && date <= range.end;
    };
    for (std::size_t s = 0; s < n; ++s) {
      const std::string_view date = index.dates[s];
      current[s] = within(date, query.ranges.current);
      comparison[s] = within(date, query.ranges.comparison);
      inWindow[s] = date >= query.window.start && (!query.window.end || date <= *query.window.end);
      month[s] = months.numberOf(date.substr(0, 7));
    }
  }
};

// What each category slot is under the dashboard's rules.
struct CategoryFacts {
  std::vector<char> hidden, investment, income;

  CategoryFacts(const TransactionIndex& index, const std::vector<Category>& categories,
                bool excludeTransfers) {
    const CategoryMap map(categories);
    std::set<std::string, std::less<>> transfers;
    if (excludeTransfers) {
      for (const std::string& id : transferCategoryIds(categories)) transfers.insert(id);
    }
    const std::size_t n = index.categories.size();
    hidden.resize(n);
    investment.resize(n);
    income.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
      const std::string_view id = index.categories[s];
      hidden[s] = transfers.contains(id);
      investment[s] = id == kInvestmentId;
      income[s] = map.isIncome(id);
    }
  }
};

// A running total per key, remembering the order keys were first met.
class Totals {
 public:
  explicit Totals(std::size_t keys) : at_(keys, kNone) {}
  void add(uint32_t key, double amount) {
    if (at_[key] == kNone) {
      at_[key] = static_cast<uint32_t>(order_.size());
      order_.push_back(key);
      amounts_.push_back(0);
      counts_.push_back(0);
    }
    amounts_[at_[key]] += amount;
    ++counts_[at_[key]];
  }
  template <typename NameOf>
  std::vector<SpendingTotal> list(NameOf nameOf) const {
    std::vector<SpendingTotal> out;
    out.reserve(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k)
      out.push_back({std::string(nameOf(order_[k])), amounts_[k], counts_[k]});
    return out;
  }

 private:
  std::vector<uint32_t> at_;
  std::vector<uint32_t> order_;
  std::vector<double> amounts_;
  std::vector<int64_t> counts_;
};

// The merchant a row's spending is listed under: names that differ only by a store number
// share one entry (see merchant_groups.h), and an empty name joins "Unknown". Each merchant
// slot maps to the first slot of its group; a group of several names is listed under their
// group name, one of a single name under that name.
struct MerchantGroups {
  std::vector<uint32_t> keyOf;           // by merchant slot
  std::vector<std::string_view> nameOf;  // by merchant slot, for the first of each group

  explicit MerchantGroups(const TransactionIndex& index) {
    const std::size_t n = index.merchants.size();
    keyOf.resize(n);
    nameOf.resize(n);
    std::map<std::string, uint32_t, std::less<>> groupOf;
    std::vector<char> several(n, 0);
    for (uint32_t s = 0; s < n; ++s) {
      const std::string_view merchant = index.merchants[s];
      const std::string_view shown = merchant.empty() ? kUnknownMerchant : merchant;
      auto [it, added] = groupOf.emplace(merchantGroupKey(shown), s);
      keyOf[s] = it->second;
      if (added) {
        nameOf[s] = shown;
      } else {
        several[it->second] = 1;
      }
    }
    for (uint32_t s = 0; s < n; ++s) {
      if (several[s]) nameOf[s] = merchantGroupName(nameOf[s]);
    }
  }
};

}  // namespace

std::string dashboardWindowStart(std::string_view today) {
  return firstDayOfMonth(recentMonthKeys(today, 12).back());
}

DashboardWindow dashboardWindow(const DateRange& period, std::string_view today) {
  const std::string usualStart = dashboardWindowStart(today);
  DashboardWindow window{usualStart, std::nullopt};
  if (period.end < usualStart) {
    const std::string lastMonth = monthKeyOf(period.end);
    window.start = firstDayOfMonth(recentMonthKeys(lastMonth + "-01", 12).back());
    window.end = formatIsoDate(*parseIsoDate(firstDayOfNextMonth(lastMonth)) - 1);
  }
  // A longer period shows all of its months.
  const std::string periodStart = firstDayOfMonth(monthKeyOf(period.start));
  if (periodStart < window.start) window.start = periodStart;
  return window;
}

DashboardData computeDashboard(const TransactionIndex& index,
                               const std::vector<StoredRow>& storedRows,
                               const std::vector<Category>& categories,
                               const DashboardQuery& query) {
  const DateFacts dates(index, query);
  const CategoryFacts kinds(index, categories, query.excludeTransfers);
  const MerchantGroups merchants(index);

  DashboardTotals totals;
  DashboardSummary& summary = totals.summary;
  Totals byCategory(index.categories.size());
  Totals byMerchant(index.merchants.size());
  std::vector<char> currentMonths(dates.months.size(), 0);
  // The window's months, each with its categories in the order first met.
  std::vector<uint32_t> windowAt(dates.months.size(), kNone);
  std::vector<std::vector<uint32_t>> windowCategoryAt;

  // The dates of the rows counted at all, for the newest of them.
  std::vector<char> dateCounted(index.dates.size(), 0);

  for (const StoredRow& row : storedRows) {
    const uint32_t date = row.dateSlot;
    const uint32_t category = row.categorySlot;
    if (kinds.hidden[category]) continue;
    dateCounted[date] = 1;
    const bool current = dates.current[date];
    const bool comparison = dates.comparison[date];
    const bool inWindow = dates.inWindow[date];
    if (!current && !comparison && !inWindow) continue;

    // The contribution under the dashboard's rules: investment and excluded rows count for
    // nothing, an expense by what was not paid back, money in only in an income category.
    double spending = 0;
    double income = 0;
    if (!row.excluded && !kinds.investment[category]) {
      const double amount = row.amount;
      if (amount < 0) {
        const double net = netAmount(amount, row.reimbursed);
        if (net < 0) spending = -net;
      } else if (amount > 0 && kinds.income[category]) {
        income = amount;
      }
    }
    if (current) {
      ++totals.currentRowCount;
      currentMonths[dates.month[date]] = 1;  // every row names its month, whatever it counts
      summary.totalIncome += income;
      if (spending > 0) {
        summary.totalSpent += spending;
        byCategory.add(category, spending);
        byMerchant.add(merchants.keyOf[row.merchantSlot], spending);
      }
    }
    if (comparison) {
      summary.prevTotalSpent += spending;
      summary.prevTotalIncome += income;
    }
    if (inWindow && spending > 0) {
      const uint32_t month = dates.month[date];
      if (windowAt[month] == kNone) {
        windowAt[month] = static_cast<uint32_t>(totals.window.size());
        totals.window.push_back(MonthSpending{std::string(dates.months.text(month)), {}, 0, {}});
        windowCategoryAt.emplace_back(index.categories.size(), kNone);
      }
      MonthSpending& m = totals.window[windowAt[month]];
      m.total += spending;
      uint32_t& at = windowCategoryAt[windowAt[month]][category];
      if (at == kNone) {
        at = static_cast<uint32_t>(m.byCategory.size());
        m.byCategory.emplace_back(std::string(index.categories[category]), 0.0);
      }
      m.byCategory[at].second += spending;
    }
  }
  for (char seen : currentMonths) totals.currentMonthCount += seen;
  for (std::size_t s = 0; s < dateCounted.size(); ++s) {
    const std::string_view date = index.dates[s];
    if (dateCounted[s] && date > totals.latestDate && parseIsoDate(date)) {
      totals.latestDate = std::string(date);
    }
  }
  totals.categories = byCategory.list([&](uint32_t s) { return index.categories[s]; });
  totals.merchants = byMerchant.list([&](uint32_t s) { return merchants.nameOf[s]; });
  return rankDashboard(std::move(totals), categories);
}

}  // namespace kesto
