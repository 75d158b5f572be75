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

class FakeFiles final : public Files {
 public:
  std::string readFile(const std::string&) override { return ""; }
  void writeFile(const std::string& path, const std::string& bytes) override {
    if (failWrites) throw Error("disk full");
    written[path] = bytes;
  }
  void remove(const std::string&) override {}
  void mkdirAll(const std::string&) override {}
  FileStat stat(const std::string&) override { return {}; }
  std::map<std::string, std::string> written;
  bool failWrites = false;
};

class TransactionsAreaTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    area = std::make_unique<TransactionsArea>(TransactionsEnvironment{
        service, clock, timers, [this](const std::string& t) { toasts.push_back(t); }, &dialogs,
        &files, nullptr});
  }
  void TearDown() override {
    area.reset();
    StoreTest::TearDown();
  }
  void store(const std::string& id, const std::string& date, double amount,
             const std::string& category = "groceries") {
    insertTransaction(service, makeTransaction(id, date, amount, category));
  }
  int64_t stored(const std::string& id) {
    return db().selectInteger("SELECT COUNT(*) FROM transactions WHERE id = $1", {id}).value_or(0);
  }
  std::vector<std::string> pageIds() {
    std::vector<std::string> out;
    const Json view = area->snapshot();
    for (const Json& r : view["rows"]) out.push_back(r["id"]);
    return out;
  }

  fixtures::ManualExecutor timers;
  fixtures::ScriptedDialogs dialogs;
  FakeFiles files;
  std::vector<std::string> toasts;
  std::unique_ptr<TransactionsArea> area;
};

TEST_F(TransactionsAreaTest, TheViewCarriesOnePageFiguresAndChipsAndPagingResetsOnChange) {
  for (int i = 0; i < 250; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + i % 3, 1 + i % 28);
    store("t" + std::to_string(i), date, -(i + 1), i % 2 ? "dining" : "groceries");
  }
  area->loadTransactionsData();
  Json view = area->snapshot();
  EXPECT_TRUE(view["hasLoaded"]);
  EXPECT_EQ(view["totalCount"], 250);
  EXPECT_EQ(view["rows"].size(), 100u);
  EXPECT_EQ(view["totalPages"], 3);
  EXPECT_EQ(view["summary"]["spent"]["text"], "-$31,375.00");
  EXPECT_EQ(view["spendingByCategory"].size(), 2u);
  EXPECT_EQ(view["rows"][0]["displayDate"].get<std::string>().substr(0, 3), "Mar");

  area->setPage(3);
  view = area->snapshot();
  EXPECT_EQ(view["rows"].size(), 50u);
  EXPECT_EQ(view["rangeStart"], 201);
  EXPECT_EQ(view["rangeEnd"], 250);

  area->setFilters({{"categoryIds", {"dining"}}});
  view = area->snapshot();
  EXPECT_EQ(view["page"], 1);
  EXPECT_EQ(view["filteredCount"], 125);
  EXPECT_EQ(view["spendingByCategory"].size(), 0u);  // one category chosen: no chart
  EXPECT_EQ(view["filterChips"][0]["label"], "Category: Dining");

  EXPECT_THROW(area->setFilters({{"sortField", "size"}}), Error);
}

TEST_F(TransactionsAreaTest, FilterHistoryKeepsTheLastTen) {
  for (int i = 1; i <= 11; ++i) {
    area->setFilters({{"amountMin", i}});
    area->pushFilterHistory();
  }
  ASSERT_EQ(area->filterHistory().size(), 10u);
  EXPECT_EQ(area->filterHistory().front().amountMin, 2);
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
  timers.advance(4000ms);
  area->deleteTransactionWithUndo("b");
  EXPECT_EQ(stored("a"), 0);  // gone at once
  EXPECT_EQ(area->pendingDeleteId(), "b");
  EXPECT_EQ(timers.pendingTimers(), 1u);

  area->undoDelete();
  EXPECT_EQ(pageIds(), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(stored("b"), 1);
  EXPECT_EQ(timers.pendingTimers(), 0u);

  area->deleteTransactionWithUndo("c");
  timers.advance(9999ms);
  EXPECT_EQ(stored("c"), 1);
  EXPECT_TRUE(area->snapshot()["pendingDelete"].is_object());
  timers.advance(1ms);
  EXPECT_EQ(stored("c"), 0);
  EXPECT_TRUE(area->snapshot()["pendingDelete"].is_null());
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
  statement.transactionCount = 3;
  insertStatement(service, statement);
  for (const char* id : {"a", "b", "c"}) {
    Transaction t = makeTransaction(id, "2026-03-01", -10);
    t.statementId = "s1";
    insertTransaction(service, t);
  }
  const auto said = [&] { return getStatement(service, "s1")->transactionCount; };
  area->loadTransactionsData();

  area->deleteTransactionWithUndo("a");
  EXPECT_EQ(said(), 3);
  area->undoDelete();
  EXPECT_EQ(said(), 3);
  area->deleteTransactionWithUndo("a");
  timers.advance(TransactionsArea::kUndoWindow);
  EXPECT_EQ(said(), 2);
  area->deleteTransactionWithUndo("b");
  area->deleteTransactionWithUndo("c");
  EXPECT_EQ(said(), 1);
  area.reset();
  EXPECT_EQ(said(), 0);
  EXPECT_EQ(findImportedStatementByHash(service, "h1"), std::nullopt)
      << "an emptied statement's file can be imported again";
}

TEST_F(TransactionsAreaTest, ManualEntryFollowsARuleAndAnEditCanTurnIntoARule) {
  insertRule(service,
             MerchantRule{"r1", "BLUE BOTTLE", "dining", false, std::nullopt, "2026-01-01"});
  store("x", "2026-03-01", -5, "groceries");
  area->loadTransactionsData();
  area->openAddDialog();
  const Transaction added = area->addManualTransaction({{"date", "2026-03-05"},
                                                        {"merchant", "  Blue Bottle Coffee "},
                                                        {"description", ""},
                                                        {"amount", -4.5},
                                                        {"category", "groceries"},
                                                        {"notes", ""},
                                                        {"reimbursedAmount", 0}});
  EXPECT_EQ(added.category, "dining");  // the rule wins over the form
  EXPECT_EQ(added.merchant, "Blue Bottle Coffee");
  EXPECT_TRUE(added.isManual);
  Json view = area->snapshot();
  EXPECT_FALSE(view["addModalOpen"]);
  EXPECT_EQ(view["distinctMerchants"], (Json{"Blue Bottle Coffee", "Shop x"}));
  EXPECT_EQ(view["rows"][0]["accountLabel"], "Manual Entry");
  EXPECT_THROW(
      area->addManualTransaction(
          {{"date", "2026-03-05"}, {"merchant", " "}, {"amount", -1}, {"category", "dining"}}),
      Error);

  area->updateTransaction("x", {{"category", "shopping"}, {"date", "2026-02-11"}});
  ASSERT_TRUE(area->merchantRulePrompt());
  EXPECT_EQ(area->merchantRulePrompt()->merchantNormalized, "SHOP X");
  EXPECT_EQ(area->merchantRulePrompt()->categoryName, "Shopping");
  area->saveRuleFromPrompt("SHOP X", "shopping");
  EXPECT_FALSE(area->merchantRulePrompt());
  EXPECT_EQ(area->merchantRules().back().pattern, "SHOP X");

  area->loadTransactionsData();  // the new date and the rule survive a reload
  EXPECT_EQ(listRules(service).size(), 2u);
  const auto at = area->transactions().find("x");
  ASSERT_TRUE(at);
  const Transaction x = area->transactions().at(*at);
  EXPECT_EQ(x.date, "2026-02-11");
  EXPECT_EQ(x.category, "shopping");

  // Same category again: no question.
  area->updateTransaction("x", {{"category", "shopping"}, {"notes", "n"}});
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
  area->setFilters({{"sortField", "amount"}, {"sortDirection", "desc"}});

  dialogs.savedAs = "/exports/t.csv";
  std::optional<bool> saved;
  area->exportTransactionsCsv(false, [&](bool ok, std::optional<std::string>) { saved = ok; });
  EXPECT_EQ(saved, true);
  const fixtures::ScriptedDialogs::Asked save = dialogs.last(Kind::save);
  EXPECT_EQ(save.text, "transactions.csv");
  EXPECT_EQ(save.title, "Export Transactions");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "CSV");
  EXPECT_EQ(save.filters[0].extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(files.written["/exports/t.csv"],
            "Date,Merchant,Description,Category,Amount,Account,Tags,Notes\r\n"
            "2026-03-01,Shop b,,Income,1200,,,\r\n"
            "2026-03-02,Shop a,,Groceries,-12.5,Chase \u2022\u2022\u20221234,,");

  dialogs.savedAs.reset();  // cancelled: nothing written, nothing reported
  files.written.clear();
  area->exportTransactionsCsv(true, [&](bool ok, std::optional<std::string>) { saved = ok; });
  EXPECT_EQ(saved, false);
  EXPECT_EQ(dialogs.last(Kind::save).text, "kesto-transactions.csv");
  EXPECT_TRUE(files.written.empty());
  EXPECT_TRUE(toasts.empty());

  dialogs.savedAs = "/exports/t.csv";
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
  store("a", "2026-03-02", -12.5);
  std::optional<bool> ok;
  ops.invoke("transactions/loadTransactionsData", Json::object(),
             Completion([&](bool good, Json) { ok = good; }));
  EXPECT_EQ(ok, true);
  ops.invoke("transactions/setFilters", Json{{"typeFilter", "nope"}},
             Completion([&](bool good, Json) { ok = good; }));
  EXPECT_EQ(ok, false);
  EXPECT_EQ(hub.area("transactions")["rows"][0]["amountText"], "-$12.50");
}

}  // namespace
}  // namespace kesto
