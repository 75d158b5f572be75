/*
 * Checks how a list of transactions is filtered, sorted, summed up and described as filter chips.
 * Plain rows go into a TransactionTable, buildTransactionIndex joins that table with the
 * statements, and filterTransactions and summarize then work with row numbers into it. Filters are
 * set by merging JSON into a default TransactionFilters, so a case names only what differs from
 * the defaults. The fixture is built anew for each test, so a test may edit or replace its rows
 * before building the table.
 */
#include "insights/transaction_query.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace kesto {
namespace {

Transaction row(std::string id, std::string date, double amount, std::string category,
                std::string merchant = "", std::optional<std::string> statement = std::nullopt) {
  Transaction t;
  t.id = std::move(id);
  t.date = std::move(date);
  t.amount = amount;
  t.category = std::move(category);
  // Reads t.id because id has already been moved from. A row "h" without a merchant becomes "Shop
  // h", which a search for "shop" would also find.
  t.merchant = merchant.empty() ? "Shop " + t.id : std::move(merchant);
  t.statementId = std::move(statement);
  return t;
}

class FilterTest : public ::testing::Test {
 protected:
  // Rows point to a statement by its id, and the account filter's label joins the institution and
  // last four digits: rows of "s1" belong to "Chase •••1234".
  FilterTest() {
    categories = defaultCategories();
    Statement visa;
    visa.id = "s1";
    visa.institution = "Chase";
    visa.accountLastFour = "1234";
    Statement amex;
    amex.id = "s2";
    amex.institution = "Amex";
    amex.accountLastFour = "9999";
    statements = {visa, amex};
    // Loaded order: newest first, as the store lists them.
    rows = {
        row("a", "2026-03-14", -42.5, "groceries", "Whole Foods", "s1"),
        row("b", "2026-03-10", 3000, "income", "ACME Payroll", "s1"),
        row("c", "2026-03-10", 20, "shopping", "amazon"),  // a refund, no statement
        row("d", "2026-02-28", -500, "transfers", "Transfer to savings", "s2"),
        row("e", "2026-02-01", -200, "investment", "Vanguard", "s2"),
        row("f", "2026-01-15", -42.5, "dining", "Éclair Café", "s1"),
        row("g", "not a date", -7, "dining", "Bakery"),
    };
    // Neither "Whole Foods" nor "groceries" holds "shop", so a search for it can find row a only
    // through this description.
    rows[0].description = "weekly SHOP";
    rows[1].notes = "March bonus";
  }

  // Runs the whole path from rows to result. Table and index are built on each call, so edits a
  // test made to `rows` count. Today is fixed at 2026-03-15, which makes "this_month" March and
  // "last_month" February. The ids come back in result order, so a comparison checks the sort as
  // well as the selection.
  std::vector<std::string> ids(const TransactionFilters& filters) {
    const TransactionTable table(rows);
    const TransactionIndex index = buildTransactionIndex(table, statements);
    std::vector<std::string> out;
    for (uint32_t i : filterTransactions(index, filters, {"2026-03-15", &categories})) {
      out.push_back(std::string(table.id(i)));
    }
    return out;
  }

  std::vector<Category> categories;
  std::vector<Statement> statements;
  std::vector<Transaction> rows;
};

TEST_F(FilterTest, EachStepKeepsWhatItShould) {
  struct Case {
    Json filters;
    std::vector<std::string> expected;
  };
  // Results come in the default order, newest first. Amounts are searched and bounded by size,
  // without sign: "-20" finds c (20.00) and e (200.00), and 42.5 to 200 keeps both ends, a, f and
  // e. Crossed amount bounds match nothing, while crossed dates are swapped. "expenses" takes all
  // five negative rows, the transfer and the investment included. Rows c and g have no statement,
  // so no account filter finds them.
  const Case cases[] = {
      {Json::object(), {"a", "b", "c", "d", "e", "f", "g"}},
      {{{"searchQuery", "shop"}}, {"a", "c"}},   // description any case, category "Shopping"
      {{{"searchQuery", "ÉCLAIR"}}, {"f"}},      // both sides lower-cased, beyond ASCII too
      {{{"searchQuery", "BONUS"}}, {"b"}},       // notes
      {{{"searchQuery", "dinin"}}, {"f", "g"}},  // the category's name
      // An amount matches the start of the size with two decimals, however it is typed.
      {{{"searchQuery", "42.5"}}, {"a", "f"}},
      {{{"searchQuery", "$3,000.00"}}, {"b"}},
      {{{"searchQuery", "-20"}}, {"c", "e"}},
      {{{"searchQuery", "7"}}, {"g"}},
      {{{"searchQuery", "1.2.3"}}, {}},
      {{{"dateRangePreset", "this_month"}}, {"a", "b", "c"}},  // unparsable date dropped
      {{{"dateRangePreset", "last_month"}}, {"d", "e"}},
      {{{"dateRangePreset", "custom"}, {"customDateEnd", "2026-02-28"}}, {"d", "e", "f"}},
      {{{"dateRangePreset", "custom"},
        {"customDateStart", "2026-03-10"},
        {"customDateEnd", "2026-02-28"}},
       {"b", "c", "d"}},  // bounds swapped
      // A custom range without bounds sets none, so no row is dropped for its date.
      {{{"dateRangePreset", "custom"}}, {"a", "b", "c", "d", "e", "f", "g"}},
      {{{"categoryIds", {"dining", "income"}}}, {"b", "f", "g"}},
      {{{"account", "Chase \u2022\u2022\u20221234"}}, {"a", "b", "f"}},
      {{{"account", "Nobody \u2022\u2022\u20220000"}}, {}},
      {{{"amountMin", 42.5}, {"amountMax", 200}}, {"a", "e", "f"}},
      {{{"amountMin", 50}, {"amountMax", 20}}, {}},
      {{{"typeFilter", "expenses"}}, {"a", "d", "e", "f", "g"}},
      {{{"typeFilter", "income"}}, {"b"}},  // the refund in shopping is not income
      {{{"typeFilter", "investments"}}, {"e"}},
      {{{"excludeTransfers", true}}, {"a", "b", "c", "e", "f", "g"}},
  };
  for (const Case& c : cases) {
    TransactionFilters f;
    // Merging into a fresh object keeps one case's filters out of the next.
    f.merge(c.filters);
    EXPECT_EQ(ids(f), c.expected) << c.filters.dump();
  }
}

TEST_F(FilterTest, SortsAreStableWithTheirTieRules) {
  struct Case {
    const char* field;
    const char* direction;
    std::vector<std::string> expected;
  };
  // In both date orders b stays before c, which share a day, so ascending is not the descending
  // list reversed. Amounts compare with their sign: -500, -200, -42.5, -42.5, -7, 20, 3000. For
  // the tie at -42.5, a (March) leads f (January) ascending and follows it descending. A plain
  // byte comparison would put "amazon" behind "Whole Foods" and "Éclair Café" last.
  const Case cases[] = {
      {"date", "desc", {"a", "b", "c", "d", "e", "f", "g"}},  // ties keep the loaded order
      {"date", "asc", {"g", "f", "e", "d", "b", "c", "a"}},   // unparsable counts as 1970
      // Equal amounts: newer first ascending, older first descending.
      {"amount", "asc", {"d", "e", "a", "f", "g", "c", "b"}},
      {"amount", "desc", {"b", "c", "g", "f", "a", "e", "d"}},
      // Locale order: case and accents do not split the alphabet.
      {"merchant", "asc", {"b", "c", "g", "f", "d", "e", "a"}},
      {"merchant", "desc", {"a", "e", "d", "f", "g", "c", "b"}},
  };
  for (const Case& c : cases) {
    TransactionFilters f;
    f.merge({{"sortField", c.field}, {"sortDirection", c.direction}});
    EXPECT_EQ(ids(f), c.expected) << c.field << " " << c.direction;
  }
}

// A row whose date was edited stays where it was in the list until the next load; the date
// orders still place it by its new date.
TEST_F(FilterTest, DateOrdersHoldWhenTheListIsOutOfDateOrder) {
  // Row b is still second in the list but now older than f (2026-01-15), so it has to land between
  // f and g. Taking the list as already sorted would leave it second.
  rows[1].date = "2026-01-01";  // b, was 2026-03-10
  TransactionFilters f;
  EXPECT_EQ(ids(f), (std::vector<std::string>{"a", "c", "d", "e", "f", "b", "g"}));
  f.merge({{"sortDirection", "asc"}});
  EXPECT_EQ(ids(f), (std::vector<std::string>{"g", "b", "f", "e", "d", "c", "a"}));
}

TEST_F(FilterTest, RowsEqualInKeyAndDateKeepTheListOrderBothWays) {
  // x and y tie in amount, merchant and date, and z differs only by being older. Descending puts
  // the older z first yet keeps x before y, where a mere reversal would give z, y, x.
  rows = {row("x", "2026-03-01", -5, "dining", "Same"),
          row("y", "2026-03-01", -5, "dining", "Same"),
          row("z", "2026-02-01", -5, "dining", "Same")};
  for (const char* field : {"amount", "merchant"}) {
    TransactionFilters f;
    f.merge({{"sortField", field}, {"sortDirection", "asc"}});
    EXPECT_EQ(ids(f), (std::vector<std::string>{"x", "y", "z"})) << field;
    // merge changes only the keys it is given, so the sort field set above stays.
    f.merge({{"sortDirection", "desc"}});
    EXPECT_EQ(ids(f), (std::vector<std::string>{"z", "x", "y"})) << field;
  }
}

TEST_F(FilterTest, SummaryFiguresAndChart) {
  rows.push_back(row("h", "2026-03-01", -50, "groceries"));
  rows.back().reimbursedAmount = 80;  // fully reimbursed: adds nothing
  rows.push_back(row("i", "2026-03-02", -100, "dining"));
  rows.back().reimbursedAmount = 20;
  rows.push_back(row("j", "2026-03-03", -60, "dining"));
  rows.back().isExcluded = true;
  // Every row number in table order, handed over directly so that no filter takes part in the
  // figures.
  std::vector<uint32_t> all(rows.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;

  const TransactionTable table(rows);
  const TransactionIndex index = buildTransactionIndex(table, statements);
  const SummaryFigures s = summarize(index, all, categories);
  // The count takes in all ten rows, even the excluded j and the fully reimbursed h.
  EXPECT_EQ(s.transactions, 10);
  // Spending is a, f, g and i, the last as 100 - 20 = 80, together -172. Transfer d and investment
  // e stay out, and h stops at zero instead of adding 30.
  EXPECT_DOUBLE_EQ(s.spent, -42.5 - 42.5 - 7 - 80);
  EXPECT_DOUBLE_EQ(s.income, 3000);
  EXPECT_DOUBLE_EQ(s.investments, 200);
  // 3000 - 172 + 20 = 2848: the 200 invested is not taken off.
  EXPECT_DOUBLE_EQ(s.net, 3000 + s.spent + 20);  // the refund counts in Net

  const auto chart = spendingByCategory(index, all, categories, 0);
  ASSERT_EQ(chart.size(), 2u);
  EXPECT_EQ(chart[0].categoryId, "dining");
  EXPECT_DOUBLE_EQ(chart[0].amount, 42.5 + 7 + 80);
  // Shares are of the chart's own total, 129.5 + 42.5 = 172, so dining has about 75.3 percent.
  EXPECT_DOUBLE_EQ(chart[0].percentage, chart[0].amount / 172 * 100);
  EXPECT_EQ(chart[1].categoryId, "groceries");
  EXPECT_TRUE(spendingByCategory(index, all, categories, 3).empty());
  EXPECT_EQ(spendingByCategory(index, all, categories, 6).size(), 2u);
}

TEST(FilterSetTest, ActiveCountsChipsAndRemoval) {
  TransactionFilters f;
  EXPECT_FALSE(f.isActive());
  f.merge({{"searchQuery", "tea"},
           {"dateRangePreset", "last_3_months"},
           {"categoryIds", {"dining", "nope"}},
           {"account", "Chase \u2022\u2022\u20221234"},
           {"amountMin", 10},
           {"amountMax", 1234.5},
           {"typeFilter", "expenses"},
           {"excludeTransfers", true},
           {"sortField", "merchant"},
           {"sortDirection", "asc"}});
  EXPECT_TRUE(f.isActive());
  // Less than the eight chips listed below, so this figure can't be used as the number of chips.
  EXPECT_EQ(f.advancedCount(), 5);
  std::vector<std::string> labels;
  for (const FilterChip& c : filterChips(f, defaultCategories()))
    labels.push_back(std::string(filterKindValue(c.kind)) + "|" + c.label);
  // The chips come in a fixed order, not the order of the merged keys. A category id that the list
  // doesn't know, "nope", is shown as it is instead of being dropped.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "search|\"tea\"",
                        "date_range|Date Range: Last 3 Months",
                        "category|Category: Dining, nope",
                        "account|Account: Chase \u2022\u2022\u20221234",
                        "amount|Amount: Min: $10.00 - Max: $1,234.50",
                        "type|Type: Expenses",
                        "exclude_transfers|Hide Transfers & CC Payments",
                        "sort|Sort by: Merchant (Ascending)",
                    }));
  // Removing a condition puts its defaults back: the sort returns to date, newest first, and the
  // single amount chip clears both bounds.
  removeFilterCondition(f, FilterKind::Sort);
  removeFilterCondition(f, FilterKind::Amount);
  EXPECT_EQ(f.sortField, SortKey::Date);
  EXPECT_EQ(f.sortDirection, SortDirection::Descending);
  EXPECT_FALSE(f.amountMin || f.amountMax);
  EXPECT_EQ(f.advancedCount(), 3);

  const TransactionFilters before = f;
  // The search text here is valid and the type is not. Applying keys one by one would leave "x" in
  // place of "tea", so every key has to be checked before the first is stored.
  EXPECT_THROW(f.merge({{"searchQuery", "x"}, {"typeFilter", "refunds"}}), Error);
  EXPECT_THROW(f.merge({{"customDateStart", "12/01/2026"}}), Error);
  EXPECT_EQ(f, before);  // a refused merge changes nothing
}

}  // namespace
}  // namespace kesto
