#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/app_events.h"
#include "app/contract/dashboard.h"
#include "common/clock.h"
#include "insights/dashboard_data.h"
#include "storage/database_service.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// What the dashboard needs from the rest of the core; tests lend their own.
struct DashboardEnvironment {
  DatabaseService& database;
  const Clock& clock;
  std::function<void(const std::string&)> errorToast;
  // The rows the figures are computed from; the events that change them and that carry the
  // dashboard's links into the Transactions page.
  LoadedTransactions& loaded;
  AppEvents& events;
};

// The `dashboard` area: the chosen period and exclusion, the figures, and the links from each
// figure into the Transactions page (app/contract/dashboard.h). The figures come from the shared
// loaded rows and are worked out again whenever they change; the area writes nothing.
class DashboardArea {
 public:
  static constexpr const char* kLoadErrorToast =
      "Something went wrong saving your data. Your recent changes may not have been saved.";

  explicit DashboardArea(DashboardEnvironment env);

  void registerWith(OperationRegistry& registry, StateHub& state);
  DashboardState state();

  // The area's operations, each registered under its declared name.
  void setDashboardDatePreset(DateRangePreset preset);
  void setDashboardCustomDates(std::optional<std::string> start, std::optional<std::string> end);
  void stepPeriod(StepDirection direction);
  void showLatestData();
  void setDashboardExcludeTransfers(bool exclude);
  void loadDashboard();

  // The links into the Transactions page; each saves the page's filters on its history first.
  void openCategory(const std::string& categoryId);
  void openMerchant(const std::string& merchant);
  void openMonth(const std::string& monthKey);
  void goToImport();
  void addTransactionManually();

  DateRangePreset dateRangePreset() const { return dateRangePreset_; }
  const std::optional<std::string>& customDateStart() const { return customDateStart_; }
  const std::optional<std::string>& customDateEnd() const { return customDateEnd_; }
  bool excludeTransfers() const { return excludeTransfers_; }
  bool isLoading() const { return isLoading_; }
  bool hasTransactions() const { return hasTransactions_; }
  bool hasLoaded() const { return hasLoaded_; }
  const std::optional<DashboardData>& data() const { return data_; }
  const std::optional<DashboardLatestData>& latestData() const { return latestData_; }

 private:
  DashboardView view() const;
  // The chosen period's dates today.
  ResolvedRange ranges() const;
  // A new chosen period: the figures and the offer of the latest data wait for the next load.
  void choosePeriod(DateRangePreset preset, std::optional<std::string> start,
                    std::optional<std::string> end);
  // Opens the Transactions page through the events, so this area never calls that one.
  void showTransactions(ShowTransactions request);

  DashboardEnvironment env_;
  LoadedTransactions& loaded_;
  AppEvents& events_;
  DateRangePreset dateRangePreset_ = DateRangePreset::ThisMonth;
  std::optional<std::string> customDateStart_;
  std::optional<std::string> customDateEnd_;
  bool excludeTransfers_ = false;
  bool isLoading_ = false;
  bool hasTransactions_ = false;
  bool hasLoaded_ = false;
  bool lastLoadFailed_ = false;  // the page then shows its header, not the empty state
  std::optional<DashboardData> data_;
  std::optional<DashboardLatestData> latestData_;

  // The figures with their texts, rebuilt when the data or the base currency changes.
  std::optional<DashboardView> dataView_;
  bool dataViewStale_ = true;
  std::string dataViewCurrency_;
};

// The text that `formatCurrency` puts before the number in a currency ("$", "€", "CA$"), or
// the code and a blank for a currency it shows after the number.
std::string currencyPrefix(std::string_view code);

}  // namespace kesto
