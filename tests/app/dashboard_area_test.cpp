#include "app/dashboard_area.h"

#include <gtest/gtest.h>

#include "app/navigation.h"
#include "app/operations.h"
#include "app/state_hub.h"
#include "app/transactions_area.h"
#include "common/error.h"
#include "currency/currency_format.h"
#include "storage/category_store.h"
#include "tests/storage/store_fixture.h"
#include "tests/support/manual_executor.h"

namespace kesto {
namespace {

// Today is 2026-03-15 (the store fixture's clock).
class DashboardAreaTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    followTransactionChanges(events, loadedRows, service, nullptr);
    events.navigateTo.listen([this](const NavigateTo& e) { navigation.setActivePage(e.page); });
    transactions = std::make_unique<TransactionsArea>(TransactionsEnvironment{
        service, clock, timers, nullptr, nullptr, nullptr, nullptr, &loadedRows, &events});
    area = std::make_unique<DashboardArea>(DashboardEnvironment{
        service, clock, [this](const std::string& t) { toasts.push_back(t); }, loadedRows, events});
  }
  void TearDown() override {
    area.reset();
    transactions.reset();
    setBaseCurrency("USD");
    StoreTest::TearDown();
  }
  void add(const std::string& id, const std::string& date, double amount,
           const std::string& category = "groceries", const std::string& merchant = "") {
    Transaction t = makeTransaction(id, date, amount, category);
    t.merchant = merchant;
    insertTransaction(service, t);
  }
  // The area as the page receives it.
  Json view() { return contract::toJson(area->state()); }
  Json loaded() {
    area->loadDashboard();
    return view();
  }
  static Json card(const Json& view, int index) { return view["data"]["summary"]["cards"][index]; }

  fixtures::ManualExecutor timers;
  AppEvents events;
  LoadedTransactions loadedRows;
  Navigation navigation;
  std::unique_ptr<TransactionsArea> transactions;
  std::unique_ptr<DashboardArea> area;
  std::vector<std::string> toasts;
};

TEST_F(DashboardAreaTest, AnEmptyDatabaseLoadsToTheEmptyState) {
  const Json before = view();
  EXPECT_FALSE(before["hasLoaded"]);
  EXPECT_EQ(before["dateRangePreset"], "this_month");
  const Json view = loaded();
  EXPECT_TRUE(view["hasLoaded"]);
  EXPECT_FALSE(view["isLoading"]);
  EXPECT_FALSE(view["hasTransactions"]);
  EXPECT_TRUE(view["data"].is_null());
  EXPECT_TRUE(toasts.empty());
}

TEST_F(DashboardAreaTest, ThisMonthAgainstLastMonth) {
  add("a", "2026-02-10", -100);
  add("b", "2026-03-02", -150, "dining", "Cafe");
  add("c", "2026-03-03", 500, "income");
  const Json view = loaded();
  EXPECT_TRUE(view["hasTransactions"]);
  const Json spent = card(view, 0);
  EXPECT_EQ(spent["label"], "Total Spent");
  EXPECT_EQ(spent["amount"]["text"], "$150.00");
  EXPECT_EQ(spent["change"]["text"], "▲50%");
  EXPECT_EQ(spent["change"]["tone"], "red");
  EXPECT_TRUE(spent["monthlyAverage"].is_null());  // one month
  EXPECT_TRUE(card(view, 1)["change"].is_null());  // no income last month

  const Json& slice = view["data"]["spendingByCategory"][0];
  EXPECT_EQ(slice["categoryName"], "Dining");
  EXPECT_EQ(slice["tooltipText"], "$150.00 · 100.0%");
  EXPECT_EQ(view["data"]["spendingTotal"]["text"], "$150.00");
  EXPECT_EQ(view["data"]["topMerchants"][0]["totalAmountText"], "$150.00");
  EXPECT_EQ(view["data"]["categoryMap"]["dining"]["name"], "Dining");
}

TEST_F(DashboardAreaTest, UnchangedSpendingIsGreyAndMonthlyAverageDividesByMonthsWithRows) {
  add("jan", "2026-01-20", -60);
  add("mar", "2026-03-01", -40);
  add("old", "2025-11-01", -100);  // comparison range of the last three months
  area->setDashboardDatePreset(DateRangePreset::Last3Months);
  const Json view = loaded();
  EXPECT_EQ(view["data"]["monthCount"], 2);
  const Json spent = card(view, 0);
  EXPECT_EQ(spent["change"]["text"], "▼0%");
  EXPECT_EQ(spent["change"]["tone"], "grey");
  EXPECT_EQ(spent["monthlyAverage"]["text"], "$50.00");
}

TEST_F(DashboardAreaTest, HidingTransfersLeavesOutCardPaymentCategoriesByIdAndByName) {
  insertCategory(service, Category{"my_cc", "credit card PAYMENTS", "#123456", "tag", 50});
  add("own-now", "2026-03-05", -70, "my_cc");
  add("own-before", "2026-02-05", -30, "my_cc");
  add("fixed", "2026-03-06", -20, "transfers");
  add("food", "2026-03-07", -10);

  const Json all = loaded();
  EXPECT_DOUBLE_EQ(all["data"]["summary"]["totalSpent"].get<double>(), 100);
  EXPECT_DOUBLE_EQ(all["data"]["summary"]["prevTotalSpent"].get<double>(), 30);

  area->setDashboardExcludeTransfers(true);
  const Json hidden = loaded();
  const Json& data = hidden["data"];
  EXPECT_DOUBLE_EQ(data["summary"]["totalSpent"].get<double>(), 10);
  EXPECT_DOUBLE_EQ(data["summary"]["prevTotalSpent"].get<double>(), 0);
  ASSERT_EQ(data["spendingByCategory"].size(), 1u);
  for (const Json& month : data["monthlySpending"]) {
    EXPECT_FALSE(month["byCategory"].contains("my_cc")) << month["month"];
    EXPECT_FALSE(month["byCategory"].contains("transfers")) << month["month"];
  }
  EXPECT_EQ(data["monthlySeries"].size(), 1u);
}

TEST_F(DashboardAreaTest, TheWindowIsTheTwelveMonthsEndingWithThePeriod) {
  add("too-old", "2024-01-31", -1);
  add("first", "2024-02-01", -2, "dining");
  add("gone", "2024-06-02", -3, "deleted_category");
  add("last", "2025-01-31", -4);
  add("after", "2025-02-01", -5);
  add("recent", "2025-04-01", -6);
  add("future", "2026-05-01", -7);
  area->setDashboardDatePreset(DateRangePreset::Custom);
  area->setDashboardCustomDates("2025-01-01", "2025-01-31");
  const Json view = loaded();
  const Json& months = view["data"]["monthlySpending"];
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0]["month"], "2024-02");
  EXPECT_EQ(months[0]["monthLabel"], "Feb 2024");
  EXPECT_EQ(months[2]["month"], "2025-01");
  // A category that no longer exists: grey bars labelled by its id.
  const Json& series = view["data"]["monthlySeries"];
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[1]["name"], "deleted_category");
  EXPECT_EQ(series[1]["color"], "#BDBDBD");
  EXPECT_EQ(months[1]["tooltip"]["entries"][0]["name"], "deleted_category");
  EXPECT_TRUE(months[1]["tooltip"]["overflow"].is_null());

  // A recent period keeps the twelve months up to today, later rows included.
  area->setDashboardDatePreset(DateRangePreset::LastMonth);
  const Json recent = loaded()["data"]["monthlySpending"];
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["month"], "2025-04");
  EXPECT_EQ(recent[1]["month"], "2026-05");

  // All Time shows every month.
  area->setDashboardDatePreset(DateRangePreset::AllTime);
  EXPECT_EQ(loaded()["data"]["monthlySpending"].size(), 7u);
}

TEST_F(DashboardAreaTest, PeriodsStepByTheirSizeButNotIntoTheFuture) {
  EXPECT_EQ(view()["periodLabel"], "March 2026");
  EXPECT_TRUE(view()["canStepBack"]);
  EXPECT_FALSE(view()["canStepForward"]);
  EXPECT_THROW(area->stepPeriod(StepDirection::Next), Error);

  area->stepPeriod(StepDirection::Previous);
  EXPECT_EQ(area->dateRangePreset(), DateRangePreset::Custom);
  EXPECT_EQ(area->customDateStart(), "2026-02-01");
  EXPECT_EQ(area->customDateEnd(), "2026-02-28");
  EXPECT_EQ(view()["periodLabel"], "February 2026");
  EXPECT_TRUE(view()["canStepForward"]);
  area->stepPeriod(StepDirection::Next);
  EXPECT_EQ(area->customDateEnd(), "2026-03-31");

  area->setDashboardDatePreset(DateRangePreset::ThisYear);
  area->stepPeriod(StepDirection::Previous);
  EXPECT_EQ(view()["periodLabel"], "2025");
  EXPECT_EQ(area->customDateStart(), "2025-01-01");

  area->setDashboardCustomDates("2026-01-10", "2026-01-19");
  area->stepPeriod(StepDirection::Next);
  EXPECT_EQ(view()["periodLabel"], "Jan 20, 2026 – Jan 29, 2026");

  area->setDashboardDatePreset(DateRangePreset::AllTime);
  EXPECT_EQ(view()["periodLabel"], "All Time");
  EXPECT_FALSE(view()["canStepBack"]);
  EXPECT_THROW(area->stepPeriod(StepDirection::Previous), Error);
}

TEST_F(DashboardAreaTest, AnEmptyPeriodOffersThePeriodOfTheSameSizeWithTheLatestRows) {
  add("older", "2024-09-03", -10);
  add("latest", "2024-10-17", -20, "groceries", "Corner Shop");
  add("transfer", "2025-06-01", -30, "transfers");
  Json shown = loaded();
  EXPECT_DOUBLE_EQ(shown["data"]["summary"]["totalSpent"].get<double>(), 0);
  // Transfers count as rows unless they are hidden.
  EXPECT_EQ(shown["latestData"]["label"], "June 2025");
  area->setDashboardExcludeTransfers(true);
  shown = loaded();
  EXPECT_EQ(shown["latestData"],
            (Json{{"start", "2024-10-01"}, {"end", "2024-10-31"}, {"label", "October 2024"}}));
  EXPECT_EQ(shown["data"]["monthlySpending"].size(), 0u);  // nothing in this year's months

  area->showLatestData();
  EXPECT_TRUE(view()["latestData"].is_null());  // until the next load decides again
  shown = loaded();
  EXPECT_EQ(shown["periodLabel"], "October 2024");
  EXPECT_DOUBLE_EQ(shown["data"]["summary"]["totalSpent"].get<double>(), 20);
  EXPECT_EQ(shown["data"]["monthlySpending"].size(), 2u);
  EXPECT_TRUE(shown["latestData"].is_null());
  EXPECT_THROW(area->showLatestData(), Error);

  // A year looks for the year of the latest rows.
  area->setDashboardDatePreset(DateRangePreset::ThisYear);
  EXPECT_EQ(loaded()["latestData"]["label"], "2024");
}

TEST_F(DashboardAreaTest, ACustomRangeWithOnlyAStartEndsWithThisMonth) {
  add("in", "2026-03-31", -5);
  add("after", "2026-04-01", -7);
  area->setDashboardDatePreset(DateRangePreset::Custom);
  area->setDashboardCustomDates("2026-03-01", std::nullopt);
  EXPECT_DOUBLE_EQ(loaded()["data"]["summary"]["totalSpent"].get<double>(), 5);
}

TEST_F(DashboardAreaTest, PresetsAndDatesAreCheckedAndOtherPresetsClearTheCustomDates) {
  area->setDashboardDatePreset(DateRangePreset::Custom);
  area->setDashboardCustomDates("2026-01-01", "2026-01-31");
  area->setDashboardDatePreset(DateRangePreset::Last3Months);
  EXPECT_FALSE(area->customDateStart());
  EXPECT_FALSE(area->customDateEnd());
  EXPECT_THROW(area->setDashboardCustomDates("2026-02-30", std::nullopt), Error);

  // Through the operations: an unknown preset or a wrong type is refused with the one
  // wording and changes nothing.
  EventBus bus;
  StateHub hub(bus);
  OperationRegistry ops;
  area->registerWith(ops, hub);
  const auto refusal = [&](const char* op, const Json& args) {
    Json text = nullptr;
    ops.invoke(op, args, Completion([&](bool ok, Json value) {
                 if (!ok) text = std::move(value);
               }));
    return text.is_string() ? text.get<std::string>() : std::string();
  };
  EXPECT_NE(refusal("dashboard/setDashboardDatePreset", Json{{"dateRangePreset", "next_year"}})
                .find("expected one of"),
            std::string::npos);
  EXPECT_NE(refusal("dashboard/setDashboardExcludeTransfers", Json{{"excludeTransfers", 1}})
                .find("expected true or false"),
            std::string::npos);
  EXPECT_NE(refusal("dashboard/openMonth", Json{{"month", "2024-01"}, {"year", 2024}})
                .find("unknown field"),
            std::string::npos);
  EXPECT_EQ(refusal("dashboard/setDashboardDatePreset", Json{{"dateRangePreset", "this_year"}}),
            "");
  EXPECT_EQ(area->dateRangePreset(), DateRangePreset::ThisYear);
  EXPECT_EQ(hub.area("dashboard")["dateRangePreset"], "this_year");
}

TEST_F(DashboardAreaTest, AFailedLoadKeepsThePreviousFiguresAndStillCountsAsLoaded) {
  add("a", "2026-03-02", -150);
  EXPECT_FALSE(loaded()["lastLoadFailed"]);
  service.closeDatabase();
  const Json view = loaded();
  EXPECT_TRUE(view["lastLoadFailed"]);
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0],
            "Something went wrong saving your data. Your recent changes may not have been saved.");
  EXPECT_TRUE(view["hasLoaded"]);
  EXPECT_FALSE(view["isLoading"]);
  EXPECT_EQ(card(view, 0)["amount"]["text"], "$150.00");
  EXPECT_FALSE(logs.lines().empty());
}

TEST_F(DashboardAreaTest, AmountsFollowTheBaseCurrency) {
  add("a", "2026-03-02", -12.5);
  area->loadDashboard();
  setBaseCurrency("EUR");
  const Json shown = view();
  EXPECT_EQ(shown["currencyPrefix"], "€");
  EXPECT_EQ(card(shown, 0)["amount"]["text"], "€12.50");
  EXPECT_EQ(shown["data"]["monthlySpending"][0]["tooltip"]["entries"][0]["amountText"], "€12.50");
  EXPECT_EQ(currencyPrefix("USD"), "$");
}

TEST_F(DashboardAreaTest, CategoryLinksKeepTheSearchAndCarryThePeriod) {
  transactions->setFilters(
      TransactionFiltersPatch{.searchQuery = "coffee", .typeFilter = RowKind::Expenses});
  area->setDashboardDatePreset(DateRangePreset::Custom);
  area->setDashboardCustomDates("2026-01-10", std::nullopt);
  area->openCategory("dining");
  const TransactionFilters& f = transactions->filters();
  EXPECT_EQ(f.searchQuery, "coffee");
  EXPECT_EQ(f.typeFilter, RowKind::Expenses);
  EXPECT_EQ(f.categoryIds, std::vector<std::string>{"dining"});
  EXPECT_EQ(f.dateRangePreset, DateRangePreset::Custom);
  EXPECT_EQ(f.customDateStart, "2026-01-10");
  EXPECT_FALSE(f.customDateEnd);
  ASSERT_EQ(transactions->filterHistory().size(), 1u);
  EXPECT_EQ(transactions->filterHistory()[0].searchQuery, "coffee");
  EXPECT_TRUE(transactions->filterHistory()[0].categoryIds.empty());
  EXPECT_EQ(navigation.activePage(), PageId::Transactions);
}

TEST_F(DashboardAreaTest, MerchantAndMonthLinks) {
  // A merchant replaces the filters with itself over the dashboard's period; the filters
  // before it wait on the history.
  transactions->setFilters(TransactionFiltersPatch{
      .searchQuery = "coffee", .categoryIds = std::vector<std::string>{"groceries"}});
  area->setDashboardDatePreset(DateRangePreset::LastMonth);
  area->openMerchant("Unknown");
  EXPECT_EQ(transactions->filters().searchQuery, "Unknown");
  EXPECT_TRUE(transactions->filters().categoryIds.empty());
  EXPECT_EQ(transactions->filters().dateRangePreset, DateRangePreset::LastMonth);
  ASSERT_EQ(transactions->filterHistory().size(), 1u);
  EXPECT_EQ(transactions->filterHistory()[0].categoryIds, std::vector<std::string>{"groceries"});

  area->openMonth("2024-02");
  const TransactionFilters& f = transactions->filters();
  EXPECT_TRUE(f.searchQuery.empty());  // the month starts from the default filters
  EXPECT_TRUE(f.categoryIds.empty());
  EXPECT_EQ(f.dateRangePreset, DateRangePreset::Custom);
  EXPECT_EQ(f.customDateStart, "2024-02-01");
  EXPECT_EQ(f.customDateEnd, "2024-02-29");
  EXPECT_EQ(transactions->filterHistory().size(), 2u);
  EXPECT_THROW(area->openMonth("2024-13"), Error);
  EXPECT_THROW(area->openMonth("2024-1"), Error);
  EXPECT_EQ(transactions->filterHistory().size(), 2u);
}

// Figures on screen follow each change to the rows without the page asking again, and the
// Transactions view changes with them.
TEST_F(DashboardAreaTest, FiguresFollowEveryTransactionsChange) {
  add("a", "2026-03-02", -150);
  EXPECT_EQ(card(loaded(), 0)["amount"]["text"], "$150.00");
  auto spent = [this] { return card(view(), 0)["amount"]["text"]; };

  const Transaction added = transactions->addManualTransaction(ManualTransactionInput{
      "2026-03-03", "Cafe", std::nullopt, -50, "dining", std::nullopt, std::nullopt});
  EXPECT_EQ(spent(), "$200.00");
  transactions->updateTransaction(added.id, TransactionUpdate{.amount = -60});
  EXPECT_EQ(spent(), "$210.00");
  transactions->deleteTransactionWithUndo(added.id);
  EXPECT_EQ(spent(), "$150.00");
  transactions->undoDelete();
  EXPECT_EQ(spent(), "$210.00");

  add("b", "2026-03-04", -10);  // written behind the areas' backs: seen once announced
  EXPECT_EQ(spent(), "$210.00");
  transactions->events().transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
  EXPECT_EQ(spent(), "$220.00");
  EXPECT_EQ(contract::toJson(transactions->state())["totalCount"], 3);
}

TEST_F(DashboardAreaTest, MerchantsThatDifferOnlyByAStoreNumberAreOneEntry) {
  add("a", "2026-03-02", -10, "dining", "STARBUCKS #1234");
  add("b", "2026-03-03", -20, "dining", "Starbucks 5678");
  add("c", "2026-03-04", -5, "dining", "STARBUCKS #1234");
  add("d", "2026-03-05", -50, "groceries", "STARBUCKS RESERVE");
  add("e", "2026-03-06", -7, "groceries", "SHELL#4521");
  add("old", "2025-01-06", -1, "groceries", "SHELL 0001");  // another name of the group
  add("f", "2026-03-07", -3);                               // no merchant at all
  add("g", "2026-03-08", -4, "groceries", "Unknown");
  const Json merchants = loaded()["data"]["topMerchants"];
  std::vector<std::tuple<std::string, double, int64_t>> shown;
  for (const Json& m : merchants) {
    shown.emplace_back(m["merchant"], m["totalAmount"], m["transactionCount"]);
  }
  EXPECT_EQ(
      shown,
      (std::vector<std::tuple<std::string, double, int64_t>>{
          {"STARBUCKS RESERVE", 50, 1}, {"STARBUCKS", 35, 3}, {"SHELL", 7, 1}, {"Unknown", 7, 2}}));

  // The group's name as the search finds every name of the group in the period.
  area->openMerchant("STARBUCKS");
  EXPECT_EQ(contract::toJson(transactions->state())["filteredCount"], 4);  // with RESERVE
  area->openMerchant("SHELL");
  EXPECT_EQ(contract::toJson(transactions->state())["filteredCount"], 1);  // this month's
}

TEST_F(DashboardAreaTest, EmptyStateButtons) {
  area->goToImport();
  EXPECT_EQ(navigation.activePage(), PageId::Import);
  area->addTransactionManually();
  EXPECT_EQ(navigation.activePage(), PageId::Transactions);
  EXPECT_TRUE(contract::toJson(transactions->state())["addModalOpen"]);
}

}  // namespace
}  // namespace kesto
