/*
 * Exercises the stores for transactions, statements, categories, rules, groups and rates against a
 * real database with a fixed clock. Tests write rows through the store functions, read them back
 * through the listings, and mostly compare whole records as JSON, so a change in an unrelated
 * field shows up too. Raw SQL is used for states and checks the store functions do not offer, such
 * as broken tags or triggers that force a failure. Statements go in before the transactions that
 * refer to them.
 */
#include "storage/transaction_store.h"
#include "storage/duplicate_candidates.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/error.h"
#include "storage/category_store.h"
#include "storage/duplicate_candidates.h"
#include "storage/exchange_rate_store.h"
#include "storage/group_store.h"
#include "storage/rule_store.h"
#include "storage/statement_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

class TransactionStoreTest : public fixtures::StoreTest {
 protected:
  // The count is stored as given and is not worked out from rows, so a test can claim transactions
  // that it never inserts.
  Statement makeStatement(std::string id, std::string hash, std::string importedAt, int64_t count,
                          std::string institution = "Acme Bank", std::string lastFour = "1234") {
    Statement s;
    s.id = std::move(id);
    s.fileName = "s.pdf";
    s.filePath = "/tmp/s.pdf";
    s.institution = std::move(institution);
    s.accountLastFour = std::move(lastFour);
    s.importedAt = std::move(importedAt);
    s.transactionCount = count;
    s.fileHash = std::move(hash);
    return s;
  }

  Transaction onlyTransaction() {
    auto all = listTransactions(service);
    // EXPECT_EQ does not stop the function, so the empty case still needs its own return value;
    // front() on an empty vector is undefined.
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Transaction{} : all.front();
  }
};

TEST_F(TransactionStoreTest, RecordsSurviveTheRoundTripThroughTheirRows) {
  Statement s = makeStatement("s1", "abc", "2026-02-01T10:00:00.000Z", 1);
  s.periodStart = "2026-01-01";
  s.openingBalance = 10.5;
  s.rawText = "text";
  insertStatement(service, s);
  EXPECT_EQ(getStatement(service, "s1")->toJson(), s.toJson());
  EXPECT_EQ(getStatement(service, "missing"), std::nullopt);

  // Optional fields get distinct values, so one lost or swapped between columns breaks the
  // comparison; t2 leaves them unset to cover the null side.
  Transaction foreign = makeTransaction("t1", "2026-02-03", -12.34);
  foreign.statementId = "s1";
  foreign.tags = {"trip", "ünïcode"};
  foreign.isManual = true;
  foreign.isExcluded = true;
  foreign.confidence = 0.8;
  foreign.reimbursedAmount = 2;
  foreign.originalCurrency = "EUR";
  foreign.originalAmount = 11.0;
  foreign.exchangeRate = 1.1218;
  insertTransaction(service, foreign);
  const Transaction manual = makeTransaction("t2", "2026-02-04", 5);
  insertTransaction(service, manual);

  const auto listed = listTransactions(service);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].toJson(), manual.toJson());  // newest date first
  EXPECT_EQ(listed[1].toJson(), foreign.toJson());
  EXPECT_EQ(Transaction::fromJson(foreign.toJson()).toJson(), foreign.toJson());
  EXPECT_EQ(listTransactionsOldestFirst(service).front().id, "t1");
  EXPECT_EQ(listed[0].toJson()["statementId"], nullptr);

  // A split part inserted as a plain transaction does not carry its split fields.
  Transaction part = makeTransaction("t3", "2026-02-05", 1);
  part.splitFromId = "t1";
  part.isSplit = true;
  insertTransaction(service, part);
  // The three rows are t1, t2 and t3, so the count reaches 3 only if t3 lost both its parent id
  // and its split flag.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE split_from_id IS NULL AND is_split = 0"),
            3);
}

TEST_F(TransactionStoreTest, TagsThatAreNotAJsonListFailTheListing) {
  insertTransaction(service, makeTransaction("t1", "2026-02-03", -1));
  // Written with raw SQL because insertTransaction takes the tags as a list and so cannot store
  // such a text.
  db().execute("UPDATE transactions SET tags = 'not json'");
  EXPECT_THROW(listTransactions(service), Error);
  EXPECT_THROW(Transaction::fromJson(Json{{"amount", "12"}}), Error);
}

TEST_F(TransactionStoreTest, FindsAnImportedStatementByHash) {
  // Two statements share h1, but only "old" has a transaction count above zero, so it is the one
  // found even though "newer" was imported later. The single h2 statement has a count of 0 and is
  // not found at all.
  insertStatement(service, makeStatement("old", "h1", "2026-01-01T00:00:00.000Z", 3));
  insertStatement(service, makeStatement("newer", "h1", "2026-02-01T00:00:00.000Z", 0));
  insertStatement(service, makeStatement("other", "h2", "2026-03-01T00:00:00.000Z", 0));
  insertStatement(service, makeStatement("blank", "", "2026-03-02T00:00:00.000Z", 5));
  struct Case {
    const char* hash;
    std::optional<std::string> found;
  } cases[] = {{"h1", "old"}, {"h2", std::nullopt}, {"", std::nullopt}, {"zz", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash);
    const auto found = findImportedStatementByHash(service, c.hash);
    EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.found);
  }
  EXPECT_EQ(listRecentStatements(service, 2).size(), 2u);
  // "blank" has the latest importedAt, so the listing starts with the newest import.
  EXPECT_EQ(listStatements(service).front().id, "blank");
}

TEST_F(TransactionStoreTest, UpdatesOnlyTheFieldsThatAreThere) {
  Transaction base = makeTransaction("t1", "2026-02-03", -12.34);
  base.originalCurrency = "EUR";
  base.originalAmount = 11.0;
  base.exchangeRate = 1.12;
  // Each case pairs a JSON update with the same change made by hand on a copy of base. A null
  // empties originalCurrency and originalAmount, but leaves amount and category as they were.
  struct Case {
    const char* what;
    Json updates;
    std::function<void(Transaction&)> expect;
  } cases[] = {
      {"only notes", Json{{"notes", "n"}}, [](Transaction& t) { t.notes = "n"; }},
      {"currency cleared", Json{{"originalCurrency", nullptr}},
       [](Transaction& t) { t.originalCurrency.reset(); }},
      {"null amount left", Json{{"amount", nullptr}, {"category", nullptr}}, [](Transaction&) {}},
      {"date and tags", Json{{"date", "2026-02-28"}, {"tags", {"a"}}, {"isExcluded", true}},
       [](Transaction& t) {
         t.date = "2026-02-28";
         t.tags = {"a"};
         t.isExcluded = true;
       }},
      {"all currency fields",
       Json{{"originalCurrency", "GBP"}, {"originalAmount", nullptr}, {"exchangeRate", 1.3}},
       [](Transaction& t) {
         t.originalCurrency = "GBP";
         t.originalAmount.reset();
         t.exchangeRate = 1.3;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same stored row, so no update builds on the one before.
    db().execute("DELETE FROM transactions");
    insertTransaction(service, base);
    updateTransactionFields(service, clock, "t1", TransactionUpdate::fromJson(c.updates));
    Transaction expected = base;
    c.expect(expected);
    // The time comes from the fixed clock and moves in every case, even where the nulls leave all
    // other fields alone.
    expected.updatedAt = "2026-03-15T12:00:00.000Z";
    EXPECT_EQ(onlyTransaction().toJson(), expected.toJson());
  }
}

TEST_F(TransactionStoreTest, DuplicatesMatchMerchantInAnyCaseTheExactAmountAndTheBankId) {
  Transaction coffee = makeTransaction("t1", "2026-02-03", -4.5);
  coffee.merchantNormalized = "STARBUCKS";
  insertTransaction(service, coffee);
  Transaction refund = makeTransaction("t2", "2026-02-03", 0.0);
  refund.merchantNormalized = "STARBUCKS";
  insertTransaction(service, refund);
  Transaction banked = makeTransaction("t3", "2026-02-05", -9);
  banked.merchantNormalized = "TEA HOUSE";
  banked.bankReference = "FIT-1";
  insertTransaction(service, banked);

  struct Case {
    DuplicateProbe probe;
    std::vector<std::string> lookalikes;
    std::vector<std::string> byReference;
  };
  // Amounts are compared exactly: -4.501 does not find the -4.5 of t1, while -0.0 equals the 0.0
  // of t2. A lookalike also needs the same date, so 2026-02-04 finds nothing. For t3, which has
  // the id FIT-1, a probe without an id matches by date, merchant and amount, but one with FIT-2
  // does not, although those three agree.
  const std::vector<Case> cases = {
      {{"2026-02-03", "Starbucks", -4.5, ""}, {"t1"}, {}},
      {{"2026-02-03", "Starbucks", -4.501, ""}, {}, {}},
      {{"2026-02-04", "STARBUCKS", -4.5, ""}, {}, {}},
      {{"2026-02-03", "starbucks", -0.0, ""}, {"t2"}, {}},
      // The bank's id finds its row on any day; another id is another transaction.
      {{"2026-03-01", "TEA HOUSE LTD", -9, "FIT-1"}, {}, {"t3"}},
      {{"2026-02-05", "TEA HOUSE", -9, "FIT-2"}, {}, {}},
      {{"2026-02-05", "Tea House", -9, ""}, {"t3"}, {}},
  };
  std::vector<DuplicateProbe> probes;
  for (const Case& c : cases) probes.push_back(c.probe);
  // Built once from all the probes and then asked about each, so rows gathered for one probe must
  // not turn up in the answer for another.
  const DuplicateCandidates stored(service, probes);
  const auto ids = [](const std::vector<Transaction>& rows) {
    std::vector<std::string> out;
    for (const Transaction& t : rows) out.push_back(t.id);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe.date + " " + c.probe.merchantNormalized + " " + c.probe.bankReference);
    EXPECT_EQ(ids(stored.lookalikes(c.probe)), c.lookalikes);
    EXPECT_EQ(ids(stored.withBankReference(c.probe.bankReference)), c.byReference);
  }
}

TEST_F(TransactionStoreTest, AccountsAndMerchantsComeFromTheRightRows) {
  insertStatement(service, makeStatement("s1", "h", "2026-01-01T00:00:00.000Z", 1));
  insertStatement(service, makeStatement("s2", "h2", "2026-01-02T00:00:00.000Z", 0, "Zed", "9"));
  insertStatement(service, makeStatement("s3", "h3", "2026-01-03T00:00:00.000Z", 0, "", "1"));
  Transaction imported = makeTransaction("t1", "2026-02-03", -1);
  imported.statementId = "s1";
  insertTransaction(service, imported);
  Transaction manual = makeTransaction("t2", "2026-02-03", -1);
  manual.merchant = "";
  insertTransaction(service, manual);

  EXPECT_EQ(listTransactionAccounts(service),
            std::vector<std::string>{"Acme Bank \u2022\u2022\u20221234"});
  EXPECT_EQ(listDistinctMerchants(service), std::vector<std::string>{"Shop t1"});
  std::vector<std::string> accountStatements;
  for (const auto& s : listAccountStatements(service)) accountStatements.push_back(s.id);
  // s2 belongs here although no transaction refers to it, unlike in the account list above.
  EXPECT_EQ(accountStatements, (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(TransactionStoreTest, StatementWritesKeepTheirTransactionsInStep) {
  insertStatement(service, makeStatement("s1", "h", "2026-01-01T00:00:00.000Z", 2));
  Transaction t = makeTransaction("t1", "2026-02-03", -1);
  t.statementId = "s1";
  insertTransaction(service, t);

  // The null institution counts as not given, so the stored name has to survive while periodEnd is
  // written.
  updateStatement(
      service, "s1",
      StatementUpdate::fromJson(Json{{"periodEnd", "2026-01-31"}, {"institution", nullptr}}));
  EXPECT_EQ(getStatement(service, "s1")->periodEnd, "2026-01-31");
  EXPECT_EQ(getStatement(service, "s1")->institution, "Acme Bank");
  updateStatement(service, "s1", StatementUpdate{});  // nothing to write

  EXPECT_THROW(deleteStatement(service, "s1"), Error);  // a transaction still points to it
  // Removes the rows and resets the stored count, but the statement itself stays.
  clearStatementTransactions(service, "s1");
  EXPECT_EQ(getStatement(service, "s1")->transactionCount, 0);
  EXPECT_EQ(countAll(service).toJson(), (Json{{"totalStatements", 1}, {"totalTransactions", 0}}));
  // Stored again so that the combined delete has a transaction to remove, the very case
  // deleteStatement refused.
  insertTransaction(service, t);
  deleteStatementWithTransactions(service, "s1");
  EXPECT_EQ(countAll(service).toJson(), (Json{{"totalStatements", 0}, {"totalTransactions", 0}}));
}

TEST_F(TransactionStoreTest, DeleteAllDataLeavesDefaultsEmptyGroupsAndKeptTables) {
  insertStatement(service, makeStatement("s1", "h", "2026-01-01T00:00:00.000Z", 1));
  Transaction t = makeTransaction("t1", "2026-02-03", -1);
  t.statementId = "s1";
  insertTransaction(service, t);
  // The data covers each outcome: an added category, a renamed default, a rule and a group that
  // use the added one, and a rate that has to stay.
  insertCategory(service, Category{"mine", "Mine", "#000000", "tag", 19, false, {}, false});
  updateCategory(service, "groceries", CategoryUpdate{"Food", {}, {}, {}});
  insertRule(service, MerchantRule{"r1", "SHOP", "mine", false, {}, "2026-01-01T00:00:00.000Z"});
  insertGroup(service, CategoryGroup{"g1", "Group", 0, {"mine", "dining"}});
  storeRate(service, "EUR", "USD", "2026-01-01", 1.1, "frankfurter");

  deleteAllData(service);
  const auto categories = listCategories(service);
  ASSERT_EQ(categories.size(), defaultCategories().size());
  EXPECT_EQ(categories.front().name, "Groceries");
  EXPECT_EQ(countAll(service).toJson(), (Json{{"totalStatements", 0}, {"totalTransactions", 0}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM merchant_rules"), 0);
  const auto groups = listGroups(service);
  ASSERT_EQ(groups.size(), 1u);
  // The group row remains but loses all its members, even "dining", which this test did not add.
  EXPECT_TRUE(groups[0].categoryIds.empty());
  EXPECT_EQ(getStoredRate(service, "EUR", "USD", "2026-01-01"), 1.1);
}

// A trigger that fails the named statement of a multi-statement write half-way: the write
// must leave every table as it was.
TEST_F(TransactionStoreTest, AWriteThatFailsHalfWayChangesNothing) {
  insertStatement(service, makeStatement("s1", "h", "2026-01-01T00:00:00.000Z", 1));
  Transaction t = makeTransaction("t1", "2026-02-03", -1);
  t.statementId = "s1";
  insertTransaction(service, t);
  insertRule(service, MerchantRule{"r1", "SHOP", "dining", false, {}, "2026-01-01T00:00:00.000Z"});
  const std::string before = listTransactions(service).front().toJson().dump();

  // RAISE(ABORT) undoes only the SQL statement that set it off; earlier ones in the same
  // transaction stay until a rollback. Each write therefore has to roll back by itself. The
  // triggers fire per row, so the rows stored above and the default categories are needed to set
  // off the delete and update ones.
  struct Case {
    const char* what;
    const char* trigger;
    std::function<void()> write;
  } cases[] = {
      {"deleteStatementWithTransactions",
       "CREATE TRIGGER fail BEFORE DELETE ON statements BEGIN SELECT RAISE(ABORT, 'boom'); END",
       [&] { deleteStatementWithTransactions(service, "s1"); }},
      {"clearStatementTransactions",
       "CREATE TRIGGER fail BEFORE UPDATE ON statements BEGIN SELECT RAISE(ABORT, 'boom'); END",
       [&] { clearStatementTransactions(service, "s1"); }},
      {"deleteAllData",
       "CREATE TRIGGER fail BEFORE DELETE ON categories BEGIN SELECT RAISE(ABORT, 'boom'); END",
       [&] { deleteAllData(service); }},
      {"replaceTransaction",
       "CREATE TRIGGER fail BEFORE INSERT ON transactions BEGIN SELECT RAISE(ABORT, 'boom'); END",
       [&] { replaceTransaction(service, "t1", makeTransaction("t9", "2026-02-09", -9)); }},
      {"splitTransaction (second part fails)",
       "CREATE TRIGGER fail BEFORE INSERT ON transactions WHEN NEW.id = 'p2' "
       "BEGIN SELECT RAISE(ABORT, 'boom'); END",
       [&] {
         // The trigger lets p1 in and stops p2, so the first part and the mark on the parent must
         // both be gone afterwards.
         splitTransaction(service, clock, "t1",
                          {makeTransaction("p1", "2026-02-03", -0.5),
                           makeTransaction("p2", "2026-02-03", -0.5)});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(c.trigger);
    EXPECT_THROW(c.write(), Error);
    // Dropped before the checks, and because the next case creates a trigger with the same name.
    db().execute("DROP TRIGGER fail");
    // ASSERT ends the test here if the row is gone, as front() below needs one.
    ASSERT_EQ(listTransactions(service).size(), 1u);
    EXPECT_EQ(listTransactions(service).front().toJson().dump(), before);
    EXPECT_EQ(getStatement(service, "s1")->transactionCount, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM merchant_rules"), 1);
    EXPECT_EQ(listCategories(service).size(), defaultCategories().size());
  }
}

TEST_F(TransactionStoreTest, SplitMarksTheParentAndInsertsPartsAtOneTime) {
  Transaction parent = makeTransaction("t1", "2026-02-03", -10);
  parent.reimbursedAmount = 3;
  insertTransaction(service, parent);
  // The part sets fields that the split has to drop, and its createdAt from makeTransaction is a
  // January date that the split has to replace.
  Transaction part = makeTransaction("p1", "2026-02-03", -4, "dining");
  part.isManual = true;
  part.confidence = 1;
  part.reimbursedAmount = 4;  // parts never carry these
  part.originalCurrency = "EUR";
  splitTransaction(service, clock, "t1", {part, makeTransaction("p2", "2026-02-03", -6)});

  const auto all = listTransactionsOldestFirst(service);
  ASSERT_EQ(all.size(), 3u);
  for (const auto& t : all) {
    if (t.id == "t1") {
      EXPECT_TRUE(t.isSplit);
      EXPECT_EQ(t.updatedAt, "2026-03-15T12:00:00.000Z");
      continue;
    }
    // Only the parent carries the split flag; a part is known by splitFromId alone.
    EXPECT_EQ(t.splitFromId, "t1");
    EXPECT_FALSE(t.isSplit);
    // Parts take both times from the clock, so the two are equal and match the parent's updatedAt.
    EXPECT_EQ(t.createdAt, "2026-03-15T12:00:00.000Z");
    EXPECT_EQ(t.updatedAt, t.createdAt);
    EXPECT_EQ(t.reimbursedAmount, 0);
    EXPECT_EQ(t.originalCurrency, std::nullopt);
  }
}

}  // namespace
}  // namespace kesto
