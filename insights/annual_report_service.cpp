/*
 * Sums up one calendar year from stored transactions, recurring charges and budget goals, and
 * turns that summary into the request for a written year-in-review. `generateAnnualReport` loads
 * its main inputs first and then derives one section after another, with later blocks reusing
 * figures from earlier ones. The written review is not produced here: a report carries the text
 * stored for its year, `annualSummaryPrompt` builds the request from a finished report, and
 * `saveSummary` stores the answer for later reports.
 */
#include "insights/annual_report_service.h"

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

// Pads the year to four digits, so 987 becomes "0987". Keys built from it are compared as text
// with stored dates, and that follows the calendar only when the widths match.
std::string yearText(int year) {
  std::string text = std::to_string(year);
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// Net spending per category of the year's expense rows (outside the non-spending categories,
// with something left after reimbursement).
std::map<std::string, double> categoryTotals(const std::vector<Transaction>& rows) {
  std::map<std::string, double> totals;
  for (const Transaction& row : rows) {
    if (row.amount >= 0 || isNonSpendingCategory(row.category, row.isExcluded)) continue;
    const double net = netAmount(row);
    // Spending is kept as a positive number. A category whose rows are all fully reimbursed gets
    // no entry, so a total found in the map is above 0.
    if (net < 0) totals[row.category] += -net;
  }
  return totals;
}

// Compares the half-years with a 10 % dead band: 200 then 230 is +15 % and "up", 200 then 210 is
// +5 % and "stable". The zero cases come first because the division needs a first half other than
// 0.
std::string trendOf(double firstHalf, double secondHalf) {
  if (firstHalf == 0 && secondHalf == 0) return "stable";
  if (firstHalf == 0) return "up";
  if (secondHalf == 0) return "down";
  const double change = (secondHalf - firstHalf) / firstHalf * 100;
  if (change > 10) return "up";
  if (change < -10) return "down";
  return "stable";
}

std::string merchantKey(const Transaction& row) {
  return row.merchantNormalized.empty() ? row.merchant : row.merchantNormalized;
}

// Only the four listed frequencies are converted. With another one the typical amount is taken as
// monthly, so 20 stays 20 and becomes 240 for the year.
double monthlyAmountOf(const RecurringCharge& charge) {
  static const std::set<std::string> known{"weekly", "monthly", "quarterly", "annual"};
  return known.contains(charge.frequency) ? monthlyEquivalent(charge) : charge.typicalAmount;
}

// The highlights and the budget performance as the model reads them, in a fixed order.
OrderedJson highlightsJson(const AnnualHighlights& h) {
  OrderedJson json;
  json["biggestExpenseMonth"] =
      OrderedJson{{"month", h.biggestExpenseMonth.month}, {"amount", h.biggestExpenseMonth.amount}};
  json["cheapestMonth"] =
      OrderedJson{{"month", h.cheapestMonth.month}, {"amount", h.cheapestMonth.amount}};
  json["mostExpensiveDay"] = OrderedJson{{"date", h.mostExpensiveDay.date},
                                         {"amount", h.mostExpensiveDay.amount},
                                         {"transactions", h.mostExpensiveDay.transactions}};
  json["longestSpendFreeStreak"] = OrderedJson{{"days", h.longestSpendFreeStreak.days},
                                               {"startDate", h.longestSpendFreeStreak.startDate},
                                               {"endDate", h.longestSpendFreeStreak.endDate}};
  json["mostFrequentMerchant"] =
      OrderedJson{{"name", h.mostFrequentMerchant.name}, {"count", h.mostFrequentMerchant.count}};
  json["newMerchantsCount"] = h.newMerchantsCount;
  json["categoriesUsed"] = h.categoriesUsed;
  return json;
}

OrderedJson budgetJson(const std::optional<BudgetPerformance>& b) {
  if (!b) return nullptr;
  OrderedJson json;
  json["categoriesTracked"] = b->categoriesTracked;
  json["monthsOnBudget"] = b->monthsOnBudget;
  json["monthsOverBudget"] = b->monthsOverBudget;
  json["totalSavedVsBudget"] = b->totalSavedVsBudget;
  return json;
}

}  // namespace

// Measures the gap from January 1 to the first date, those between neighbouring dates, and the one
// from the last date to December 31. With 2023-01-10 and 2023-01-20 these are 9, 9 and 345 days,
// so the answer runs from 2023-01-21 to 2023-12-31. The dates must be ascending and inside the
// year, since nothing here sorts them.
SpendFreeStreak longestSpendFreeStreak(int year, const std::vector<std::string>& dates) {
  const std::string first = yearText(year) + "-01-01";
  const std::string last = yearText(year) + "-12-31";
  if (dates.empty()) return {365, first, last};
  // Dereferences the parsed date unchecked, so it may be called only with dates that passed the
  // filter below.
  const auto shifted = [](const std::string& date, int days) {
    return formatIsoDate(*parseIsoDate(date) + days);
  };
  std::vector<std::string> valid;
  for (const std::string& date : dates) {
    if (parseIsoDate(date)) valid.push_back(date);
  }
  if (valid.empty()) return {365, first, last};

  SpendFreeStreak best;
  const auto consider = [&](int days, const std::string& start, const std::string& end) {
    // The strict comparison keeps the earlier of two equally long runs and drops gaps of 0 days or
    // less, which come from consecutive or repeated dates. If no day is free, the result keeps 0
    // days and empty dates.
    if (days > best.days) best = {days, start, end};
  };
  consider(*daysBetween(first, valid.front()), first, shifted(valid.front(), -1));
  for (std::size_t i = 1; i < valid.size(); ++i) {
    // Both ends are spending days, so one is taken off: the 10th and the 20th are 10 days apart
    // with 9 free days between them, the 11th to the 19th.
    consider(*daysBetween(valid[i - 1], valid[i]) - 1, shifted(valid[i - 1], 1),
             shifted(valid[i], -1));
  }
  consider(*daysBetween(valid.back(), last), shifted(valid.back(), 1), last);
  return best;
}

// Sends a condensed report: the first five categories and merchants, which are the largest because
// the report lists them by falling total. The monthly breakdown and the recurring charges are not
// sent.
ModelPrompt annualSummaryPrompt(const AnnualReport& r) {
  OrderedJson categories = OrderedJson::array();
  for (std::size_t i = 0; i < r.categoryRanking.size() && i < 5; ++i) {
    const AnnualCategory& c = r.categoryRanking[i];
    categories.push_back(
        OrderedJson{{"name", c.name}, {"total", c.total}, {"percentage", c.percentage}});
  }
  OrderedJson merchants = OrderedJson::array();
  for (std::size_t i = 0; i < r.topMerchants.size() && i < 5; ++i) {
    const AnnualMerchant& m = r.topMerchants[i];
    merchants.push_back(OrderedJson{{"name", m.name}, {"total", m.total}, {"count", m.count}});
  }
  OrderedJson user;
  user["year"] = r.year;
  user["totalIncome"] = r.totalIncome;
  user["totalExpenses"] = r.totalExpenses;
  user["netSavings"] = r.netSavings;
  user["savingsRate"] = r.savingsRate;
  user["transactionCount"] = r.transactionCount;
  user["topCategories"] = std::move(categories);
  user["topMerchants"] = std::move(merchants);
  user["highlights"] = highlightsJson(r.highlights);
  user["budgetPerformance"] = budgetJson(r.budgetPerformance);
  return ModelPrompt{"Write a 150-word financial year-in-review for " + std::to_string(r.year) +
                         ". Be specific, reference actual numbers. Tone: informative and "
                         "encouraging, like a personal financial advisor recap. Include 2-3 "
                         "specific actionable observations.",
                     toJsonText(user, 2)};
}

AnnualReport AnnualReportService::generateAnnualReport(int year) const {
  const std::vector<Transaction> rows = getYearTransactions(database_, year);
  const std::vector<Transaction> lastYearRows = getYearTransactions(database_, year - 1);
  const CategoryMap categories(getCategories(database_));
  const std::vector<RecurringCharge> charges = listRecurringCharges(database_);
  const std::vector<BudgetGoal> goals = listActiveBudgetGoals(database_);
  const std::set<std::string> seenBefore =
      getMerchantsSeenBefore(database_, yearText(year) + "-01-01");
  const std::vector<DailySpending> daily = getDailySpending(database_, year);

  AnnualReport r;
  r.year = year;
  r.transactionCount = static_cast<int64_t>(rows.size());
  r.statementsProcessed = getStatementCountForYear(database_, year);

  // Totals and the month-by-month breakdown.
  std::vector<std::string> monthKeys;
  std::map<std::string, std::size_t> monthIndex;
  // All twelve months are created up front, so a month without rows still appears with zeros, and
  // an index here matches the one in `monthCategories`.
  for (int m = 1; m <= 12; ++m) {
    const std::string key = yearText(year) + (m < 10 ? "-0" : "-") + std::to_string(m);
    monthIndex[key] = monthKeys.size();
    monthKeys.push_back(key);
    r.monthlyBreakdown.push_back(AnnualMonth{key, 0, 0, 0, ""});
  }
  // Per month, spending per category in the order the categories were first met.
  std::vector<std::vector<std::pair<std::string, double>>> monthCategories(12);
  for (const Transaction& row : rows) {
    const Contribution c = countRow(row, categories, CountingScope::Analyses);
    r.totalIncome += c.income;
    r.totalExpenses += c.spending;
    auto at = monthIndex.find(monthKeyOf(row.date));
    // A row whose month has no entry still counts in the year's totals above, but in no month.
    if (at == monthIndex.end()) continue;
    AnnualMonth& month = r.monthlyBreakdown[at->second];
    month.income += c.income;
    month.expenses += c.spending;
    if (c.spending > 0) {
      auto& list = monthCategories[at->second];
      // Searching a list keeps the order of first meeting, which decides ties for the top category
      // below; a map would order by id.
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const auto& entry) { return entry.first == row.category; });
      if (it == list.end()) {
        list.emplace_back(row.category, c.spending);
      } else {
        it->second += c.spending;
      }
    }
  }
  r.netSavings = r.totalIncome - r.totalExpenses;
  // A percentage of income: 5000 in and 4000 out give 20. Without income the rate is 0 instead of
  // a division by zero; with more spent than earned it is negative.
  r.savingsRate = r.totalIncome > 0 ? r.netSavings / r.totalIncome * 100 : 0;
  int monthsWithExpenses = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    AnnualMonth& month = r.monthlyBreakdown[i];
    month.net = month.income - month.expenses;
    if (month.expenses > 0) ++monthsWithExpenses;
    const std::pair<std::string, double>* top = nullptr;
    for (const auto& entry : monthCategories[i]) {
      if (!top || entry.second > top->second) top = &entry;
    }
    if (top) month.topCategory = categories.lookup(top->first).name;
  }

  // Category ranking with half-year trend and change against last year.
  const std::map<std::string, double> totals = categoryTotals(rows);
  const std::map<std::string, double> lastYear = categoryTotals(lastYearRows);
  std::map<std::string, std::pair<double, double>> halves;
  for (const Transaction& row : rows) {
    if (row.amount >= 0 || isNonSpendingCategory(row.category, row.isExcluded)) continue;
    // Month keys compare as text, so "2023-06" is still in the first half and "2023-07" is not.
    const bool firstHalf = monthKeyOf(row.date) <= yearText(year) + "-06";
    (firstHalf ? halves[row.category].first : halves[row.category].second) +=
        std::fabs(netAmount(row));
  }
  for (const auto& [id, total] : totals) {
    AnnualCategory c;
    c.categoryId = id;
    c.name = categories.lookup(id).name;
    c.color = categories.lookup(id).color;
    c.total = total;
    c.percentage = r.totalExpenses > 0 ? total / r.totalExpenses * 100 : 0;
    // The average runs over months with spending, not over twelve: 600 in a year with four such
    // months gives 150. The lower bound of 1 avoids a division by zero.
    c.monthlyAverage = total / std::max(monthsWithExpenses, 1);
    // The change stays unset, not 0, for a category without spending last year, since there is
    // nothing to measure against.
    if (auto it = lastYear.find(id); it != lastYear.end() && it->second > 0) {
      c.yearOverYearChange = percentChange(total, it->second);
    }
    c.trend = trendOf(halves[id].first, halves[id].second);
    r.categoryRanking.push_back(std::move(c));
  }
  std::stable_sort(
      r.categoryRanking.begin(), r.categoryRanking.end(),
      [](const AnnualCategory& a, const AnnualCategory& b) { return a.total > b.total; });

  // Top merchants, and the merchant counts of the highlights.
  struct MerchantTally {
    double total = 0;
    int64_t count = 0;
    std::vector<std::pair<std::string, int64_t>> categories;  // in the order first met
  };
  std::vector<std::string> merchantOrder;
  std::map<std::string, MerchantTally> merchants;
  std::vector<std::string> frequentOrder;
  std::map<std::string, int64_t> frequent;
  std::set<std::string> categoriesUsed;
  for (const Transaction& row : rows) {
    if (row.amount >= 0 || isNonSpendingCategory(row.category, row.isExcluded)) continue;
    categoriesUsed.insert(row.category);
    const std::string key = merchantKey(row);
    if (key.empty()) continue;
    // Counted before the net amount is checked, so a fully reimbursed purchase still counts here
    // while it is absent from the tally below. The most frequent merchant can therefore show a
    // higher count than its entry in `topMerchants`.
    if (frequent[key]++ == 0) frequentOrder.push_back(key);
    const double net = netAmount(row);
    if (net >= 0) continue;
    auto [it, added] = merchants.try_emplace(key);
    if (added) merchantOrder.push_back(key);
    MerchantTally& tally = it->second;
    tally.total += -net;
    ++tally.count;
    auto category = std::find_if(tally.categories.begin(), tally.categories.end(),
                                 [&](const auto& entry) { return entry.first == row.category; });
    if (category == tally.categories.end()) {
      tally.categories.emplace_back(row.category, 1);
    } else {
      ++category->second;
    }
  }
  for (const std::string& key : merchantOrder) {
    const MerchantTally& tally = merchants[key];
    const std::pair<std::string, int64_t>* top = nullptr;
    for (const auto& entry : tally.categories) {
      if (!top || entry.second > top->second) top = &entry;
    }
    r.topMerchants.push_back(
        AnnualMerchant{key, tally.total, tally.count, categories.lookup(top->first).name});
  }
  std::stable_sort(
      r.topMerchants.begin(), r.topMerchants.end(),
      [](const AnnualMerchant& a, const AnnualMerchant& b) { return a.total > b.total; });
  // Cut only after sorting; otherwise the first ten met would remain instead of the ten largest.
  if (r.topMerchants.size() > 10) r.topMerchants.resize(10);

  // Recurring charges that existed in the year, with the price changes made in it.
  const std::string yearEnd = yearText(year) + "-12-31";
  const std::string yearPrefix = yearText(year) + "-";
  for (const RecurringCharge& charge : charges) {
    if (!charge.isActive || charge.firstSeenDate > yearEnd) continue;
    AnnualRecurringCharge entry;
    entry.merchant = charge.merchantDisplay;
    entry.monthlyAmount = monthlyAmountOf(charge);
    entry.annualTotal = entry.monthlyAmount * 12;
    if (const auto history = priceHistoryOf(charge)) {
      // Starts at the second point because a change needs a predecessor, which may lie in an
      // earlier year: 9.99 from 2022-11 followed by 11.99 on 2023-02-01 is a change of 2023.
      // Points that repeat the amount are skipped.
      for (std::size_t i = 1; i < history->size(); ++i) {
        const PricePoint& earlier = (*history)[i - 1];
        const PricePoint& later = (*history)[i];
        if (later.date.starts_with(yearPrefix) && later.amount != earlier.amount) {
          entry.priceChanges.push_back({later.date, earlier.amount, later.amount});
        }
      }
    }
    r.recurringCharges.push_back(std::move(entry));
  }

  // Highlights.
  AnnualHighlights& h = r.highlights;
  const AnnualMonth* biggest = nullptr;
  const AnnualMonth* cheapest = nullptr;
  for (const AnnualMonth& month : r.monthlyBreakdown) {
    // Months without spending are left out, or an empty month would win as the cheapest.
    if (month.expenses <= 0) continue;
    if (!biggest || month.expenses > biggest->expenses) biggest = &month;
    if (!cheapest || month.expenses < cheapest->expenses) cheapest = &month;
  }
  // The first month with spending sets both pointers, so checking one covers both. They point into
  // `monthlyBreakdown`, which must not grow while they are in use.
  if (biggest) {
    h.biggestExpenseMonth = {biggest->month, biggest->expenses};
    h.cheapestMonth = {cheapest->month, cheapest->expenses};
  }
  const DailySpending* mostExpensive = nullptr;
  std::vector<std::string> spendingDates;
  for (const DailySpending& day : daily) {
    spendingDates.push_back(day.date);
    if (!mostExpensive || day.total > mostExpensive->total) mostExpensive = &day;
  }
  if (mostExpensive) {
    h.mostExpensiveDay = {mostExpensive->date, mostExpensive->total, mostExpensive->count};
  }
  h.longestSpendFreeStreak = longestSpendFreeStreak(year, spendingDates);
  for (const std::string& key : frequentOrder) {
    // Ties go to the merchant met first; the starting count of 0 lets the first key in.
    if (frequent[key] > h.mostFrequentMerchant.count) h.mostFrequentMerchant = {key, frequent[key]};
    if (!seenBefore.contains(key)) ++h.newMerchantsCount;
  }
  h.categoriesUsed = static_cast<int64_t>(categoriesUsed.size());

  // Budget performance: every month of the year against the goals' limits together.
  if (!goals.empty()) {
    BudgetPerformance b;
    b.categoriesTracked = static_cast<int64_t>(goals.size());
    double limits = 0;
    // The goals are judged as one pool: limits of 300 and 200 make 500, and spending of 350 and
    // 100 makes 450, so the month is on budget and adds 50 although the first category is over its
    // own limit.
    for (const BudgetGoal& goal : goals) limits += goal.monthlyLimit;
    for (const std::string& month : monthKeys) {
      const std::map<std::string, double> spending = getCategorySpendingForMonth(database_, month);
      double spent = 0;
      for (const BudgetGoal& goal : goals) {
        if (auto it = spending.find(goal.categoryId); it != spending.end()) spent += it->second;
      }
      if (spent <= limits) {
        ++b.monthsOnBudget;
        // Months over the limit subtract nothing, so this sums what was left in the months within
        // it.
        b.totalSavedVsBudget += limits - spent;
      } else {
        ++b.monthsOverBudget;
      }
    }
    r.budgetPerformance = b;
  }

  // Reads the text stored for the year; building a report does not ask the model.
  r.aiSummary = getAnnualSummary(database_, year);
  return r;
}

void AnnualReportService::saveSummary(int year, const std::string& text) const {
  saveAnnualSummary(database_, clock_, year, text);
}

void AnnualReportService::deleteSummary(int year) const {
  deleteAnnualSummary(database_, year);
}

}  // namespace kesto
