/*
 * Looks for noteworthy spending in the current month and for recurring price rises, and stores
 * what is new as alerts. `detect` takes one snapshot through `loadInputs` and hands it to the
 * detectors in turn, which append to a common list; the velocity check adds its findings at the
 * end. `runDetection` prunes old entries, calls `detect`, and stores the findings that are neither
 * open already nor muted by earlier dismissals, together with the date. `shouldRunDetection` reads
 * that date, so a caller that asks it first runs detection at most once per local day.
 */
#include "insights/anomaly_service.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "common/ids.h"
#include "common/log.h"
#include "currency/currency_format.h"
#include "insights/counting.h"
#include "insights/insight_math.h"
#include "insights/periods.h"
#include "insights/spending_queries.h"
#include "insights/velocity_service.h"
#include "storage/database_settings_store.h"
#include "storage/recurring_store.h"

namespace kesto {
namespace {

constexpr int64_t kAnomalyRetentionDays = 60;

struct WindowRow {
  std::string id;
  std::string date;
  std::string merchant;
  std::string merchantNormalized;
  double amount = 0;
  std::string category;
  std::string month;
  const std::string& shown() const { return merchantShown(merchant, merchantNormalized); }
};

// Everything the detectors read, loaded once at the start of a run.
struct Inputs {
  std::string today;
  std::string month;
  std::vector<WindowRow> window;  // newest first
  // category → month → gross spending; categories in the order the query met them.
  std::vector<std::string> totalCategories;
  std::map<std::string, std::map<std::string, double>> monthTotals;
  std::set<std::string> recurringMerchants;
  // Ids of transactions already named by an open alert; the detectors that report single charges
  // or pairs use them to avoid repeating it.
  std::set<std::string> flagged;
  std::vector<RecurringCharge> activeCharges;
  CategoryMap categories{std::vector<Category>{}};
};

Inputs loadInputs(DatabaseService& service, const Clock& clock) {
  Database& db = service.getDatabase();
  Inputs in;
  in.today = clock.todayLocal();
  in.month = monthKeyOf(in.today);
  // The window holds income as well as expenses, so the detectors check the sign themselves.
  // Descending rowid within a day lets a reverse walk yield storage order.
  db.each(
      "SELECT id, date, merchant, merchant_normalized, amount, category FROM transactions "
      "WHERE is_split = 0 AND category NOT IN ('transfers', 'credit_card_payments') "
      "AND is_excluded = 0 AND date >= $1 ORDER BY date DESC, rowid DESC",
      {monthsBefore(in.today, 6)}, [&](const Row& row) {
        WindowRow r{row.text(0), row.text(1), row.text(2), row.text(3),
                    row.real(4), row.text(5), ""};
        r.month = monthKeyOf(r.date);
        in.window.push_back(std::move(r));
      });
  // The lower bound is moved to the first of its month. The window above can start mid-month,
  // which would cut the oldest month's total short and distort a comparison between months.
  db.each(
      "SELECT category, substr(date, 1, 7) AS month, SUM(ABS(amount)) FROM transactions "
      "WHERE is_split = 0 AND amount < 0 AND category NOT IN ('transfers', "
      "'credit_card_payments') AND is_excluded = 0 AND date >= $1 "
      "GROUP BY category, month ORDER BY month ASC",
      {firstDayOfMonth(monthKeyOf(monthsBefore(in.today, 6)))}, [&](const Row& row) {
        const std::string category = row.text(0);
        // The rows come by month, so a category is listed when its oldest month appears. The
        // grouping gives one row per category and month, which is why the total is assigned and
        // not added.
        if (!in.monthTotals.contains(category)) in.totalCategories.push_back(category);
        in.monthTotals[category][row.text(1)] = row.real(2);
      });
  in.recurringMerchants = recurringMerchants(service);
  in.flagged = openAnomalyTransactionIds(service);
  for (RecurringCharge& charge : listRecurringCharges(service)) {
    if (charge.isActive) in.activeCharges.push_back(std::move(charge));
  }
  in.categories = CategoryMap(getCategories(service));
  return in;
}

Anomaly finding(const Clock& clock, std::string type, std::string severity, std::string title,
                std::string description) {
  Anomaly a;
  a.id = randomUuid();
  a.type = std::move(type);
  a.severity = std::move(severity);
  a.title = std::move(title);
  a.description = std::move(description);
  a.detectedAt = clock.nowIso();
  return a;
}

std::optional<std::string> categoryOrNone(const std::string& id) {
  return id.empty() ? std::nullopt : std::optional<std::string>(id);
}

// The mean of the values above 0 among the three months before `month`; 0 when none.
double previousThreeMonthMean(const std::string& month,
                              const std::function<double(const std::string&)>& valueOf) {
  // Months without a value are left out of the divisor too: 100, 0 and 200 give 150, not 100.
  double sum = 0;
  int count = 0;
  std::string key = month;
  for (int i = 0; i < 3; ++i) {
    // Steps back before reading, so the month itself stays out of its own comparison.
    key = previousMonthKey(key);
    const double value = valueOf(key);
    if (value > 0) {
      sum += value;
      ++count;
    }
  }
  return count > 0 ? sum / count : 0;
}

// Judges this month's expenses against the spread of their category over the whole window, this
// month included. Nine charges of 10 and one of 100 have a mean of 19 and a deviation of 27: 100
// is above 73, the mean plus two deviations, and is reported. It is not above 100, the mean plus
// three, so the severity is medium.
void detectUnusualAmounts(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<const WindowRow*>> byCategory;
  for (const WindowRow& row : in.window) {
    if (row.amount >= 0) continue;
    if (!byCategory.contains(row.category)) order.push_back(row.category);
    byCategory[row.category].push_back(&row);
  }
  for (const std::string& category : order) {
    const auto& rows = byCategory[category];
    if (rows.size() < 5) continue;
    double sum = 0;
    for (const WindowRow* row : rows) sum += std::fabs(row->amount);
    const double mean = sum / rows.size();
    double squares = 0;
    for (const WindowRow* row : rows) {
      squares += (std::fabs(row->amount) - mean) * (std::fabs(row->amount) - mean);
    }
    const double deviation = std::sqrt(squares / rows.size());
    // Identical charges have no spread, so none of them stands out.
    if (deviation == 0) continue;
    for (const WindowRow* row : rows) {
      // Older rows shape the mean but are not reported themselves.
      if (row->month != in.month || in.flagged.contains(row->id)) continue;
      const double amount = std::fabs(row->amount);
      if (amount <= mean + 2 * deviation) continue;
      Anomaly a =
          finding(clock, "unusual_amount", amount > mean + 3 * deviation ? "high" : "medium",
                  "Unusual " + formatCurrency(amount) + " charge at " + row->shown(),
                  "This " + formatCurrency(amount) + " charge at " + row->shown() +
                      " is significantly above your average of " + formatCurrency(mean) +
                      " for this category.");
      a.transactionIds = {row->id};
      a.categoryId = categoryOrNone(row->category);
      a.merchantName = row->shown();
      a.amount = amount;
      out.push_back(std::move(a));
    }
  }
}

// The current month's expenses, oldest first (same-day rows in the order they were stored).
std::vector<const WindowRow*> currentExpensesAscending(const Inputs& in) {
  // The pointers refer to `in.window`, so the inputs must outlive the result. The window is newest
  // first, and walking it backwards gives the ascending order.
  std::vector<const WindowRow*> rows;
  for (auto it = in.window.rbegin(); it != in.window.rend(); ++it) {
    if (it->month == in.month && it->amount < 0) rows.push_back(&*it);
  }
  return rows;
}

// Compares this month's expenses pair by pair and wants the same normalized name, exactly the same
// amount and at most 3 days between them. Three equal charges on one day give three findings, one
// per pair. Recurring merchants are left out, as repeated equal amounts are normal for them.
void detectDuplicates(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  const std::vector<const WindowRow*> rows = currentExpensesAscending(in);
  std::set<std::string> pairs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const WindowRow& first = *rows[i];
      const WindowRow& second = *rows[j];
      // Rows without a merchant name cannot be told apart from unrelated charges.
      if (first.merchantNormalized.empty() ||
          first.merchantNormalized != second.merchantNormalized || first.amount != second.amount ||
          in.recurringMerchants.contains(first.merchantNormalized)) {
        continue;
      }
      const std::optional<int> apart = daysBetween(first.date, second.date);
      if (!apart || std::abs(*apart) > 3) continue;
      // The smaller id goes first, so a pair has one key whichever way round it is met.
      const std::string pair = std::min(first.id, second.id) + "|" + std::max(first.id, second.id);
      if (!pairs.insert(pair).second) continue;
      // One charge already under an open alert is enough to hold the pair back.
      if (in.flagged.contains(first.id) || in.flagged.contains(second.id)) continue;
      const double amount = std::fabs(first.amount);
      Anomaly a = finding(clock, "duplicate_charge", "high",
                          "Potential duplicate charge at " + first.shown(),
                          "Two charges of " + formatCurrency(amount) + " at " + first.shown() +
                              " within 3 days. This may be an accidental double charge.");
      a.transactionIds = {first.id, second.id};
      a.categoryId = categoryOrNone(first.category);
      a.merchantName = first.shown();
      a.amount = amount;
      out.push_back(std::move(a));
    }
  }
}

void detectNewMerchants(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  std::set<std::string> known;
  for (const WindowRow& row : in.window) {
    // Known means seen in another month of the window, whether as an expense or as income.
    if (row.month != in.month) known.insert(row.merchantNormalized);
  }
  std::set<std::string> reported;
  for (const WindowRow* row : currentExpensesAscending(in)) {
    const std::string& merchant = row->merchantNormalized;
    if (merchant.empty() || known.contains(merchant) || reported.contains(merchant) ||
        in.flagged.contains(row->id)) {
      continue;
    }
    // The walk is oldest first and a merchant is noted once reported, so its later charges add no
    // second finding in this run.
    reported.insert(merchant);
    Anomaly a = finding(
        clock, "new_merchant", "low", "New merchant: " + row->shown(),
        "First time seeing a charge from " + row->shown() + ". This is informational only.");
    a.transactionIds = {row->id};
    a.categoryId = categoryOrNone(row->category);
    a.merchantName = row->shown();
    a.amount = std::fabs(row->amount);
    out.push_back(std::move(a));
  }
}

// Sets this month's total against the mean of the previous three months. With 200, nothing and 400
// before, the mean is 300: spending 480 is +60 % and medium, 630 is +110 % and high, and 450 is
// exactly +50 % and not reported.
void detectCategorySpikes(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  for (const std::string& category : in.totalCategories) {
    const std::map<std::string, double>& totals = in.monthTotals.at(category);
    const auto totalOf = [&](const std::string& month) {
      auto it = totals.find(month);
      return it == totals.end() ? 0.0 : it->second;
    };
    const double current = totalOf(in.month);
    if (current == 0) continue;
    const double average = previousThreeMonthMean(in.month, totalOf);
    if (average == 0) continue;
    const double change = (current - average) / average * 100;
    if (change <= 50) continue;
    // An id missing from the category list is shown as it is.
    const std::string name =
        in.categories.contains(category) ? in.categories.lookup(category).name : category;
    Anomaly a =
        finding(clock, "category_spike", change > 100 ? "high" : "medium",
                name + " spending is " + std::to_string(roundWhole(change)) + "% above average",
                name + " spending this month is " + formatCurrency(current) +
                    ", compared to a 3-month average of " + formatCurrency(average) + ".");
    a.categoryId = categoryOrNone(category);
    a.amount = current;
    out.push_back(std::move(a));
  }
}

// Looks only at the last two points of a price history, so a rise is measured from the price just
// before it and older steps play no part. From 10.00 to 10.60 is 6 % and reported; a drop gives a
// negative change and is passed over.
void detectPriceIncreases(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  for (const RecurringCharge& charge : in.activeCharges) {
    const std::optional<std::vector<PricePoint>> history = priceHistoryOf(charge);
    if (!history || history->size() < 2) continue;
    const double newAmount = std::fabs(history->back().amount);
    const double oldAmount = std::fabs((*history)[history->size() - 2].amount);
    if (oldAmount == 0) continue;
    // The allowance keeps an exact 5 % (10.00 → 10.50) at 5 despite binary fractions.
    if ((newAmount - oldAmount) / oldAmount * 100 <= 5 + 1e-9) continue;
    Anomaly a =
        finding(clock, "price_increase", "medium", "Price increase: " + charge.merchantDisplay,
                charge.merchantDisplay + " charged " + formatCurrency(newAmount) + ", up from " +
                    formatCurrency(oldAmount) + ". Your subscription price may have increased.");
    a.categoryId = categoryOrNone(charge.categoryId);
    a.merchantName = charge.merchantDisplay;
    a.amount = newAmount;
    out.push_back(std::move(a));
  }
}

// Adds up weekend expenses per month and compares them like the category check, but over all
// categories together and with a 75 % threshold. Against a mean of 200, 360 is +80 % and reported,
// while 350 is exactly +75 % and not.
void detectWeekendSpikes(const Inputs& in, const Clock& clock, std::vector<Anomaly>& out) {
  std::map<std::string, double> weekendByMonth;
  for (const WindowRow& row : in.window) {
    if (row.amount < 0 && isWeekend(row.date)) weekendByMonth[row.month] += std::fabs(row.amount);
  }
  const auto weekendOf = [&](const std::string& month) {
    auto it = weekendByMonth.find(month);
    return it == weekendByMonth.end() ? 0.0 : it->second;
  };
  const double current = weekendOf(in.month);
  if (current == 0) return;
  const double average = previousThreeMonthMean(in.month, weekendOf);
  if (average == 0 || (current - average) / average * 100 <= 75) return;
  Anomaly a = finding(clock, "pattern_shift", "medium", "Weekend spending spike",
                      "Weekend spending this month is " + formatCurrency(current) +
                          ", compared to a 3-month average of " + formatCurrency(average) + ".");
  a.amount = current;
  out.push_back(std::move(a));
}

// Two types can be muted. A new merchant stays quiet once its name has been dismissed three times;
// a category spike stays quiet for the rest of the month in which it was dismissed, so one
// dismissed on 2024-05-03 can return in June. Other types pass through.
bool mutedByPreference(const Anomaly& a, const std::vector<AnomalyPreference>& preferences,
                       const std::string& month) {
  for (const AnomalyPreference& p : preferences) {
    if (p.type != a.type) continue;
    if (a.type == "new_merchant" && a.merchantName && p.merchantPattern == a.merchantName &&
        p.dismissCount >= 3) {
      return true;
    }
    if (a.type == "category_spike" && a.categoryId && p.categoryId == a.categoryId &&
        p.lastDismissed.starts_with(month)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Identifies a finding by type and transactions, leaving out the id and time, which are new in
// each run. The transaction ids are sorted on a copy, so charges b and a give
// "duplicate_charge|a,b" in either order.
std::string anomalyKey(const Anomaly& anomaly) {
  std::vector<std::string> ids = anomaly.transactionIds;
  std::sort(ids.begin(), ids.end());
  std::string key = anomaly.type + "|";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) key += ",";
    key += ids[i];
  }
  return key;
}

// Gives one line such as "2 new alerts: A, B", or no value for an empty list, so the caller can
// tell that there is nothing to announce.
std::optional<std::string> anomalyAnnouncement(const std::vector<Anomaly>& found) {
  if (found.empty()) return std::nullopt;
  std::string titles;
  for (const Anomaly& a : found) {
    if (!titles.empty()) titles += ", ";
    titles += a.title;
  }
  return std::to_string(found.size()) + " new alert" + (found.size() > 1 ? "s" : "") + ": " +
         titles;
}

bool AnomalyService::shouldRunDetection() const {
  const std::optional<std::string> last = getSetting(database_, kDbSettingLastAnomalyDetection);
  // Both dates are "yyyy-MM-dd" text, so the comparison follows the calendar. A missing date lets
  // detection run; today's date holds it back until tomorrow.
  return !last || *last < clock_.todayLocal();
}

std::vector<Anomaly> AnomalyService::detect() const {
  const Inputs in = loadInputs(database_, clock_);
  std::vector<Anomaly> found;
  detectUnusualAmounts(in, clock_, found);
  detectDuplicates(in, clock_, found);
  detectNewMerchants(in, clock_, found);
  detectCategorySpikes(in, clock_, found);
  detectPriceIncreases(in, clock_, found);
  detectWeekendSpikes(in, clock_, found);
  // Takes the month from the snapshot, so this check looks at the same month as the others even if
  // the date changes meanwhile.
  for (Anomaly& a : VelocityService(database_, clock_).detectVelocityAnomalies(in.month)) {
    found.push_back(std::move(a));
  }
  return found;
}

std::vector<Anomaly> AnomalyService::runDetection() const {
  pruneAnomalies(database_, clock_, kAnomalyRetentionDays);
  // Detection runs before the transaction opens, so its reading and arithmetic do not hold the
  // transaction open.
  const std::vector<Anomaly> found = detect();
  const std::string today = clock_.todayLocal();
  const std::string month = monthKeyOf(today);

  std::vector<Anomaly> stored;
  // All or nothing: a failure half-way stores no finding and leaves the date unwritten, so
  // the next check runs again.
  database_.getDatabase().transaction([&] {
    std::set<std::string> openKeys;
    for (const Anomaly& a : listAnomalies(database_)) {
      if (!a.isDismissed) openKeys.insert(anomalyKey(a));
    }
    const std::vector<AnomalyPreference> preferences = listAnomalyPreferences(database_);
    for (const Anomaly& a : found) {
      const std::string key = anomalyKey(a);
      if (openKeys.contains(key) || mutedByPreference(a, preferences, month)) continue;
      insertAnomaly(database_, a);
      openKeys.insert(key);
      stored.push_back(a);
    }
    // Written even when nothing is stored, so a quiet day counts as checked.
    setSetting(database_, kDbSettingLastAnomalyDetection, today);
  });
  return stored;
}

}  // namespace kesto
