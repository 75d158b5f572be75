/*
 * Tests the transactions area against a real store, with dialogs, files and timers replaced by
 * scripted ones. Rows go straight into the database and become visible once the area loads; after
 * that the tests act through the area and read the state the page would receive. A delete first
 * leaves only the view, and reaches the database when its undo window ends, another delete follows
 * or the area is destroyed. Several tests therefore compare the view with the database at each
 * step.
 */
#include "app/transactions_area.h"

#include <gtest/gtest.h>

#include "common/error.h"

#include "app/operations.h"
#include "app/state_hub.h"
#include "storage/merchant_rule.h"
#include "storage/rule_store.h"
#include "storage/statement_store.h"
#include "tests/storage/store_fixture.h"
#include "tests/support/manual_executor.h"
#include "tests/support/scripted_dialogs.h"

namespace kesto {
namespace {

using namespace std::chrono_literals;

using Kind = fixtures::ScriptedDialogs::Kind;

// Keeps written files in memory by path, so an export can be compared byte for byte. The other
// calls do nothing or return empty values.
class FakeFiles final : public Files {
 public:
  std::string readFile(const std::string&) override { return ""; }
  void writeFile(const std::string& path, const std::string& bytes) override {
    // Throws before storing, so a failed write leaves nothing behind in `written`.
    if (failWrites) throw Error("disk full");
    written[path] = bytes;
  }
  void remove(const std::string&) override {}
  void mkdirAll(const std::string&) override {}
  FileStat stat(const std::string&) override { return {}; }
  std::map<std::string, std::string> written;
  bool failWrites = false;
};

// Builds a new area for each test on top of the store fixture. Toasts are collected as plain
// texts, and undo timers fire only when `timers` is advanced.
class TransactionsAreaTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    // The store must be set up first, because the area is built on its service.
    StoreTest::SetUp();
    area = std::make_unique<TransactionsArea>(TransactionsEnvironment{
        service, clock, timers, [this](const std::string& t) { toasts.push_back(t); }, &dialogs,
        &files, nullptr});
  }
  void TearDown() override {
    // The area goes before the store, because destroying it finalises a pending delete and that
    // still needs the database.
    area.reset();
    StoreTest::TearDown();
  }
  // Writes past the area, so the row is not in the view until the next load.
  void store(const std::string& id, const std::string& date, double amount,
             const std::string& category = "groceries") {
    insertTransaction(service, makeTransaction(id, date, amount, category));
  }
  // Asks the database directly: 1 while a delete is only held for undo, 0 once it is final.
  int64_t stored(const std::string& id) {
    return db().selectInteger("SELECT COUNT(*) FROM transactions WHERE id = $1", {id}).value_or(0);
  }
  std::vector<std::string> pageIds() {
    std::vector<std::string> out;
    // The state is held in a local so that it outlives the loop over its rows.
    const Json shown = view();
    for (const Json& r : shown["rows"]) out.push_back(r["id"]);
    return out;
  }
  // The view as the page receives it.
  Json view() { return contract::toJson(area->state()); }
  // The filters a page call sets, read as the operation reads them.
  void setFilters(const Json& patch) {
    // Goes through the same JSON reading as a page call, so bad input is refused here as well and
    // absent fields stay unset in the patch.
    area->setFilters(contract::fromJson<TransactionFiltersPatch>(patch));
  }

  fixtures::ManualExecutor timers;
  fixtures::ScriptedDialogs dialogs;
  FakeFiles files;
  std::vector<std::string> toasts;
  // Declared after the fakes it uses, so it would be destroyed before them even without the reset
  // in TearDown.
  std::unique_ptr<TransactionsArea> area;
};

TEST_F(TransactionsAreaTest, TheViewCarriesOnePageFiguresAndChipsAndPagingResetsOnChange) {
  // The amounts run from -1 to -250 and add up to -250 * 251 / 2 = -31,375. Odd and even rows
  // split evenly into 125 dining and 125 groceries, and the dates are spread over January to
  // March.
  for (int i = 0; i < 250; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + i % 3, 1 + i % 28);
    store("t" + std::to_string(i), date, -(i + 1), i % 2 ? "dining" : "groceries");
  }
  area->loadTransactionsData();
  Json shown = view();
  EXPECT_TRUE(shown["hasLoaded"]);
  EXPECT_EQ(shown["totalCount"], 250);
  EXPECT_EQ(shown["rows"].size(), 100u);
  EXPECT_EQ(shown["totalPages"], 3);
  EXPECT_EQ(shown["summary"]["spent"]["text"], "-$31,375.00");
  EXPECT_EQ(shown["spendingByCategory"].size(), 2u);
  // The default order is newest first, so the first row is from March.
  EXPECT_EQ(shown["rows"][0]["displayDate"].get<std::string>().substr(0, 3), "Mar");

  // Pages hold 100 rows, so the third has the last 50, rows 201 to 250.
  area->setPage(3);
  shown = view();
  EXPECT_EQ(shown["rows"].size(), 50u);
  EXPECT_EQ(shown["rangeStart"], 201);
  EXPECT_EQ(shown["rangeEnd"], 250);

  // The filter is set while page 3 is open. The 125 matches fill only two pages, so keeping the
  // page number would show an empty list.
  setFilters({{"categoryIds", {"dining"}}});
  shown = view();
  EXPECT_EQ(shown["page"], 1);
  EXPECT_EQ(shown["filteredCount"], 125);
  EXPECT_EQ(shown["spendingByCategory"].size(), 0u);  // one category chosen: no chart
  EXPECT_EQ(shown["filterChips"][0]["label"], "Category: Dining");

  // A custom date that is not a day is refused and changes nothing; "" clears it.
  EXPECT_THROW(setFilters({{"customDateStart", "12/01/2026"}}), Error);
  EXPECT_EQ(area->filters().customDateStart, std::nullopt);
  // A valid date is set first; otherwise the check after the empty text would pass even if nothing
  // had been cleared.
  setFilters({{"customDateStart", "2026-01-05"}});
  setFilters({{"customDateStart", ""}});
  EXPECT_EQ(area->filters().customDateStart, std::nullopt);
}

// The insights layer keeps its own texts of the filter values (its tests and its JSON form
// use them); they must be the texts the page is sent and sends.
TEST(TransactionFilterTexts, AreTheDeclaredOnes) {
  // Walks through the declared values of an enum, so a value added there is compared without a
  // change to this test.
  const auto same = [](auto values, auto insightsText) {
    for (const auto& [value, text] : values) EXPECT_EQ(insightsText(value), text);
  };
  same(contract::enumValues<DateRangePreset>(), presetValue);
  same(contract::enumValues<RowKind>(), rowKindValue);
  same(contract::enumValues<SortKey>(), sortKeyValue);
  same(contract::enumValues<SortDirection>(), sortDirectionValue);
  same(contract::enumValues<FilterKind>(), filterKindValue);

  // Many fields get a value and some stay unset. Comparing the two JSON forms as a whole also
  // shows a field that only one of them writes, or an unset one that they write differently.
  TransactionFilters filters;
  filters.searchQuery = "tea";
  filters.dateRangePreset = DateRangePreset::Custom;
  filters.customDateStart = "2026-01-01";
  filters.categoryIds = {"dining"};
  filters.amountMax = 10;
  filters.typeFilter = RowKind::Income;
  filters.sortField = SortKey::Merchant;
  filters.sortDirection = SortDirection::Ascending;
  EXPECT_EQ(contract::toJson(filters), filters.toJson());
}

TEST_F(TransactionsAreaTest, FilterHistoryKeepsTheLastTen) {
  // Eleven pushes go into a history of ten, so the filters with amountMin 1 are dropped and 2
  // becomes the oldest.
  for (int i = 1; i <= 11; ++i) {
    setFilters({{"amountMin", i}});
    area->pushFilterHistory();
  }
  ASSERT_EQ(area->filterHistory().size(), 10u);
  EXPECT_EQ(area->filterHistory().front().amountMin, 2);
  // The last push stored the current filters, so the first pop gives 11 again, and the tenth gives
  // 2.
  for (int i = 11; i >= 2; --i) {
    area->popFilterHistory();
    EXPECT_EQ(area->filters().amountMin, i);
  }
  EXPECT_TRUE(area->filterHistory().empty());
}

TEST_F(TransactionsAreaTest, ASecondDeleteFinalisesTheFirstAndUndoBringsBackOnlyTheSecond) {
  store("a", "2026-03-01", -10);
  store("b", "2026-03-02", -20);
  store("c", "2026-03-03", -30);
  area->loadTransactionsData();

  area->deleteTransactionWithUndo("a");
  EXPECT_EQ(stored("a"), 1);  // held for undo
  // Part of the first window passes, so the second delete comes while the first is still pending.
  timers.advance(4000ms);
  area->deleteTransactionWithUndo("b");
  EXPECT_EQ(stored("a"), 0);  // gone at once
  EXPECT_EQ(area->pendingDeleteId(), "b");
  // One timer is left: that of "a" was cancelled when its delete became final, so it cannot fire
  // later against "b".
  EXPECT_EQ(timers.pendingTimers(), 1u);

  area->undoDelete();
  // The restored row returns to its place in the date order, newest first, not to the end.
  EXPECT_EQ(pageIds(), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(stored("b"), 1);
  EXPECT_EQ(timers.pendingTimers(), 0u);

  area->deleteTransactionWithUndo("c");
  // The window is 10,000 ms: at 9,999 the row is still stored, and the next millisecond deletes
  // it.
  timers.advance(9999ms);
  EXPECT_EQ(stored("c"), 1);
  EXPECT_TRUE(view()["pendingDelete"].is_object());
  timers.advance(1ms);
  EXPECT_EQ(stored("c"), 0);
  EXPECT_TRUE(view()["pendingDelete"].is_null());
  area->undoDelete();  // nothing pending: nothing comes back
  EXPECT_EQ(pageIds(), (std::vector<std::string>{"b"}));
}

// The statement's count follows its rows: a delete held for undo, or undone, changes neither;
// a finalised one (by its timer, by the next delete or at shutdown) changes both.
TEST_F(TransactionsAreaTest, AStatementsCountFollowsTheDeletesThatReachTheDatabase) {
  Statement statement;
  statement.id = "s1";
  statement.fileName = "march.pdf";
  statement.fileHash = "h1";
  // Set by hand to match the three rows inserted below.
  statement.transactionCount = 3;
  insertStatement(service, statement);
  for (const char* id : {"a", "b", "c"}) {
    Transaction t = makeTransaction(id, "2026-03-01", -10);
    t.statementId = "s1";
    insertTransaction(service, t);
  }
  // Reads the stored statement each time, not the area's view. It must still exist when its count
  // reaches 0, since the result is dereferenced unchecked.
  const auto said = [&] { return getStatement(service, "s1")->transactionCount; };
  area->loadTransactionsData();

  area->deleteTransactionWithUndo("a");
  EXPECT_EQ(said(), 3);
  area->undoDelete();
  EXPECT_EQ(said(), 3);
  area->deleteTransactionWithUndo("a");
  timers.advance(TransactionsArea::kUndoWindow);
  EXPECT_EQ(said(), 2);
  // Deleting "c" finalises "b", which takes the count from 2 to 1, and "c" itself stays pending.
  area->deleteTransactionWithUndo("b");
  area->deleteTransactionWithUndo("c");
  EXPECT_EQ(said(), 1);
  // Destroying the area stands for shutdown: the pending delete of "c" is carried out, not lost.
  area.reset();
  EXPECT_EQ(said(), 0);
  // The statement row is still there with its hash, but without transactions it no longer counts
  // as imported.
  EXPECT_EQ(findImportedStatementByHash(service, "h1"), std::nullopt)
      << "an emptied statement's file can be imported again";
}

TEST_F(TransactionsAreaTest, ManualEntryFollowsARuleAndAnEditCanTurnIntoARule) {
  // The pattern covers only part of the merchant entered below and is in capitals, so matching
  // ignores case and accepts a longer name.
  insertRule(service,
             MerchantRule{"r1", "BLUE BOTTLE", "dining", false, std::nullopt, "2026-01-01"});
  store("x", "2026-03-01", -5, "groceries");
  area->loadTransactionsData();
  area->openAddDialog();
  const Transaction added = area->addManualTransaction(
      contract::fromJson<ManualTransactionInput>(Json{{"date", "2026-03-05"},
                                                      {"merchant", "  Blue Bottle Coffee "},
                                                      {"description", ""},
                                                      {"amount", -4.5},
                                                      {"category", "groceries"},
                                                      {"notes", ""},
                                                      {"reimbursedAmount", 0}}));
  EXPECT_EQ(added.category, "dining");  // the rule wins over the form
  // The spaces around the name are trimmed before it is stored.
  EXPECT_EQ(added.merchant, "Blue Bottle Coffee");
  EXPECT_TRUE(added.isManual);
  const Json shown = view();
  // A successful entry also closes the dialog opened above.
  EXPECT_FALSE(shown["addModalOpen"]);
  EXPECT_EQ(shown["distinctMerchants"], (Json{"Blue Bottle Coffee", "Shop x"}));
  EXPECT_EQ(shown["rows"][0]["accountLabel"], "Manual Entry");
  // The merchant is a single space, which trims to nothing, so the entry is refused.
  EXPECT_THROW(area->addManualTransaction(ManualTransactionInput{
                   "2026-03-05", " ", std::nullopt, -1, "dining", std::nullopt, std::nullopt}),
               Error);

  // Date and category change in one call. The new category raises the question whether to make a
  // rule, with the merchant "Shop x" in its normalised form.
  area->updateTransaction("x", TransactionUpdate{.date = "2026-02-11", .category = "shopping"});
  ASSERT_TRUE(area->merchantRulePrompt());
  EXPECT_EQ(area->merchantRulePrompt()->merchantNormalized, "SHOP X");
  EXPECT_EQ(area->merchantRulePrompt()->categoryName, "Shopping");
  // Saving answers the question, so the prompt closes and the new rule is added at the end of the
  // list.
  area->saveRuleFromPrompt("SHOP X", "shopping");
  EXPECT_FALSE(area->merchantRulePrompt());
  EXPECT_EQ(area->merchantRules().back().pattern, "SHOP X");

  area->loadTransactionsData();  // the new date and the rule survive a reload
  // The rule inserted at the start and the one saved from the prompt.
  EXPECT_EQ(listRules(service).size(), 2u);
  // The lookup gives a position in the table, or nothing if the id is unknown, so it is checked
  // before use.
  const auto at = area->transactions().find("x");
  ASSERT_TRUE(at);
  const Transaction x = area->transactions().at(*at);
  EXPECT_EQ(x.date, "2026-02-11");
  EXPECT_EQ(x.category, "shopping");

  // Same category again: no question.
  area->updateTransaction("x", TransactionUpdate{.category = "shopping", .notes = "n"});
  EXPECT_FALSE(area->merchantRulePrompt());
}

TEST_F(TransactionsAreaTest, ExportWritesTheFilteredListInItsOrder) {
  Statement s;
  s.id = "s1";
  s.fileName = "march.pdf";
  s.institution = "Chase";
  s.accountLastFour = "1234";
  s.transactionCount = 1;
  insertStatement(service, s);
  Transaction a = makeTransaction("a", "2026-03-02", -12.5);
  a.statementId = "s1";
  insertTransaction(service, a);
  store("b", "2026-03-01", 1200, "income");
  area->loadTransactionsData();
  // By amount, "b" (1200) comes before "a" (-12.5). The default newest-first order would put "a"
  // first, so the file shows that the chosen order was used.
  setFilters({{"sortField", "amount"}, {"sortDirection", "desc"}});

  dialogs.savedAs = "/exports/t.csv";
  // Starts empty, so a callback that never ran differs from one that reported false.
  std::optional<bool> saved;
  area->exportTransactionsCsv(false, [&](bool ok, std::optional<std::string>) { saved = ok; });
  EXPECT_EQ(saved, true);
  const fixtures::ScriptedDialogs::Asked save = dialogs.last(Kind::save);
  EXPECT_EQ(save.text, "transactions.csv");
  EXPECT_EQ(save.title, "Export Transactions");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "CSV");
  EXPECT_EQ(save.filters[0].extensions, std::vector<std::string>{"csv"});
  // Lines are separated by CRLF with none after the last row. The row without a statement has an
  // empty account field.
  EXPECT_EQ(files.written["/exports/t.csv"],
            "Date,Merchant,Description,Category,Amount,Account,Tags,Notes\r\n"
            "2026-03-01,Shop b,,Income,1200,,,\r\n"
            "2026-03-02,Shop a,,Groceries,-12.5,Chase \u2022\u2022\u20221234,,");

  dialogs.savedAs.reset();  // cancelled: nothing written, nothing reported
  files.written.clear();
  // `saved` is still true from the first export, so false shows that the callback also runs after
  // a cancel. The first argument changes the suggested file name.
  area->exportTransactionsCsv(true, [&](bool ok, std::optional<std::string>) { saved = ok; });
  EXPECT_EQ(saved, false);
  EXPECT_EQ(dialogs.last(Kind::save).text, "kesto-transactions.csv");
  EXPECT_TRUE(files.written.empty());
  EXPECT_TRUE(toasts.empty());

  dialogs.savedAs = "/exports/t.csv";
  // The callback gets the error's own text, while the user sees a general message.
  files.failWrites = true;
  std::optional<std::string> error;
  area->exportTransactionsCsv(false, [&](bool, std::optional<std::string> e) { error = e; });
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(toasts, (std::vector<std::string>{"Could not export transactions."}));
}

TEST_F(TransactionsAreaTest, OperationsAreRegisteredUnderTheAreaName) {
  EventBus events;
  StateHub hub(events);
  OperationRegistry ops;
  area->registerWith(ops, hub);
  // Stored after registration but not yet loaded; the load operation below has to bring it into
  // the published state.
  store("a", "2026-03-02", -12.5);
  // Returns the answer right after invoking, so it relies on the operation completing within the
  // call. If the completion never ran, the result would stay false.
  const auto run = [&](const char* op, const Json& args) {
    std::pair<bool, Json> answer{false, nullptr};
    ops.invoke(op, args, Completion([&](bool good, Json value) { answer = {good, value}; }));
    return answer;
  };
  EXPECT_TRUE(run("transactions/loadTransactionsData", Json::object()).first);
  EXPECT_EQ(hub.area("transactions")["rows"][0]["amountText"], "-$12.50");

  // A call sets only the filters it names; null clears a nullable one, absent keeps it.
  EXPECT_TRUE(run("transactions/setFilters", Json{{"amountMin", 5}, {"account", "Chase"}}).first);
  // Names only the type, so the amount and account from the call before must still be there.
  EXPECT_TRUE(run("transactions/setFilters", Json{{"typeFilter", "expenses"}}).first);
  // After the null test below, this is read again and serves as the reference for the refused
  // calls.
  Json filters = hub.area("transactions")["filters"];
  EXPECT_EQ(filters["amountMin"], 5);
  EXPECT_EQ(filters["account"], "Chase");
  EXPECT_EQ(filters["typeFilter"], "expenses");
  EXPECT_TRUE(run("transactions/setFilters", Json{{"amountMin", nullptr}}).first);
  filters = hub.area("transactions")["filters"];
  EXPECT_EQ(filters["amountMin"], nullptr);
  EXPECT_EQ(filters["account"], "Chase");

  // Unknown fields, unknown texts and wrong types are refused with the one wording, and
  // change nothing.
  const struct {
    const char* op;
    Json args;
    const char* reason;
  } refused[] = {
      {"transactions/setFilters", Json{{"typeFilter", "nope"}}, "expected one of"},
      {"transactions/setFilters", Json{{"categories", Json::array()}}, "unknown field"},
      {"transactions/setFilters", Json{{"amountMax", "10"}}, "expected a number"},
      {"transactions/removeFilterChip", Json{{"key", "colour"}}, "expected one of"},
      {"transactions/setPage", Json{{"page", 1.5}}, "expected a whole number"},
      {"transactions/updateTransaction", Json{{"id", "a"}, {"changes", {{"mood", "ok"}}}},
       "unknown field"},
      {"transactions/exportTransactionsCsv", Json{{"all", "yes"}}, "expected true or false"},
  };
  // Checks the reason as well as the failure, so a call refused for some other cause does not
  // pass.
  for (const auto& c : refused) {
    const auto [ok, text] = run(c.op, c.args);
    EXPECT_FALSE(ok) << c.op << " " << c.args.dump();
    EXPECT_NE(text.dump().find(c.reason), std::string::npos) << c.op << ": " << text.dump();
  }
  // Compared once after the whole list: if any refused call had changed part of the filters, it
  // would show here.
  EXPECT_EQ(hub.area("transactions")["filters"], filters);
}

}  // namespace
}  // namespace kesto
