/*
 * Checks the dashboard's figures and its chart window against totals worked out by hand. SetUp
 * inserts one small set of rows, then loads them into memory, and compute runs on what was loaded
 * together with the categories read from the store. Small helpers reduce the result to pairs and
 * tuples, so whole lists are compared at once, order included. The fixture's tests share these
 * rows, so adding or moving one changes expected sums and the positions that the second test
 * relies on. The window cases at the end need no database.
 */
#include "insights/dashboard_figures.h"

#include <gtest/gtest.h>

#include "insights/loaded_transactions.h"
#include "storage/category_store.h"
#include "storage/transaction_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

// Rows that each test one counting rule, stored in this order. Today is 2026-03-15.
class DashboardFiguresTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The transfer rule goes by this name, with letter case ignored, as the id says nothing of
    // transfers. Hiding transfers drops the 30 spent here along with the 30 in the transfers
    // category, so 195 becomes 135.
    insertCategory(service, Category{"my_cc", "Credit Card PAYMENTS", "#123456", "tag", 50});
    add("parent", "2026-03-05", -100, "dining", "Cafe");  // split below: its parts count
    add("part1", "2026-03-05", -60, "dining", "Cafe");
    add("part2", "2026-03-05", -40, "groceries", "Cafe");
    add("transfer", "2026-03-06", -30, "transfers", "Bank");
    add("card", "2026-03-07", -30, "my_cc", "Card");  // a transfer by its name
    add("salary", "2026-03-01", 1000, "income", "Payroll");
    add("refund", "2026-03-02", 15, "shopping", "Store");  // money in, not income
    add("excluded", "2026-03-03", -70, "dining", "Cafe").isExcluded = true;
    add("invest", "2026-03-04", -200, "investment", "Broker");
    add("paidBack", "2026-03-08", -50, "dining", "").reimbursedAmount = 20;  // "Unknown"
    // Repaid beyond its amount, so it nets to 0 and not to +5. It adds to neither spending nor
    // income, and Cafe's count for March stays at 2.
    add("overPaid", "2026-03-09", -10, "dining", "Cafe").reimbursedAmount = 15;
    add("unknown", "2026-03-10", -5, "groceries", "Unknown");
    // The dashboard sums the amount and not the original pair: 25 is expected, while 23 * 1.087
    // gives 25.001 and would fail the exact comparison.
    Transaction& foreign = add("foreign", "2026-02-10", -25, "shopping", "Shop");
    foreign.originalCurrency = "EUR";
    foreign.originalAmount = -23;
    foreign.exchangeRate = 1.087;
    // 'x' sorts after '3', so this lies past 2026-03-31 and this_month leaves it out, while the
    // open-ended chart still puts it under 2026-03.
    add("badDate", "2026-03-xx", -9, "dining", "Cafe");  // compared as text, as stored
    add("febIncome", "2026-02-01", 500, "income", "Payroll");
    // One day before the chart's first month, April 2025. It raises groceries to 46 in all_time
    // but has no bar in the chart.
    add("tooOld", "2025-03-31", -1, "groceries", "Shop");
    for (const Transaction& t : rows) insertTransaction(service, t);
    // The flag must be in the table before load reads it. Without it the parent's 100 would count
    // on top of the 60 and 40 of its parts.
    db().execute("UPDATE transactions SET is_split = 1 WHERE id = 'parent'");
    loaded.load(service);
  }

  // Returns the element inside rows so that more fields can be set before the rows are inserted.
  // The next add may move the vector's storage, so the reference must not be used after that.
  Transaction& add(std::string id, std::string date, double amount, std::string category,
                   std::string merchant) {
    Transaction t = makeTransaction(std::move(id), std::move(date), amount, std::move(category));
    t.merchant = std::move(merchant);
    rows.push_back(std::move(t));
    return rows.back();
  }

  DashboardData compute(const char* preset, bool excludeTransfers) {
    // The chart's window depends on today alone and has no end, so the month lists can hold rows
    // that the chosen period leaves out.
    const DashboardQuery query{resolveDateRange(preset, "2026-03-15"),
                               {dashboardWindowStart("2026-03-15"), std::nullopt},
                               excludeTransfers};
    return computeDashboard(loaded.index(), loaded.storedRows(), listCategories(service), query);
  }

  using Pairs = std::vector<std::pair<std::string, double>>;
  static Pairs categoriesOf(const DashboardData& d) {
    Pairs out;
    for (const CategorySlice& s : d.spendingByCategory) out.emplace_back(s.categoryId, s.amount);
    return out;
  }
  static std::vector<std::tuple<std::string, double, int64_t>> merchantsOf(const DashboardData& d) {
    std::vector<std::tuple<std::string, double, int64_t>> out;
    for (const MerchantTotal& m : d.topMerchants)
      out.emplace_back(m.merchant, m.totalAmount, m.transactionCount);
    return out;
  }
  static std::vector<std::pair<std::string, Pairs>> monthsOf(const DashboardData& d) {
    std::vector<std::pair<std::string, Pairs>> out;
    for (const MonthSpending& m : d.monthlySpending) out.emplace_back(m.month, m.byCategory);
    return out;
  }

  std::vector<Transaction> rows;
  LoadedTransactions loaded;
};

TEST_F(DashboardFiguresTest, EachCountingRuleGivesItsExactFigure) {
  using Merchants = std::vector<std::tuple<std::string, double, int64_t>>;
  struct Case {
    const char* preset;
    bool excludeTransfers;
    DashboardSummary summary;
    int64_t monthCount;
    Pairs categories;  // equal amounts in the order the rows were stored, not by date
    Merchants merchants;
    std::vector<std::pair<std::string, Pairs>> months;
  };
  // Dining here is part1's 60, paidBack's net 30 and badDate's 9.
  const Pairs march{{"dining", 99}, {"groceries", 45}, {"transfers", 30}, {"my_cc", 30}};
  // In the first case dining is 60 + 30 + 0 = 90, groceries 40 + 5 = 45, and the two kinds of
  // transfer add 60, which makes 195. The last two summary figures are February's 25 spent and 500
  // earned. The row with an empty merchant (30) joins the one stored as "Unknown" (5), giving 35
  // from 2 rows.
  const Case cases[] = {
      {"this_month",
       false,
       {195, 1000, 25, 500},
       1,
       {{"dining", 90}, {"groceries", 45}, {"transfers", 30}, {"my_cc", 30}},
       {{"Cafe", 100, 2}, {"Unknown", 35, 2}, {"Bank", 30, 1}, {"Card", 30, 1}},
       {{"2026-02", {{"shopping", 25}}}, {"2026-03", march}}},
      {"this_month",
       true,
       {135, 1000, 25, 500},
       1,
       {{"dining", 90}, {"groceries", 45}},
       {{"Cafe", 100, 2}, {"Unknown", 35, 2}},
       {{"2026-02", {{"shopping", 25}}}, {"2026-03", {{"dining", 99}, {"groceries", 45}}}}},
      // All time takes the unreadable date and the old row too; their months count.
      {"all_time",
       false,
       {230, 1500, 0, 0},
       3,
       {{"dining", 99}, {"groceries", 46}, {"transfers", 30}, {"my_cc", 30}, {"shopping", 25}},
       {{"Cafe", 109, 3}, {"Unknown", 35, 2}, {"Bank", 30, 1}, {"Card", 30, 1}, {"Shop", 26, 2}},
       {{"2026-02", {{"shopping", 25}}}, {"2026-03", march}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + (c.excludeTransfers ? ", transfers hidden" : ""));
    const DashboardData d = compute(c.preset, c.excludeTransfers);
    // The expected amounts are whole numbers, which a double holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(d.summary.totalSpent, c.summary.totalSpent);
    EXPECT_EQ(d.summary.totalIncome, c.summary.totalIncome);
    EXPECT_EQ(d.summary.prevTotalSpent, c.summary.prevTotalSpent);
    EXPECT_EQ(d.summary.prevTotalIncome, c.summary.prevTotalIncome);
    EXPECT_EQ(d.monthCount, c.monthCount);
    EXPECT_EQ(categoriesOf(d), c.categories);
    EXPECT_EQ(merchantsOf(d), c.merchants);
    EXPECT_EQ(monthsOf(d), c.months);
  }
}

// Changes applied in memory count as a fresh load would: an edited row's category joins its
// own, and an undone delete takes back its stored place among equal amounts.
TEST_F(DashboardFiguresTest, ChangedRowsCountAsAFreshLoadWould) {
  // The indexes follow the order of the add calls in SetUp. With the new amount groceries becomes
  // 41 + 5 = 46.
  Transaction edited = rows[2];  // part2, groceries
  edited.amount = -41;
  loaded.apply(RowUpdated{edited}, service);
  const Transaction transfer = rows[3];
  loaded.apply(RowDeleted{transfer.id}, service);
  EXPECT_EQ(categoriesOf(compute("this_month", false)),
            (Pairs{{"dining", 90}, {"groceries", 46}, {"my_cc", 30}}));
  // Transfers, my_cc and shopping now tie at 30. The restored row goes ahead of my_cc, where it
  // was stored, while the new row comes last although its date is the earliest of the three.
  loaded.apply(RowAdded{transfer}, service);
  loaded.apply(RowAdded{makeTransaction("new", "2026-03-01", -30, "shopping")}, service);

  const DashboardData d = compute("this_month", false);
  EXPECT_EQ(
      categoriesOf(d),
      (Pairs{
          {"dining", 90}, {"groceries", 46}, {"transfers", 30}, {"my_cc", 30}, {"shopping", 30}}));
  // A delete still waiting for its undo window stays out of a reload.
  loaded.apply(RowDeleted{"card"}, service);
  // The transfer was deleted too, but adding it back ended that delete, so the reload keeps it and
  // leaves out only the card row.
  loaded.apply(AllRowsReplaced{}, service);
  EXPECT_FALSE(loaded.table().find("card"));
  EXPECT_TRUE(loaded.table().find("transfer"));
}

struct WindowCase {
  DateRange period;
  std::string start;
  std::optional<std::string> end;
};

TEST(DashboardWindowTest, TheMonthlyChartFollowsThePeriod) {
  // Today's twelve months run from April 2025 to March 2026, and a period that reaches into them
  // gets no end. One that stops on 2025-03-20 just misses them, so its window closes with that
  // month. A long period moves the start back to the first day of its own first month: 2020-06-15
  // gives 2020-06-01.
  const WindowCase cases[] = {
      // Periods within the last twelve months keep those months, later rows included.
      {{"2026-03-01", "2026-03-31"}, "2025-04-01", std::nullopt},
      {{"2025-04-01", "2025-04-30"}, "2025-04-01", std::nullopt},
      {{"2026-01-01", "2026-12-31"}, "2025-04-01", std::nullopt},
      // An older period: the twelve months that end with it.
      {{"2025-01-10", "2025-03-20"}, "2024-04-01", "2025-03-31"},
      {{"2024-02-01", "2024-02-29"}, "2023-03-01", "2024-02-29"},
      // A longer period shows all of its months.
      {{"2020-06-15", "2025-12-31"}, "2020-06-01", std::nullopt},
      {{"2019-01-01", "2022-12-31"}, "2019-01-01", "2022-12-31"},
      {{"1970-01-01", "2099-12-31"}, "1970-01-01", std::nullopt},
  };
  for (const WindowCase& c : cases) {
    const DashboardWindow window = dashboardWindow(c.period, "2026-03-15");
    EXPECT_EQ(window.start, c.start) << c.period.start << " " << c.period.end;
    EXPECT_EQ(window.end, c.end) << c.period.start << " " << c.period.end;
  }
}

}  // namespace
}  // namespace kesto
