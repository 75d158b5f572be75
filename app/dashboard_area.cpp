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

std::optional<std::string> optionalDate(const Json& args, const char* field) {
  if (!args.is_object() || !args.contains(field)) {
    throw Error(std::string("Missing argument \"") + field + "\"");
  }
  if (args[field].is_null()) return std::nullopt;
  return argString(args, field);
}

void requireDay(const std::optional<std::string>& date) {
  if (date && !parseIsoDate(*date)) throw Error("The date must be a day yyyy-MM-dd: " + *date);
}

Json money(double value) {
  return Json{{"value", value}, {"text", formatCurrency(value)}};
}

std::string percentText(double percentage) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", percentage);
  return text;
}

Json summaryCard(SummaryCard card, double current, double previous, int64_t monthCount) {
  const bool spent = card == SummaryCard::Spent;
  Json change = nullptr;
  if (auto line = changeLine(card, current, previous)) {
    change = {{"text", line->text}, {"tone", std::string(toneName(line->tone))}};
  }
  return Json{
      {"key", spent ? "spent" : "income"},
      {"label", spent ? "Total Spent" : "Total Income"},
      {"amount", money(current)},
      {"change", change},
      {"monthlyAverage",
       monthCount > 1 ? money(current / static_cast<double>(monthCount)) : Json(nullptr)},
  };
}

}  // namespace

std::string currencyPrefix(std::string_view code) {
  const std::string zero = formatCurrency(0, code);
  const auto digit = zero.find_first_of("0123456789");
  if (digit != 0 && digit != std::string::npos) return zero.substr(0, digit);
  return std::string(code) + " ";
}

DashboardArea::DashboardArea(DashboardEnvironment env)
    : env_(std::move(env)), loaded_(env_.loaded), events_(env_.events) {
  // Figures on screen follow every change; a page never shown computes nothing.
  events_.transactionsChanged.listen([this](const TransactionsChanged&) {
    if (hasLoaded_) loadDashboard();
  });
}

void DashboardArea::setDashboardDatePreset(const std::string& preset) {
  if (!parsePreset(preset)) throw Error("Unknown date range: " + preset);
  dateRangePreset_ = preset;
  if (preset != "custom") {
    customDateStart_.reset();
    customDateEnd_.reset();
  }
}

void DashboardArea::setDashboardCustomDates(std::optional<std::string> start,
                                            std::optional<std::string> end) {
  requireDay(start);
  requireDay(end);
  customDateStart_ = std::move(start);
  customDateEnd_ = std::move(end);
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
    if (!loaded_.isLoaded()) loaded_.load(env_.database);
    hasTransactions_ = !loaded_.table().empty();
    if (!hasTransactions_) {
      data_.reset();
    } else {
      const std::string today = env_.clock.todayLocal();
      DashboardQuery query{
          resolveDateRange(dateRangePreset_, today, customDateStart_, customDateEnd_),
          dashboardWindowStart(today), excludeTransfers_};
      data_ = computeDashboard(loaded_.index(), loaded_.storedRows(), categories, query);
    }
    dataViewStale_ = true;
    lastLoadFailed_ = false;
  } catch (const std::exception& e) {
    lastLoadFailed_ = true;
    log::error("Failed to load dashboard:", e.what());
    if (env_.errorToast) env_.errorToast(kLoadErrorToast);
  }
  if (setLoading) isLoading_ = false;
  hasLoaded_ = true;
}

void DashboardArea::showTransactions(ShowTransactions request) {
  events_.showTransactions.publish(request);
  events_.navigateTo.publish({PageId::Transactions});
}

void DashboardArea::openCategory(const std::string& categoryId) {
  showTransactions({.narrow = [this, categoryId](TransactionFilters& f) {
    f.categoryIds = {categoryId};
    f.dateRangePreset = parsePreset(dateRangePreset_).value_or(DateRangePreset::ThisMonth);
    f.customDateStart = customDateStart_;
    f.customDateEnd = customDateEnd_;
  }});
}

void DashboardArea::openMerchant(const std::string& merchant) {
  showTransactions({.narrow = [merchant](TransactionFilters& f) { f.searchQuery = merchant; }});
}

void DashboardArea::openMonth(const std::string& monthKey) {
  const auto first = parseIsoDate(monthKey + "-01");
  if (monthKey.size() != 7 || !first) throw Error("The month must be yyyy-MM: " + monthKey);
  const std::string start = formatIsoDate(*first);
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

Json DashboardArea::dataJson() const {
  const DashboardData& d = *data_;
  const CategoryMap map(d.categories);

  Json categoryMap = Json::object();
  for (const Category& c : d.categories) {
    categoryMap[c.id] = {{"name", c.name}, {"color", c.color}, {"isIncome", c.isIncome}};
  }

  double spendingTotal = 0;
  Json byCategory = Json::array();
  for (const CategorySlice& s : d.spendingByCategory) {
    spendingTotal += s.amount;
    const std::string amountText = formatCurrency(s.amount);
    byCategory.push_back({{"categoryId", s.categoryId},
                          {"categoryName", s.categoryName},
                          {"categoryColor", s.categoryColor},
                          {"amount", s.amount},
                          {"amountText", amountText},
                          {"percentage", s.percentage},
                          {"tooltipText", amountText + " · " + percentText(s.percentage) + "%"}});
  }

  // A category the map does not know keeps its id as its name in the monthly chart.
  auto seriesEntry = [&](const std::string& id) {
    const bool known = map.contains(id);
    return Json{{"categoryId", id},
                {"name", known ? map.lookup(id).name : id},
                {"color", known ? map.lookup(id).color : std::string(uncategorizedColor)}};
  };
  Json series = Json::array();
  for (const std::string& id : monthlySeriesOrder(d.monthlySpending)) {
    series.push_back(seriesEntry(id));
  }
  Json months = Json::array();
  for (const MonthSpending& m : d.monthlySpending) {
    Json amounts = Json::object();
    for (const auto& [id, amount] : m.byCategory) amounts[id] = amount;
    const MonthTooltip tooltip = monthTooltip(m);
    Json shown = Json::array();
    for (const auto& [id, amount] : tooltip.shown) {
      Json entry = seriesEntry(id);
      entry["amount"] = amount;
      entry["amountText"] = formatCurrency(amount);
      shown.push_back(std::move(entry));
    }
    months.push_back({{"month", m.month},
                      {"monthLabel", m.monthLabel},
                      {"total", m.total},
                      {"totalText", formatCurrency(m.total)},
                      {"byCategory", amounts},
                      {"tooltip",
                       {{"entries", shown},
                        {"overflow", tooltip.hiddenCount > 0
                                         ? Json(overflowLine(tooltip.hiddenCount,
                                                             formatCurrency(tooltip.hiddenAmount)))
                                         : Json(nullptr)}}}});
  }

  Json merchants = Json::array();
  for (const MerchantTotal& m : d.topMerchants) {
    merchants.push_back({{"merchant", m.merchant},
                         {"totalAmount", m.totalAmount},
                         {"totalAmountText", formatCurrency(m.totalAmount)},
                         {"transactionCount", m.transactionCount}});
  }

  const DashboardSummary& s = d.summary;
  return Json{
      {"summary",
       {{"totalSpent", s.totalSpent},
        {"totalIncome", s.totalIncome},
        {"prevTotalSpent", s.prevTotalSpent},
        {"prevTotalIncome", s.prevTotalIncome},
        {"cards",
         {summaryCard(SummaryCard::Spent, s.totalSpent, s.prevTotalSpent, d.monthCount),
          summaryCard(SummaryCard::Income, s.totalIncome, s.prevTotalIncome, d.monthCount)}}}},
      {"spendingByCategory", byCategory},
      {"spendingTotal", money(spendingTotal)},
      {"monthlySpending", months},
      {"monthlySeries", series},
      {"topMerchants", merchants},
      {"categoryMap", categoryMap},
      {"monthCount", d.monthCount},
  };
}

Json DashboardArea::snapshot() {
  const std::string currency = baseCurrency();
  if (dataViewStale_ || currency != dataViewCurrency_) {
    dataView_ = data_ ? dataJson() : Json(nullptr);
    dataViewCurrency_ = currency;
    dataViewStale_ = false;
  }
  auto optional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{
      {"dateRangePreset", dateRangePreset_},
      {"customDateStart", optional(customDateStart_)},
      {"customDateEnd", optional(customDateEnd_)},
      {"excludeTransfers", excludeTransfers_},
      {"isLoading", isLoading_},
      {"data", dataView_},
      {"hasTransactions", hasTransactions_},
      {"hasLoaded", hasLoaded_},
      {"lastLoadFailed", lastLoadFailed_},
      {"baseCurrency", currency},
      {"currencyPrefix", currencyPrefix(currency)},
  };
}

void DashboardArea::registerWith(OperationRegistry& ops, StateHub& state) {
  state.addArea("dashboard", [this] { return snapshot(); });
  auto none = [](auto fn) {
    return [fn](const Json& args) {
      fn(args);
      return Json(nullptr);
    };
  };
  ops.addSync("dashboard/loadDashboard", none([this](const Json&) { loadDashboard(); }));
  ops.addSync("dashboard/setDashboardDatePreset", none([this](const Json& a) {
                setDashboardDatePreset(argString(a, "dateRangePreset"));
              }));
  ops.addSync("dashboard/setDashboardCustomDates", none([this](const Json& a) {
                setDashboardCustomDates(optionalDate(a, "customDateStart"),
                                        optionalDate(a, "customDateEnd"));
              }));
  ops.addSync("dashboard/setDashboardExcludeTransfers", none([this](const Json& a) {
                setDashboardExcludeTransfers(argBool(a, "excludeTransfers"));
              }));
  ops.addSync("dashboard/openCategory",
              none([this](const Json& a) { openCategory(argString(a, "categoryId")); }));
  ops.addSync("dashboard/openMerchant",
              none([this](const Json& a) { openMerchant(argString(a, "merchant")); }));
  ops.addSync("dashboard/openMonth",
              none([this](const Json& a) { openMonth(argString(a, "month")); }));
  ops.addSync("dashboard/goToImport", none([this](const Json&) { goToImport(); }));
  ops.addSync("dashboard/addTransactionManually",
              none([this](const Json&) { addTransactionManually(); }));
}

}  // namespace kesto
