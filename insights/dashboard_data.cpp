/*
 * Turns transaction rows into the dashboard's figures and words some of its texts. Rows go through
 * the builder's three add methods, which sum them into running totals; finish hands those to
 * rankDashboard, which sorts, trims and labels them. computeDashboardData runs that whole path
 * over loaded transactions. Totals remember the order in which keys were first seen, because ties
 * are ranked by it. The remaining functions are independent of the builder and format changes,
 * chart series and tooltips from finished figures.
 */
#include "insights/dashboard_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "categorization/category_rules.h"
#include "insights/periods.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

// Largest amount first; equal amounts keep the order in which they were first seen.
void sortLargestFirst(std::vector<SpendingTotal>& entries) {
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const SpendingTotal& a, const SpendingTotal& b) { return a.amount > b.amount; });
}

}  // namespace

// The text fields are views into t, so t must outlive the row.
DashboardRow DashboardRow::of(const Transaction& t) {
  return DashboardRow{t.date, t.amount, t.reimbursedAmount, t.category, t.merchant, t.isExcluded};
}

DashboardBuilder::DashboardBuilder(std::vector<Category> categories)
    : categories_(std::move(categories)), map_(categories_) {}

// Has no test for split parents because the row does not carry that flag; callers must drop them
// first, or their amounts would be counted as well as those of their parts.
Contribution DashboardBuilder::contribution(const DashboardRow& row) const {
  if (isInvestmentOrExcluded(row.category, row.isExcluded)) return {};
  Contribution c;
  if (row.amount < 0) {
    const double net = netAmount(row.amount, row.reimbursedAmount);
    if (net < 0) c.spending = -net;
  } else if (row.amount > 0 && map_.isIncome(row.category)) {
    c.income = row.amount;
  }
  return c;
}

void DashboardBuilder::addCurrent(const DashboardRow& row) {
  // Every row names its month, whatever it counts as.
  const std::string_view month = row.date.substr(0, 7);
  // A month counts even if its only rows are excluded or are income, so monthCount reflects the
  // months covered and not just those with spending.
  if (std::find(currentMonths_.begin(), currentMonths_.end(), month) == currentMonths_.end()) {
    currentMonths_.emplace_back(month);
  }
  const Contribution c = contribution(row);
  summary_.totalIncome += c.income;
  // Rows without spending stop here, so each category and merchant entry has a positive amount.
  if (c.spending <= 0) return;
  summary_.totalSpent += c.spending;

  auto add = [](TextMap<Ranked>& map, std::string_view key, double amount) {
    auto it = map.find(key);
    // The size is read before the insertion, so new keys are numbered 0, 1, 2 and so on.
    if (it == map.end()) it = map.emplace(std::string(key), Ranked{0, 0, map.size()}).first;
    it->second.amount += amount;
    ++it->second.count;
  };
  add(byCategory_, row.category, c.spending);
  add(byMerchant_, row.merchant.empty() ? kUnknownMerchant : row.merchant, c.spending);
}

void DashboardBuilder::addComparison(const DashboardRow& row) {
  const Contribution c = contribution(row);
  summary_.prevTotalSpent += c.spending;
  summary_.prevTotalIncome += c.income;
}

// Finds or creates the month. The reference is good only until the next month is added, since
// growth may move the vector's elements.
MonthSpending& DashboardBuilder::windowMonth(std::string_view key) {
  // Rows mostly arrive in date order: the month of the previous row is the likely one.
  if (lastWindowMonth_ < window_.size() && window_[lastWindowMonth_].month == key) {
    return window_[lastWindowMonth_];
  }
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].month == key) {
      lastWindowMonth_ = i;
      return window_[i];
    }
  }
  // Set before the insertion, so it is the index the new month is about to get.
  lastWindowMonth_ = window_.size();
  return window_.emplace_back(MonthSpending{std::string(key), {}, 0, {}});
}

void DashboardBuilder::addWindow(const DashboardRow& row) {
  const Contribution c = contribution(row);
  if (c.spending <= 0) return;
  MonthSpending& month = windowMonth(row.date.substr(0, 7));
  month.total += c.spending;
  // A linear search over a vector keeps the categories in order of first appearance, which the
  // chart's series order depends on.
  auto it = std::find_if(month.byCategory.begin(), month.byCategory.end(),
                         [&](const auto& entry) { return entry.first == row.category; });
  if (it == month.byCategory.end()) {
    month.byCategory.emplace_back(std::string(row.category), c.spending);
  } else {
    it->second += c.spending;
  }
}

// Callable only on an rvalue, because it moves the window and categories out. The builder must not
// be used afterwards.
DashboardData DashboardBuilder::finish() && {
  DashboardTotals totals;
  totals.summary = summary_;
  totals.currentMonthCount = currentMonths_.size();
  // An unordered map has no useful order, so the entries are sorted by firstSeen. Without this,
  // the stable sort in rankDashboard would leave ties in arbitrary order. Pointers to the keys
  // avoid copying them while sorting.
  auto inFirstSeenOrder = [](const TextMap<Ranked>& map) {
    std::vector<std::pair<const std::string*, Ranked>> entries;
    for (const auto& [key, entry] : map) entries.emplace_back(&key, entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second.firstSeen < b.second.firstSeen; });
    std::vector<SpendingTotal> list;
    for (const auto& [key, entry] : entries) list.push_back({*key, entry.amount, entry.count});
    return list;
  };
  totals.categories = inFirstSeenOrder(byCategory_);
  totals.merchants = inFirstSeenOrder(byMerchant_);
  totals.window = std::move(window_);
  return rankDashboard(std::move(totals), std::move(categories_));
}

DashboardData rankDashboard(DashboardTotals totals, std::vector<Category> categories) {
  const CategoryMap map(categories);
  DashboardData data;
  data.summary = totals.summary;
  // At least 1 even without rows, so it can serve as a divisor.
  data.monthCount = std::max<int64_t>(1, static_cast<int64_t>(totals.currentMonthCount));
  data.currentRowCount = totals.currentRowCount;
  data.latestDate = std::move(totals.latestDate);

  // Summed over all categories, so the percentages are shares of the whole: 30 of 120 is 25. A
  // total of 0 gives 0 instead of a division by zero.
  double total = 0;
  for (const SpendingTotal& c : totals.categories) total += c.amount;
  sortLargestFirst(totals.categories);
  for (const SpendingTotal& c : totals.categories) {
    const CategoryInfo& info = map.lookup(c.key);
    data.spendingByCategory.push_back(
        {c.key, info.name, info.color, c.amount, total > 0 ? c.amount / total * 100 : 0});
  }

  sortLargestFirst(totals.merchants);
  // Cut only after sorting, so it is the smallest merchants that drop out.
  if (totals.merchants.size() > kTopMerchantCount) totals.merchants.resize(kTopMerchantCount);
  for (SpendingTotal& m : totals.merchants) {
    data.topMerchants.push_back({std::move(m.key), m.amount, m.count});
  }

  data.monthlySpending = std::move(totals.window);
  // Keys of the form yyyy-MM sort by date when compared as text.
  std::sort(data.monthlySpending.begin(), data.monthlySpending.end(),
            [](const MonthSpending& a, const MonthSpending& b) { return a.month < b.month; });
  for (MonthSpending& m : data.monthlySpending) m.monthLabel = formatMonthLabel(m.month);

  // Moving the list now is fine: map holds its own copies and is no longer needed.
  data.categories = std::move(categories);
  return data;
}

DashboardData computeDashboardData(const std::vector<Transaction>& current,
                                   const std::vector<Transaction>& comparison,
                                   const std::vector<Category>& categories,
                                   const std::vector<Transaction>& window) {
  DashboardBuilder builder(categories);
  // Split parents carry no money of their own; the loader never reads them.
  for (const Transaction& t : current) {
    if (!t.isSplit) builder.addCurrent(DashboardRow::of(t));
  }
  for (const Transaction& t : comparison) {
    if (!t.isSplit) builder.addComparison(DashboardRow::of(t));
  }
  for (const Transaction& t : window) {
    if (!t.isSplit) builder.addWindow(DashboardRow::of(t));
  }
  return std::move(builder).finish();
}

// Dividing by the absolute value keeps the sign meaningful for a negative base: from -100 to -50
// is +50, a rise.
std::optional<double> summaryChange(double current, double previous) {
  if (previous == 0) return std::nullopt;
  const double change = (current - previous) / std::fabs(previous) * 100;
  const double rounded = std::round(change * 10) / 10;
  return rounded == 0 ? 0.0 : rounded;  // never a negative zero
}

// Rounding can leave a negative zero: -0.04 prints as "-0.0", loses its ".0" and would read "-0",
// hence the last check.
std::string oneDecimalText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", std::round(value * 10) / 10);
  std::string out = text;
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  if (out == "-0") out = "0";
  return out;
}

// The arrow carries the direction, so the number is printed without a sign: 200 to 175 gives
// "▼12.5%".
std::optional<ChangeLine> changeLine(SummaryCard card, double current, double previous) {
  const auto change = summaryChange(current, previous);
  if (!change) return std::nullopt;
  ChangeLine line;
  line.text = std::string(*change > 0 ? "▲" : "▼") + oneDecimalText(std::fabs(*change)) + "%";
  if (*change == 0) {
    line.tone = ChangeTone::Grey;
  } else {
    const bool rise = *change > 0;
    // Less spending is good and more income is good, so the same direction gets opposite colors on
    // the two cards.
    const bool good = card == SummaryCard::Spent ? !rise : rise;
    line.tone = good ? ChangeTone::Green : ChangeTone::Red;
  }
  return line;
}

// Expects the months oldest first, as rankDashboard leaves them; it does not sort them itself.
std::vector<std::string> monthlySeriesOrder(const std::vector<MonthSpending>& months) {
  std::vector<std::string> order;
  for (const MonthSpending& m : months) {
    for (const auto& [id, amount] : m.byCategory) {
      if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
  }
  return order;
}

// With ten positive categories, the eight largest are shown and the other two are folded into the
// hidden count and amount. Stable sorting keeps equal amounts in the month's own order.
MonthTooltip monthTooltip(const MonthSpending& month) {
  std::vector<std::pair<std::string, double>> positive;
  for (const auto& entry : month.byCategory) {
    if (entry.second > 0) positive.push_back(entry);
  }
  std::stable_sort(positive.begin(), positive.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  MonthTooltip tooltip;
  for (std::size_t i = 0; i < positive.size(); ++i) {
    if (i < kMonthTooltipMax) {
      tooltip.shown.push_back(positive[i]);
    } else {
      ++tooltip.hiddenCount;
      tooltip.hiddenAmount += positive[i].second;
    }
  }
  return tooltip;
}

std::string overflowLine(std::size_t hiddenCount, std::string_view amountText) {
  return "+" + std::to_string(hiddenCount) + " smaller " +
         pluralize(static_cast<long long>(hiddenCount), "category", "categories") + " · " +
         std::string(amountText);
}

}  // namespace kesto
