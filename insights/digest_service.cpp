/*
 * Turns stored transactions, recurring charges and budget goals into one month's digest, a model
 * prompt built from a finished digest, and a month-by-month trend series. The month and the one
 * before it run through the same totals helper, so their changes compare figures counted by one
 * rule. The order in which categories and merchants are first met is carried along and settles
 * ties in the rankings. The commentary methods only pass text to and from storage by month;
 * nothing here calls the model.
 */
#include "insights/digest_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "categorization/category_rules.h"
#include "insights/counting.h"
#include "insights/insight_math.h"
#include "insights/periods.h"
#include "insights/spending_queries.h"
#include "storage/budget_store.h"
#include "storage/recurring_store.h"
#include "storage/summary_store.h"

namespace kesto {
namespace {

constexpr const char* kInsightsSystemText =
    "You are a personal finance analyst. Given the following monthly spending summary, "
    "provide: 3-5 natural language observations, 1-2 actionable suggestions for next month, "
    "and a one-sentence overall assessment. Be specific with numbers. Be concise.";

// `order` and both maps gain a category together, so walking `order` visits each key once and a
// lookup by `at` in the counts cannot miss.
struct MonthTotals {
  double income = 0;
  double expenses = 0;
  // Net spending and row count per category, categories in the order first met.
  std::vector<std::string> order;
  std::map<std::string, double> byCategory;
  std::map<std::string, int64_t> countByCategory;
  // Gives 0 for a category the month did not have, which lets one month be asked about another
  // month's categories.
  double categoryTotal(const std::string& id) const {
    auto it = byCategory.find(id);
    return it == byCategory.end() ? 0 : it->second;
  }
};

MonthTotals totalsOf(const std::vector<Transaction>& rows, const CategoryMap& categories) {
  MonthTotals t;
  for (const Transaction& row : rows) {
    const Contribution c = countRow(row, categories, CountingScope::Analyses);
    t.income += c.income;
    t.expenses += c.spending;
    // A row with no counted spending left enters neither the amounts nor the row counts, so every
    // listed category has a total above zero.
    if (row.amount < 0 && c.spending > 0) {
      // This test has to come before the addition below, which itself creates the key; after it,
      // `order` would stay empty.
      if (!t.byCategory.contains(row.category)) t.order.push_back(row.category);
      t.byCategory[row.category] += c.spending;
      ++t.countByCategory[row.category];
    }
  }
  return t;
}

// Rows with amount < 0 outside the non-spending categories, fully reimbursed ones included.
bool isCountedExpenseRow(const Transaction& row) {
  return row.amount < 0 && !isNonSpendingCategory(row.category, row.isExcluded);
}

}  // namespace

// Sends a reduced digest: the budget summary, price increases, new recurring charges, savings
// change and transaction count are left out.
ModelPrompt digestInsightsPrompt(const MonthlyDigest& d) {
  OrderedJson breakdown = OrderedJson::array();
  // generateDigest sorts the breakdown by amount, so the cut keeps the largest ten; of 14
  // categories the four smallest are not sent.
  for (std::size_t i = 0; i < d.categoryBreakdown.size() && i < 10; ++i) {
    const DigestCategory& c = d.categoryBreakdown[i];
    breakdown.push_back(OrderedJson{{"name", c.categoryName},
                                    {"amount", c.amount},
                                    {"percentage", c.percentage},
                                    {"changeFromLastMonth", c.changeFromLastMonth}});
  }
  // An absent change is sent as an explicit null, so the key is present in every prompt.
  const auto change = [](const std::optional<CategoryChange>& c) -> OrderedJson {
    if (!c) return nullptr;
    return OrderedJson{
        {"category", c->category}, {"changePercent", c->changePercent}, {"amount", c->amount}};
  };
  OrderedJson user;
  user["month"] = d.month;
  user["totalIncome"] = d.totalIncome;
  user["totalExpenses"] = d.totalExpenses;
  user["netSavings"] = d.netSavings;
  user["savingsRate"] = d.savingsRate;
  user["expensesChange"] = d.expensesChange;
  user["incomeChange"] = d.incomeChange;
  user["categoryBreakdown"] = std::move(breakdown);
  user["largestExpense"] = OrderedJson{{"merchant", d.largestExpense.merchant},
                                       {"amount", d.largestExpense.amount},
                                       {"date", d.largestExpense.date},
                                       {"category", d.largestExpense.category}};
  user["mostFrequentMerchant"] = OrderedJson{{"merchant", d.mostFrequentMerchant.merchant},
                                             {"count", d.mostFrequentMerchant.count},
                                             {"totalAmount", d.mostFrequentMerchant.totalAmount}};
  user["biggestCategoryIncrease"] = change(d.biggestCategoryIncrease);
  user["biggestCategoryDecrease"] = change(d.biggestCategoryDecrease);
  // Only the number of new merchants goes to the model, not their names.
  user["newMerchants"] = d.newMerchants.size();
  user["totalRecurringCost"] = d.totalRecurringCost;
  return ModelPrompt{kInsightsSystemText, toJsonText(user, 2)};
}

MonthlyDigest DigestService::generateDigest(const std::string& month) const {
  const std::vector<Transaction> rows = getMonthTransactions(database_, month);
  const std::vector<Transaction> previousRows = getPreviousMonthTransactions(database_, month);
  const std::set<std::string> seenBefore =
      getMerchantsSeenBefore(database_, firstDayOfMonth(month));
  const CategoryMap categories(getCategories(database_));
  const std::vector<RecurringCharge> charges = listRecurringCharges(database_);
  const std::vector<BudgetGoal> goals = listActiveBudgetGoals(database_);

  MonthlyDigest d;
  d.month = month;
  const MonthTotals now = totalsOf(rows, categories);
  const MonthTotals before = totalsOf(previousRows, categories);
  d.totalIncome = now.income;
  d.totalExpenses = now.expenses;
  d.netSavings = now.income - now.expenses;
  // Income 4000 and expenses 3000 give 1000 / 4000 * 100 = 25; spending above income gives a
  // negative rate. Without income the rate is 0, which avoids dividing by zero.
  d.savingsRate = now.income > 0 ? d.netSavings / now.income * 100 : 0;
  // Counts every loaded row, also those that add nothing to income or expenses, so it can exceed
  // the sum of the category counts.
  d.transactionCount = static_cast<int64_t>(rows.size());
  d.expensesChange = percentChange(now.expenses, before.expenses);
  d.incomeChange = percentChange(now.income, before.income);
  const double previousNet = before.income - before.expenses;
  // A previous month that overspent is passed as a base of 0: 3000 in and 3400 out would be -400,
  // and a change measured against a negative base would have a misleading sign.
  d.savingsChange = percentChange(d.netSavings, previousNet > 0 ? previousNet : 0);

  for (const std::string& id : now.order) {
    DigestCategory c;
    c.categoryId = id;
    c.categoryName = categories.lookup(id).name;
    c.categoryColor = categories.lookup(id).color;
    c.amount = now.categoryTotal(id);
    c.percentage = now.expenses > 0 ? c.amount / now.expenses * 100 : 0;
    c.changeFromLastMonth = percentChange(c.amount, before.categoryTotal(id));
    c.transactionCount = now.countByCategory.at(id);
    d.categoryBreakdown.push_back(std::move(c));
  }
  // The stable sort keeps categories of equal amount in the order the rows first named them.
  std::stable_sort(
      d.categoryBreakdown.begin(), d.categoryBreakdown.end(),
      [](const DigestCategory& a, const DigestCategory& b) { return a.amount > b.amount; });

  double largest = 0;
  for (const Transaction& row : rows) {
    // The shared filter lets fully reimbursed rows through, so they are dropped here: nothing was
    // spent in the end.
    if (!isCountedExpenseRow(row) || netAmount(row) >= 0) continue;
    const double amount = std::fabs(netAmount(row));
    // Strictly greater, so the first of several equal expenses stays. With no qualifying row the
    // digest keeps its empty default.
    if (amount > largest) {
      largest = amount;
      d.largestExpense = LargestExpense{merchantShown(row.merchant, row.merchantNormalized), amount,
                                        row.date, categories.lookup(row.category).name};
    }
  }

  std::vector<std::string> merchantOrder;
  std::map<std::string, FrequentMerchant> merchants;
  for (const Transaction& row : rows) {
    if (!isCountedExpenseRow(row)) continue;
    // Grouping prefers the normalized name, so different raw spellings of one merchant are counted
    // together. The largest expense above prefers the raw text instead.
    const std::string key = row.merchantNormalized.empty() ? row.merchant : row.merchantNormalized;
    if (key.empty()) continue;
    auto [it, added] = merchants.try_emplace(key, FrequentMerchant{key, 0, 0});
    if (added) merchantOrder.push_back(key);
    // Each row counts as one purchase whatever was paid back; only the amount added below is net.
    ++it->second.count;
    it->second.totalAmount += std::fabs(netAmount(row));
  }
  for (const std::string& key : merchantOrder) {
    // Walking in first-met order with a strict comparison gives a tie to the merchant met first;
    // walking the map would give it to the first by name.
    if (merchants[key].count > d.mostFrequentMerchant.count)
      d.mostFrequentMerchant = merchants[key];
  }

  for (const std::string& id : now.order) {
    const double current = now.categoryTotal(id);
    const double previous = before.categoryTotal(id);
    // A category without spending last month has no base to compare with, so it can never be the
    // biggest increase.
    if (current == 0 || previous == 0) continue;
    const double change = percentChange(current, previous);
    if (change > 0 &&
        (!d.biggestCategoryIncrease || change > d.biggestCategoryIncrease->changePercent)) {
      d.biggestCategoryIncrease =
          CategoryChange{categories.lookup(id).name, change, current - previous};
    }
    // Decreases are stored as positive sizes, hence the sign flips: a change of -40 is kept as 40,
    // and a fall from 200 to 120 as an amount of 80.
    if (change < 0 &&
        (!d.biggestCategoryDecrease || -change > d.biggestCategoryDecrease->changePercent)) {
      d.biggestCategoryDecrease =
          CategoryChange{categories.lookup(id).name, -change, previous - current};
    }
  }

  std::set<std::string> listed;
  for (const Transaction& row : rows) {
    const std::string& merchant = row.merchantNormalized;
    // The insert comes last so that only merchants passing the first two tests are recorded; it
    // fails on a repeat, which lists each new merchant once.
    if (merchant.empty() || seenBefore.contains(merchant) || !listed.insert(merchant).second)
      continue;
    d.newMerchants.push_back(merchant);
  }

  // Day 31 for every month: the comparison is on text, so it closes any month.
  const std::string monthStart = firstDayOfMonth(month);
  const std::string monthEnd = month + "-31";
  for (const RecurringCharge& charge : charges) {
    if (!charge.isActive) continue;
    // Every active charge adds its monthly share, whether or not it was first seen in this month.
    d.totalRecurringCost += monthlyEquivalent(charge);
    if (charge.firstSeenDate >= monthStart && charge.firstSeenDate <= monthEnd) {
      d.newRecurringCharges.push_back({charge.merchantDisplay, charge.typicalAmount});
    }
    const std::optional<std::vector<PricePoint>> history = priceHistoryOf(charge);
    // A rise needs two points, and only the last two are compared: 9.99 followed by 11.99 is
    // reported with both amounts.
    if (history && history->size() >= 2) {
      const PricePoint& last = history->back();
      const PricePoint& earlier = (*history)[history->size() - 2];
      if (last.amount > earlier.amount && last.date >= monthStart) {
        d.priceIncreases.push_back({charge.merchantDisplay, earlier.amount, last.amount});
      }
    }
  }

  // Without active goals the summary stays none, distinct from a summary of zeros, and the
  // spending query is skipped.
  if (!goals.empty()) {
    const std::map<std::string, double> spending = getCategorySpendingForMonth(database_, month);
    BudgetSummary summary;
    for (const BudgetGoal& goal : goals) {
      auto it = spending.find(goal.categoryId);
      const double spent = it == spending.end() ? 0 : it->second;
      summary.totalBudgeted += goal.monthlyLimit;
      summary.totalActual += spent;
      // Spending exactly at the limit is still on track, as is a goal whose category had no
      // spending.
      if (spent > goal.monthlyLimit) {
        ++summary.categoriesOverBudget;
      } else {
        ++summary.categoriesOnTrack;
      }
    }
    d.budgetSummary = summary;
  }
  return d;
}

std::vector<TrendPoint> DigestService::generateTrendsData() const {
  const std::vector<std::string> months = getMonthsWithData(database_);
  std::map<std::string, MonthlySummary> summaries;
  // Moving the summary into the map is sound although its own month is the key: the key is looked
  // up before the move assignment runs.
  for (MonthlySummary& s : getMonthlySummaries(database_)) summaries[s.month] = std::move(s);
  const CategoryMap categories(getCategories(database_));

  std::vector<TrendPoint> trends;
  for (const std::string& month : months) {
    TrendPoint p;
    p.month = month;
    p.monthLabel = formatMonthLabel(month);
    // Stays in place when the month has no summary or its summary names no top category.
    p.topCategory = "Uncategorized";
    if (auto it = summaries.find(month); it != summaries.end()) {
      p.income = it->second.totalIncome;
      p.expenses = it->second.totalExpenses;
      if (!it->second.topCategory.empty()) {
        p.topCategory = categories.lookup(it->second.topCategory).name;
      }
    } else {
      // The summaries list only months with counted spending; a month of income alone still
      // shows its income.
      for (const Transaction& row : getMonthTransactions(database_, month)) {
        // Expenses stay 0 on this path, so an income of 500 gives a net of 500 and a savings rate
        // of 100.
        p.income += countRow(row, categories, CountingScope::Analyses).income;
      }
    }
    p.net = p.income - p.expenses;
    p.savingsRate = p.income > 0 ? p.net / p.income * 100 : 0;
    trends.push_back(std::move(p));
  }
  return trends;
}

std::optional<std::string> DigestService::storedInsights(const std::string& month) const {
  return getDigestInsights(database_, month);
}

void DigestService::saveInsights(const std::string& month, const std::string& text) const {
  saveDigestInsights(database_, clock_, month, text);
}

void DigestService::deleteInsights(const std::string& month) const {
  deleteDigestInsights(database_, month);
}

}  // namespace kesto
