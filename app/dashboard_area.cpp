/*
 * Keeps the dashboard's chosen period and turns the stored rows into the figures, texts and chart
 * entries shown for it. Changing the period or the transfer switch only records the choice;
 * loadDashboard computes the figures, and state() formats them into a cached view when next asked.
 * A change of the transactions triggers a reload once the dashboard has been loaded. Clicks on a
 * category, merchant or month leave through events that narrow the Transactions page and then
 * navigate to it. registerWith connects all of this to the operation registry and the state hub.
 */
#include "app/dashboard_area.h"

#include <cstdio>

#include "app/operations.h"
#include "app/state_hub.h"
#include "categorization/category_rules.h"
#include "common/error.h"
#include "common/log.h"
#include "currency/currency_format.h"
#include "insights/dashboard_figures.h"
#include "insights/periods.h"
#include "storage/category_store.h"

namespace kesto {
namespace {

// No date passes, so a custom range may lack either end; a date that is given must parse.
void requireDay(const std::optional<std::string>& date) {
  if (date && !parseIsoDate(*date)) throw Error("The date must be a day yyyy-MM-dd: " + *date);
}

// The text is fixed at the moment of the call, which is why state() rebuilds the cached view when
// the base currency changes.
Money money(double value) {
  return Money{value, formatCurrency(value)};
}

// Rounds to one decimal, without the percent sign: 33.333 gives "33.3".
std::string percentText(double percentage) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", percentage);
  return text;
}

DashboardSummaryCard summaryCard(SummaryCard card, double current, double previous,
                                 int64_t monthCount) {
  DashboardSummaryCard shown{card, card == SummaryCard::Spent ? "Total Spent" : "Total Income",
                             money(current), changeLine(card, current, previous), std::nullopt};
  // An average needs more than one month: 900 over 3 months adds 300, while a single month leaves
  // the field empty, as it would only repeat the total.
  if (monthCount > 1) shown.monthlyAverage = money(current / static_cast<double>(monthCount));
  return shown;
}

}  // namespace

// Takes whatever precedes the first digit of a formatted zero, so "$0.00" yields "$". When the
// text starts with a digit, or holds none, the code and a space serve instead, such as "EUR ".
std::string currencyPrefix(std::string_view code) {
  const std::string zero = formatCurrency(0, code);
  const auto digit = zero.find_first_of("0123456789");
  if (digit != 0 && digit != std::string::npos) return zero.substr(0, digit);
  return std::string(code) + " ";
}

// The other two members are initialised from env_, not from the moved-from parameter, so env_ must
// be declared before them in the class. The listener captures this, so the area has to stay at its
// address for as long as the event can fire.
DashboardArea::DashboardArea(DashboardEnvironment env)
    : env_(std::move(env)), loaded_(env_.loaded), events_(env_.events) {
  // Figures on screen follow every change; a page never shown computes nothing.
  events_.transactionsChanged.listen([this](const TransactionsChanged&) {
    if (hasLoaded_) loadDashboard();
  });
}

// The period setters all end here, so that the hint at the latest data, which belonged to the old
// period, is dropped with it. The dates are taken by value because callers may pass the members
// themselves. Nothing is recomputed: data_ keeps the former period's figures until the next
// loadDashboard.
void DashboardArea::choosePeriod(DateRangePreset preset, std::optional<std::string> start,
                                 std::optional<std::string> end) {
  dateRangePreset_ = preset;
  customDateStart_ = std::move(start);
  customDateEnd_ = std::move(end);
  latestData_.reset();
}

// Resolved anew on each call, so a preset relative to today moves along when the day changes.
ResolvedRange DashboardArea::ranges() const {
  return resolveDateRange(presetValue(dateRangePreset_), env_.clock.todayLocal(), customDateStart_,
                          customDateEnd_);
}

void DashboardArea::setDashboardDatePreset(DateRangePreset preset) {
  // Switching to Custom keeps the dates already chosen; another preset clears them.
  if (preset == DateRangePreset::Custom) {
    choosePeriod(preset, customDateStart_, customDateEnd_);
  } else {
    choosePeriod(preset, std::nullopt, std::nullopt);
  }
}

void DashboardArea::setDashboardCustomDates(std::optional<std::string> start,
                                            std::optional<std::string> end) {
  // Both dates are checked before either is stored, so a bad end date leaves the period as it was.
  // The preset is not touched here.
  requireDay(start);
  requireDay(end);
  choosePeriod(dateRangePreset_, std::move(start), std::move(end));
}

void DashboardArea::stepPeriod(StepDirection direction) {
  if (dateRangePreset_ == DateRangePreset::AllTime) {
    throw Error("All Time has no previous or next period");
  }
  const DateRange next = stepRange(ranges().current, direction == StepDirection::Next ? 1 : -1);
  // Days written yyyy-MM-dd sort as text in date order. With today 2025-03-10, a next start of
  // 2025-03-10 is accepted and 2025-03-11 is refused.
  if (direction == StepDirection::Next && next.start > env_.clock.todayLocal()) {
    throw Error("The next period has not started yet");
  }
  // A stepped period becomes Custom with fixed dates, so it no longer follows today as a preset
  // does.
  choosePeriod(DateRangePreset::Custom, next.start, next.end);
}

void DashboardArea::showLatestData() {
  if (!latestData_) throw Error("No other period holds transactions");
  // A copy, since choosePeriod resets latestData_ and a reference into it would be left dangling.
  const DashboardLatestData target = *latestData_;
  choosePeriod(DateRangePreset::Custom, target.start, target.end);
}

void DashboardArea::setDashboardExcludeTransfers(bool exclude) {
  excludeTransfers_ = exclude;
}

void DashboardArea::loadDashboard() {
  // Only the first load shows placeholders; later ones run behind the figures on screen.
  const bool setLoading = !hasLoaded_;
  if (setLoading) isLoading_ = true;
  try {
    // The categories are read each time: they change without the rows changing.
    std::vector<Category> categories = listCategories(env_.database);
    // The rows are read from the database only when they are not held yet; the figures are
    // computed from the held ones.
    if (!loaded_.isLoaded()) loaded_.load(env_.database);
    hasTransactions_ = !loaded_.table().empty();
    // Cleared before computing, so an earlier hint cannot remain beside a period that has rows or
    // after a failed load.
    latestData_.reset();
    if (!hasTransactions_) {
      data_.reset();
    } else {
      const std::string today = env_.clock.todayLocal();
      const ResolvedRange period = ranges();
      DashboardQuery query{period, dashboardWindow(period.current, today), excludeTransfers_};
      data_ = computeDashboard(loaded_.index(), loaded_.storedRows(), categories, query);
      // An empty period says where the newest rows are, in a period of the same size.
      if (data_->currentRowCount == 0 && !data_->latestDate.empty()) {
        const DateRange target = rangeHolding(period.current, data_->latestDate);
        latestData_ = DashboardLatestData{target.start, target.end, rangeLabel(target)};
      }
    }
    // Only marks the view; the formatting waits until state() is called.
    dataViewStale_ = true;
    lastLoadFailed_ = false;
  } catch (const std::exception& e) {
    lastLoadFailed_ = true;
    log::error("Failed to load dashboard:", e.what());
    if (env_.errorToast) env_.errorToast(kLoadErrorToast);
  }
  if (setLoading) isLoading_ = false;
  // Set after a failure too: the next load then shows no placeholders, and a later change of the
  // transactions tries again.
  hasLoaded_ = true;
}

void DashboardArea::showTransactions(ShowTransactions request) {
  // The request goes out before the page switch; the other way round, the page could come up with
  // its former filters.
  events_.showTransactions.publish(request);
  events_.navigateTo.publish({PageId::Transactions});
}

void DashboardArea::openCategory(const std::string& categoryId) {
  // Writes only the category and the period, leaving the other filters as they are handed in. It
  // reads the period through this when it runs, not when it is created.
  showTransactions({.narrow = [this, categoryId](TransactionFilters& f) {
    f.categoryIds = {categoryId};
    f.dateRangePreset = dateRangePreset_;
    f.customDateStart = customDateStart_;
    f.customDateEnd = customDateEnd_;
  }});
}

void DashboardArea::openMerchant(const std::string& merchant) {
  showTransactions({.fromDefaults = true, .narrow = [this, merchant](TransactionFilters& f) {
                      f.searchQuery = merchant;
                      f.dateRangePreset = dateRangePreset_;
                      f.customDateStart = customDateStart_;
                      f.customDateEnd = customDateEnd_;
                    }});
}

void DashboardArea::openMonth(const std::string& monthKey) {
  const auto first = parseIsoDate(monthKey + "-01");
  // The length check holds the key to seven characters; the parse with "-01" added checks that the
  // month exists.
  if (monthKey.size() != 7 || !first) throw Error("The month must be yyyy-MM: " + monthKey);
  const std::string start = formatIsoDate(*first);
  // The last day is the first plus the month's length less one: for 2024-02, the 1st plus 29 - 1
  // days is 2024-02-29.
  const std::string end = formatIsoDate(*first + daysInMonth(monthKey) - 1);
  showTransactions({.fromDefaults = true, .narrow = [start, end](TransactionFilters& f) {
                      f.dateRangePreset = DateRangePreset::Custom;
                      f.customDateStart = start;
                      f.customDateEnd = end;
                    }});
}

void DashboardArea::goToImport() {
  events_.navigateTo.publish({PageId::Import});
}

void DashboardArea::addTransactionManually() {
  ShowTransactions request;
  request.openAddDialog = true;
  showTransactions(std::move(request));
}

// Requires data_ to hold a value, as it is dereferenced unchecked; state() calls this only when it
// does.
DashboardView DashboardArea::view() const {
  const DashboardData& d = *data_;
  const CategoryMap map(d.categories);
  DashboardView shown;

  for (const Category& c : d.categories) {
    shown.categoryMap[c.id] = DashboardCategoryInfo{c.name, c.color, c.isIncome};
  }

  // Summed from the slices themselves, so the total agrees with the list beside it.
  double spendingTotal = 0;
  for (const CategorySlice& s : d.spendingByCategory) {
    spendingTotal += s.amount;
    const std::string amountText = formatCurrency(s.amount);
    shown.spendingByCategory.push_back({s.categoryId, s.categoryName, s.categoryColor, s.amount,
                                        amountText, s.percentage,
                                        amountText + " · " + percentText(s.percentage) + "%"});
  }
  shown.spendingTotal = money(spendingTotal);

  // A category the map does not know keeps its id as its name in the monthly chart.
  auto seriesEntry = [&](const std::string& id) {
    const bool known = map.contains(id);
    return DashboardSeriesEntry{id, known ? map.lookup(id).name : id,
                                known ? map.lookup(id).color : std::string(uncategorizedColor)};
  };
  // The order is worked out from all months together, giving the chart one common series list.
  for (const std::string& id : monthlySeriesOrder(d.monthlySpending)) {
    shown.monthlySeries.push_back(seriesEntry(id));
  }
  for (const MonthSpending& m : d.monthlySpending) {
    DashboardMonth month{m.month, m.monthLabel, m.total, formatCurrency(m.total), {}, {}};
    for (const auto& [id, amount] : m.byCategory) month.byCategory[id] = amount;
    const MonthTooltip tooltip = monthTooltip(m);
    for (const auto& [id, amount] : tooltip.shown) {
      DashboardSeriesEntry entry = seriesEntry(id);
      month.tooltip.entries.push_back({std::move(entry.categoryId), std::move(entry.name),
                                       std::move(entry.color), amount, formatCurrency(amount)});
    }
    // The overflow line is set only when the tooltip leaves categories out, and it carries their
    // number and combined amount.
    if (tooltip.hiddenCount > 0) {
      month.tooltip.overflow =
          overflowLine(tooltip.hiddenCount, formatCurrency(tooltip.hiddenAmount));
    }
    shown.monthlySpending.push_back(std::move(month));
  }

  for (const MerchantTotal& m : d.topMerchants) {
    shown.topMerchants.push_back(
        {m.merchant, m.totalAmount, formatCurrency(m.totalAmount), m.transactionCount});
  }

  const DashboardSummary& s = d.summary;
  // Filled by position, so the order here must follow the field order of the summary record; the
  // four doubles would swap without a compile error.
  shown.summary = {
      s.totalSpent,
      s.totalIncome,
      s.prevTotalSpent,
      s.prevTotalIncome,
      {summaryCard(SummaryCard::Spent, s.totalSpent, s.prevTotalSpent, d.monthCount),
       summaryCard(SummaryCard::Income, s.totalIncome, s.prevTotalIncome, d.monthCount)}};
  shown.monthCount = d.monthCount;
  return shown;
}

// The costly view is reused until a load marks it stale or the base currency differs from the one
// it was formatted in. Period label, step flags and loading flags are worked out on each call.
// Without data the view is empty.
DashboardState DashboardArea::state() {
  const std::string currency = baseCurrency();
  if (dataViewStale_ || currency != dataViewCurrency_) {
    dataView_ = data_ ? std::optional<DashboardView>(view()) : std::nullopt;
    dataViewCurrency_ = currency;
    dataViewStale_ = false;
  }
  // Also filled by position: several neighbours are bools, so a swapped pair would still compile.
  DashboardState shown{
      dateRangePreset_, customDateStart_, customDateEnd_,          excludeTransfers_,
      isLoading_,       dataView_,        hasTransactions_,        hasLoaded_,
      lastLoadFailed_,  currency,         currencyPrefix(currency)};
  if (dateRangePreset_ == DateRangePreset::AllTime) {
    shown.periodLabel = presetLabel(DateRangePreset::AllTime);
    shown.canStepBack = shown.canStepForward = false;
  } else {
    const DateRange current = ranges().current;
    shown.periodLabel = rangeLabel(current);
    shown.canStepBack = true;
    // Mirrors the test in stepPeriod, so the flag is true just when a forward step would be
    // accepted, including a next period that starts today.
    shown.canStepForward = stepRange(current, 1).start <= env_.clock.todayLocal();
  }
  shown.latestData = latestData_;
  return shown;
}

// The handlers capture this, so the area must outlive their use by the registry and the hub. The
// period and transfer handlers do not reload; LoadDashboard is an operation of its own.
void DashboardArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::DashboardArea>([this] { return state(); });
  ops.on<c::LoadDashboard>([this] { loadDashboard(); });
  ops.on<c::SetDashboardDatePreset>(
      [this](const c::DashboardPresetArgs& args) { setDashboardDatePreset(args.dateRangePreset); });
  ops.on<c::SetDashboardCustomDates>([this](const c::DashboardCustomDatesArgs& args) {
    setDashboardCustomDates(args.customDateStart, args.customDateEnd);
  });
  ops.on<c::StepDashboardPeriod>(
      [this](const c::DashboardStepArgs& args) { stepPeriod(args.direction); });
  ops.on<c::ShowLatestDashboardData>([this] { showLatestData(); });
  ops.on<c::SetDashboardExcludeTransfers>([this](const c::DashboardExcludeArgs& args) {
    setDashboardExcludeTransfers(args.excludeTransfers);
  });
  ops.on<c::OpenDashboardCategory>(
      [this](const c::DashboardCategoryArgs& args) { openCategory(args.categoryId); });
  ops.on<c::OpenDashboardMerchant>(
      [this](const c::DashboardMerchantArgs& args) { openMerchant(args.merchant); });
  ops.on<c::OpenDashboardMonth>(
      [this](const c::DashboardMonthArgs& args) { openMonth(args.month); });
  ops.on<c::DashboardGoToImport>([this] { goToImport(); });
  ops.on<c::DashboardAddTransaction>([this] { addTransactionManually(); });
}

}  // namespace kesto
