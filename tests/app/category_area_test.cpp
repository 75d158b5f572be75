/*
 * Drives the category operations of a running AppCore by their string names and checks the outcome
 * in two places: the state the core publishes for an area, and the rows in its SQLite database.
 * Before a test body runs, the fixture starts a core on a temporary data directory and fetches the
 * category list. Transactions go straight into the database through a helper, since the tests need
 * them as a starting point. To see what a failure leaves behind, some tests add an SQL trigger
 * that refuses one kind of write, run the operation, drop the trigger and run it again.
 */
#include "app/category_area.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ai/credential_store.h"
#include "app/app_core.h"
#include "categorization/rule_application.h"
#include "storage/database_service.h"
#include "storage/transaction_store.h"
#include "tests/support/core_calls.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// A failed write shows this general text to the user, while the answer carries the operation's own
// failure text and the area's `error` carries the cause.
constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";

using Answer = fixtures::OpAnswer;

// One extracted row as the import's rule pass sees it.
struct ExtractedRow {
  // The rule pass accepts this test-local type, so it is generic over the row and reaches the
  // members by name. The names here have to match the ones it uses.
  std::string merchant;
  // Holds a category name such as "Dining", unlike the transactions table, whose category column
  // holds an id.
  std::string category;
  double confidence = 0.5;
};

// Database work goes through core->call, which hands back the lambda's result, so the work is
// finished when a helper returns.
class CategoryAreaTest : public ::testing::Test {
 protected:
  // The clock stands still at 2026-03-15 12:00 UTC (1773576000000 ms), so timestamps written by
  // the core can be compared as exact text. A failed assertion here makes the test body be
  // skipped, so no test runs without a loaded category list.
  void SetUp() override {
    Config config;
    config.dataDir = tmp / "data";
    core = std::make_unique<AppCore>(config, HostServices{},
                                     std::make_shared<FixedClock>(1773576000000));
    core->start();
    ASSERT_TRUE(run("category/fetchCategories").ok);
  }
  void TearDown() override {
    // Toasts still showing at shutdown cancel their timers on an app thread that is already
    // gone; clear them first.
    // Held in a variable: a loop over a member of the temporary would read freed memory.
    const Json toasts = area("toast")["toasts"];
    for (const Json& toast : toasts) {
      run("toast/removeToast", Json{{"id", toast["id"]}});
    }
    core.reset();
  }

  // The answer's value holds the result when ok is true and the failure text otherwise. Without
  // args an empty object is sent, which suits operations that take no arguments.
  Answer run(const std::string& op, Json args = Json::object()) {
    return fixtures::runOp(*core, op, std::move(args));
  }
  // Returns a copy of the state at this moment. A copy taken before an operation does not follow
  // later changes, so read it again after each step.
  Json area(const std::string& name = "category") { return fixtures::areaState(*core, name); }
  // Rows come back as a list of objects keyed by column name or alias. Flags are 0 or 1 here
  // because SQLite has no boolean type, while area() shows them as true or false.
  Json sql(const std::string& text) {
    return core->call([this, text] { return Json(core->database().getDatabase().select(text)); });
  }
  // Changes the database without going through an operation. A test that needs the published list
  // to follow must fetch again, as the empty-list test does.
  void exec(const std::string& text) {
    core->call([this, text] {
      core->database().getDatabase().execute(text);
      return Json(nullptr);
    });
  }
  // Capturing by reference works because the call returns only after the lambda has run. Both
  // timestamps lie before the fixed clock, so a later updated_at shows that an operation wrote the
  // row.
  void addTransaction(const std::string& id, const std::string& category,
                      const std::string& merchant = "Shop") {
    core->call([&] {
      Transaction t;
      t.id = id;
      t.date = "2026-03-01";
      t.merchant = merchant;
      t.merchantNormalized = merchant;
      t.amount = -12.5;
      t.category = category;
      t.createdAt = t.updatedAt = "2026-01-01T00:00:00.000Z";
      insertTransaction(core->database(), t);
      return Json(nullptr);
    });
  }
  // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
  // function that returns a string.
  std::string createCategory(const std::string& name) {
    const Answer a =
        run("category/createCategory",
            Json{{"name", name}, {"color", "#123456"}, {"icon", "tag"}, {"isIncome", false}});
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value.value("id", "");
  }
  // A null override means the rule has none; otherwise the contract accepts 1 or 2.
  std::string createRule(const std::string& pattern, const std::string& categoryId,
                         Json override = nullptr) {
    const Answer a = run(
        "category/createMerchantRule",
        Json{{"pattern", pattern}, {"categoryId", categoryId}, {"recurringOverride", override}});
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value.value("id", "");
  }
  // Reads the first row without checking, so the transaction must exist. The result is the stored
  // category id.
  Json categoryOf(const std::string& transactionId) {
    return sql("SELECT category FROM transactions WHERE id = '" + transactionId +
               "'")[0]["category"];
  }

  // Declared first and therefore destroyed last, after the core whose data directory lies inside
  // it.
  fixtures::TempDir tmp;
  fixtures::LogCapture logs;  // before the core: outlives every line it writes
  std::unique_ptr<AppCore> core;
};

TEST_F(CategoryAreaTest, TheFirstCategoryOfAnEmptyListGetsSortOrderZeroAndTheNextOne) {
  // With no rows left there is no highest sort order to continue from. This edge case must give 0,
  // and the next category 1.
  exec("DELETE FROM categories");
  ASSERT_TRUE(run("category/fetchCategories").ok);
  ASSERT_EQ(area()["categories"], Json::array());

  const std::string first = createCategory("Pets");
  const std::string second = createCategory("Garden");
  const Json categories = area()["categories"];
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0]["id"], first);
  EXPECT_EQ(categories[0]["sortOrder"], 0);
  EXPECT_EQ(categories[0]["isDefault"], false);
  EXPECT_EQ(categories[0]["parentId"], nullptr);
  EXPECT_EQ(categories[0]["transactionCount"], 0);
  EXPECT_EQ(categories[1]["id"], second);
  EXPECT_EQ(categories[1]["sortOrder"], 1);
  EXPECT_EQ(area()["isLoading"], false);
}

// The position has to come from the stored rows. Taken from the unloaded list in memory, it would
// be 0 and put Pets among the defaults.
TEST_F(CategoryAreaTest, ANewCategoryGoesAfterTheDefaultsEvenBeforeTheListWasLoaded) {
  // Releasing the first core before the second opens the same directory keeps two cores from
  // sharing one database. The defaults stored by the first are still there.
  core = nullptr;  // a fresh core whose category list has never been fetched
  Config config;
  config.dataDir = tmp / "data";
  core = std::make_unique<AppCore>(config, HostServices{});
  core->start();
  createCategory("Pets");
  // The 19 depends on the built-in categories: adding or removing one can change it here and in
  // the update test below.
  EXPECT_EQ(sql("SELECT sort_order FROM categories WHERE name = 'Pets'")[0]["sort_order"], 19);
}

TEST_F(CategoryAreaTest, UpdateWritesOnlyTheGivenFieldsAndReloadsWithCounts) {
  const std::string id = createCategory("Pets");
  addTransaction("t1", id);
  // Only isIncome is sent, so name, color, icon and sort order must come through unchanged. The
  // transaction was inserted behind the area's back, so the count of 1 below shows that the update
  // reloaded the list.
  ASSERT_TRUE(run("category/updateCategory", Json{{"id", id}, {"isIncome", true}}).ok);
  const Json row = sql(
      "SELECT name, color, icon, is_income, sort_order FROM categories WHERE id = '" + id + "'")[0];
  EXPECT_EQ(row, (Json{{"name", "Pets"},
                       {"color", "#123456"},
                       {"icon", "tag"},
                       {"is_income", 1},
                       {"sort_order", 19}}));
  // Pets has the highest sort order, 19, and so stands last in the list.
  const Json last = area()["categories"].back();
  EXPECT_EQ(last["isIncome"], true);
  EXPECT_EQ(last["transactionCount"], 1);
}

// If the operation stopped early for a category without transactions, a rule and a group would
// keep an id that no longer exists. The rule moves to the target, but the membership is just
// dropped: a group of Pets and housing ends up with housing alone, without uncategorized being
// added.
TEST_F(CategoryAreaTest, DeletingACategoryWithoutTransactionsStillMovesItsRulesAndMemberships) {
  const std::string pets = createCategory("Pets");
  const std::string rule = createRule("PETCO", pets);
  ASSERT_TRUE(run("category/createCategoryGroup",
                  Json{{"name", "Home"}, {"categoryIds", {pets, "housing"}}})
                  .ok);

  ASSERT_TRUE(
      run("category/deleteCategory", Json{{"categoryId", pets}, {"reassignTo", "uncategorized"}})
          .ok);
  EXPECT_EQ(sql("SELECT category_id FROM merchant_rules")[0]["category_id"], "uncategorized");
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM categories WHERE id = '" + pets + "'")[0]["n"], 0);
  const Json state = area();
  EXPECT_EQ(state["categoryGroups"][0]["categoryIds"], Json::array({"housing"}));
  for (const Json& c : state["categories"]) EXPECT_NE(c["id"], pets);
}

TEST_F(CategoryAreaTest, MergingMovesTransactionsAndRulesSoALaterImportFilesIntoTheTarget) {
  const std::string source = createCategory("Coffee");
  const std::string target = createCategory("Cafes");
  // The rule is created for the source and must follow the merge, or it would point at a deleted
  // category.
  createRule("starbucks", source);
  addTransaction("t1", source, "STARBUCKS");

  ASSERT_TRUE(run("category/mergeCategories", Json{{"sourceId", source}, {"targetId", target}}).ok);
  EXPECT_EQ(categoryOf("t1"), target);
  // Moving a transaction counts as changing it: updated_at goes from 2026-01-01 to the time of the
  // fixed clock.
  EXPECT_EQ(sql("SELECT updated_at FROM transactions WHERE id = 't1'")[0]["updated_at"],
            "2026-03-15T12:00:00.000Z");
  const Json state = area();
  EXPECT_EQ(state["merchantRules"][0]["categoryId"], target);
  // Coffee was created before Cafes and is gone now, so Cafes is the last entry, and the moved
  // transaction counts towards it.
  EXPECT_EQ(state["categories"].back()["transactionCount"], 1);

  // The lower-case pattern has to match inside a longer merchant text in mixed case. The match
  // replaces what was extracted: "Dining" at 0.4 becomes "Cafes" at 1.0. The rule stores the
  // target's id, but the row receives its name.
  std::vector<ExtractedRow> rows{{"Starbucks Store 123 Seattle WA", "Dining", 0.4}};
  core->call([&] {
    applyRulesToParsedTransactions(core->database(), rows);
    return Json(nullptr);
  });
  EXPECT_EQ(rows[0].category, "Cafes");
  EXPECT_EQ(rows[0].confidence, 1.0);
}

TEST_F(CategoryAreaTest, RecurringOverrideIsKeptWhenAbsentAndClearedByNull) {
  const std::string id = createRule("NETFLIX", "subscriptions", 1);
  // Works without a WHERE because this test creates a single rule.
  const auto storedOverride = [&] {
    return sql("SELECT recurring_override AS o FROM merchant_rules")[0]["o"];
  };

  // A field left out and a field sent as null are different requests: the first keeps the stored
  // 1, the second stores null. Treating them alike would erase the override whenever only the
  // pattern is edited.
  ASSERT_TRUE(run("category/updateMerchantRule", Json{{"id", id}, {"pattern", "Netflix.com"}}).ok);
  EXPECT_EQ(storedOverride(), 1);
  EXPECT_EQ(area()["merchantRules"][0]["pattern"], "Netflix.com");

  ASSERT_TRUE(
      run("category/updateMerchantRule", Json{{"id", id}, {"recurringOverride", nullptr}}).ok);
  EXPECT_EQ(storedOverride(), nullptr);
  EXPECT_EQ(area()["merchantRules"][0]["recurringOverride"], nullptr);
  EXPECT_EQ(area()["merchantRules"][0]["isAutoLearned"], false);

  ASSERT_TRUE(run("category/deleteMerchantRule", Json{{"id", id}}).ok);
  EXPECT_EQ(area()["merchantRules"], Json::array());
}

TEST_F(CategoryAreaTest, AGroupUpdateReplacesItsMembersCompletely) {
  const Answer created = run("category/createCategoryGroup",
                             Json{{"name", "Food"}, {"categoryIds", {"groceries", "dining"}}});
  ASSERT_TRUE(created.ok);
  const std::string id = created.value["id"];
  ASSERT_TRUE(
      run("category/createCategoryGroup", Json{{"name", "Travel"}, {"categoryIds", {"travel"}}})
          .ok);

  // The list sent is the whole new membership, not an addition: groceries and dining go, and
  // shopping alone remains.
  ASSERT_TRUE(
      run("category/updateCategoryGroup", Json{{"id", id}, {"categoryIds", {"shopping"}}}).ok);
  Json groups = area()["categoryGroups"];
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["name"], "Food");  // no name given: kept
  EXPECT_EQ(groups[0]["sortOrder"], 0);
  EXPECT_EQ(groups[0]["categoryIds"], Json::array({"shopping"}));
  EXPECT_EQ(groups[1]["sortOrder"], 1);

  ASSERT_TRUE(run("category/deleteCategoryGroup", Json{{"id", id}}).ok);
  groups = area()["categoryGroups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["name"], "Travel");
  // The one row left is the member of Travel, so the member rows of the deleted group went with
  // it. The category groceries itself must survive.
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM category_group_members")[0]["n"], 1);
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM categories WHERE id = 'groceries'")[0]["n"], 1);
}

// A failure at the last step of a delete or merge must leave the transactions and rules
// where they were, and the operation must report it the common way.
TEST_F(CategoryAreaTest, ADeleteOrMergeThatFailsHalfWayChangesNothingAndReportsTheFailure) {
  struct Case {
    const char* op;
    const char* failureText;
    // Both operations take the same two roles under different names: categoryId and reassignTo for
    // the delete, sourceId and targetId for the merge.
    Json args(const std::string& from) const {
      return std::string(op) == "category/deleteCategory"
                 ? Json{{"categoryId", from}, {"reassignTo", "uncategorized"}}
                 : Json{{"sourceId", from}, {"targetId", "uncategorized"}};
    }
  };
  for (const Case& c : {Case{"category/deleteCategory", "Failed to delete category"},
                        Case{"category/mergeCategories", "Failed to merge categories"}}) {
    SCOPED_TRACE(c.op);
    // Both rounds share one database, and the first leaves its transaction and rule behind.
    // Putting the operation's name into the category, the transaction id and the pattern keeps the
    // rounds apart.
    const std::string doomed = createCategory(std::string("Doomed ") + c.op);
    const std::string txId = std::string("tx-") + c.op;
    addTransaction(txId, doomed);
    createRule(std::string("SHOP ") + c.op, doomed);
    // In SQLite, RAISE(ABORT) undoes only the statement that failed. Transactions and rules moved
    // by earlier statements come back only if the whole operation is rolled back as one
    // transaction, which is what the checks below demand.
    exec(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON categories BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END");
    // Drops the lines written during setup, so the last line read below comes from the failing
    // call or later.
    logs.clear();

    const Answer failed = run(c.op, c.args(doomed));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, c.failureText);
    EXPECT_EQ(categoryOf(txId), doomed);
    EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM merchant_rules WHERE category_id = '" + doomed +
                  "'")[0]["n"],
              1);
    EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM categories WHERE id = '" + doomed + "'")[0]["n"], 1);
    const Json state = area();
    EXPECT_EQ(state["isLoading"], false);
    EXPECT_NE(state["error"].get<std::string>().find("refused by test"), std::string::npos);
    // Takes the last toast because the one from the first round may still be showing.
    EXPECT_EQ(area("toast")["toasts"].back()["message"], kSaveFailedToast);
    EXPECT_EQ(area("toast")["toasts"].back()["type"], "error");
    const std::vector<std::string> lines = logs.lines();
    ASSERT_FALSE(lines.empty());
    // A reverse search from position 0 can match only at the start, so this checks that the line
    // begins with the failure text and a colon.
    EXPECT_EQ(lines.back().rfind(std::string(c.failureText) + ": ", 0), 0u) << lines.back();

    // Repeating it once the cause is gone completes it, and clears the error.
    exec("DROP TRIGGER refuse_delete");
    ASSERT_TRUE(run(c.op, c.args(doomed)).ok);
    EXPECT_EQ(categoryOf(txId), "uncategorized");
    EXPECT_EQ(area()["error"], nullptr);
  }
}

TEST_F(CategoryAreaTest, SplitStoresCopiedPartsOrNothingAtAll) {
  addTransaction("parent", "shopping", "COSTCO");
  // Gives the stored parent the same details as the object sent with the request below.
  exec(
      "UPDATE transactions SET description = 'weekly', notes = 'n', tags = '[\"a\"]' "
      "WHERE id = 'parent'");
  // The transaction as the page holds it.
  Transaction original;
  original.id = "parent";
  original.date = "2026-03-01";
  original.merchant = original.merchantNormalized = "COSTCO";
  original.description = "weekly";
  original.notes = "n";
  original.tags = {"a"};
  original.amount = -12.5;
  original.category = "shopping";
  const Json originalTransaction = contract::toJson(original);
  // The parts add up to the parent's amount: -10.0 and -2.5 make -12.5.
  const Json args = {{"parentId", "parent"},
                     {"parts",
                      {Json{{"amount", -10.0}, {"categoryId", "groceries"}},
                       Json{{"amount", -2.5}, {"categoryId", "health_fitness"}}}},
                     {"originalTransaction", originalTransaction}};

  // The second part's insert fails: the parent must not stay marked.
  exec(
      "CREATE TRIGGER refuse_part BEFORE INSERT ON transactions WHEN NEW.amount = -2.5 BEGIN "
      "SELECT RAISE(ABORT, 'refused by test'); END");
  // The trigger lets the -10.0 part through and refuses the -2.5 one, so there is already work to
  // undo when the failure comes. The single row counted below is the unmarked parent.
  const Answer failed = run("category/splitTransaction", args);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "Failed to split transaction");
  EXPECT_EQ(sql("SELECT is_split FROM transactions WHERE id = 'parent'")[0]["is_split"], 0);
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM transactions")[0]["n"], 1);

  exec("DROP TRIGGER refuse_part");
  // The same arguments succeed now, so the failed attempt left nothing that blocks another try.
  ASSERT_TRUE(run("category/splitTransaction", args).ok);
  EXPECT_EQ(sql("SELECT is_split FROM transactions WHERE id = 'parent'")[0]["is_split"], 1);
  // Sorting by amount puts -10.0 before -2.5, so the checks do not depend on the order of
  // insertion.
  const Json parts =
      sql("SELECT amount, category, merchant, description, notes, tags, is_manual, confidence, "
          "split_from_id, is_split, created_at FROM transactions WHERE split_from_id IS NOT NULL "
          "ORDER BY amount");
  ASSERT_EQ(parts.size(), 2u);
  // Merchant, description, notes and tags are copied from the original, while amount and category
  // come from the part. The part counts as manual with confidence 1.0, and its created_at is the
  // time of the split.
  EXPECT_EQ(parts[0], (Json{{"amount", -10.0},
                            {"category", "groceries"},
                            {"merchant", "COSTCO"},
                            {"description", "weekly"},
                            {"notes", "n"},
                            {"tags", "[\"a\"]"},
                            {"is_manual", 1},
                            {"confidence", 1.0},
                            {"split_from_id", "parent"},
                            {"is_split", 0},
                            {"created_at", "2026-03-15T12:00:00.000Z"}}));
  EXPECT_EQ(parts[1]["category"], "health_fitness");
}

TEST_F(CategoryAreaTest, PlainStateChangesAndTheReorder) {
  ASSERT_TRUE(run("category/setActiveTab", Json{{"tab", "merchantRules"}}).ok);
  EXPECT_EQ(area()["activeTab"], "merchantRules");
  // An unknown tab is refused, and the tab chosen before stays active.
  EXPECT_FALSE(run("category/setActiveTab", Json{{"tab", "budgets"}}).ok);
  EXPECT_EQ(area()["activeTab"], "merchantRules");

  // The page shows a new order first, then stores it.
  Json shown = area()["categories"];
  // The defaults begin with groceries and then dining, so this swap puts dining first.
  std::swap(shown[0], shown[1]);
  ASSERT_TRUE(run("category/setCategoriesOrder", Json{{"categories", shown}}).ok);
  EXPECT_EQ(area()["categories"][0]["id"], "dining");
  // The position in this list becomes the sort order: dining gets 0 and groceries 1.
  std::vector<std::string> ids;
  for (const Json& c : shown) ids.push_back(c["id"]);
  ASSERT_TRUE(run("category/reorderCategories", Json{{"ids", ids}}).ok);
  EXPECT_EQ(sql("SELECT id FROM categories WHERE sort_order = 0")[0]["id"], "dining");
  EXPECT_EQ(sql("SELECT id FROM categories WHERE sort_order = 1")[0]["id"], "groceries");

  // A failed reorder keeps the order on screen, sets only `error`, and is reported.
  exec(
      "CREATE TRIGGER refuse_order BEFORE UPDATE OF sort_order ON categories BEGIN "
      "SELECT RAISE(ABORT, 'refused by test'); END");
  // Asks for groceries first again. After the refusal, both the published list and the stored rows
  // must still begin with dining.
  std::swap(ids[0], ids[1]);
  const Answer failed = run("category/reorderCategories", Json{{"ids", ids}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "Failed to reorder categories");
  Json state = area();
  EXPECT_EQ(state["categories"][0]["id"], "dining");
  EXPECT_EQ(state["isLoading"], false);
  EXPECT_NE(state["error"], nullptr);
  EXPECT_EQ(sql("SELECT id FROM categories WHERE sort_order = 0")[0]["id"], "dining");

  ASSERT_TRUE(run("category/clearError").ok);
  EXPECT_EQ(area()["error"], nullptr);
}

// Arguments are read before anything runs: a bad one fails with the one wording, without
// the loading flag, the error or the toast of a failed write.
TEST_F(CategoryAreaTest, BadArgumentsAreRefusedBeforeAnythingRuns) {
  const std::string rule = createRule("NETFLIX", "subscriptions", 1);
  struct Case {
    const char* op;
    Json args;
    // Searched for in the dumped answer, where quotes inside a text are escaped. The reasons
    // therefore contain no quotes, and the one for the tab stops before the quoted names.
    const char* reason;
  };
  // The override is refused both as a number outside the set, 3, and as a text that looks like a
  // member, "1". A sort order is no field of updateCategory; reorderCategories changes it.
  const Case cases[] = {
      {"category/createMerchantRule",
       Json{{"pattern", "X"}, {"categoryId", "dining"}, {"recurringOverride", 3}},
       "expected one of 1, 2"},
      {"category/updateMerchantRule", Json{{"id", rule}, {"recurringOverride", "1"}},
       "expected one of 1, 2"},
      {"category/updateCategory", Json{{"id", "dining"}, {"sortOrder", 4}}, "unknown field"},
      {"category/createCategory", Json{{"name", "Pets"}, {"color", "#123456"}}, "missing"},
      {"category/deleteCategory", Json{{"categoryId", "dining"}}, "missing"},
      {"category/createCategoryGroup", Json{{"name", "G"}, {"categoryIds", "dining"}},
       "expected a list"},
      {"category/splitTransaction",
       Json{{"parentId", "p"},
            {"parts", Json::array({Json{{"amount", -1}}})},
            {"originalTransaction", Json::object()}},
       "missing"},
      {"category/setActiveTab", Json{{"tab", "budgets"}}, "expected one of"},
      {"category/clearError", Json{{"now", true}}, "unknown field"},
  };
  // Comparing the whole state at the end catches a change to whichever published field a refused
  // call might touch, including the loading flag and the error.
  const Json before = area();
  for (const Case& c : cases) {
    const Answer answer = run(c.op, c.args);
    EXPECT_FALSE(answer.ok) << c.op;
    EXPECT_NE(answer.value.dump().find(c.reason), std::string::npos)
        << c.op << ": " << answer.value.dump();
  }
  EXPECT_EQ(area(), before);
  EXPECT_EQ(area("toast")["toasts"], Json::array());
  // The rule was created with 1, so the refused update did not reach the stored value either.
  EXPECT_EQ(sql("SELECT recurring_override AS o FROM merchant_rules")[0]["o"], 1);
}

}  // namespace
}  // namespace kesto
