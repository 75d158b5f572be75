/*
 * Checks a compact in-memory transaction table against plain records of the same data. Rows come
 * from the database through loadTransactionTable or from a vector, and both sides are compared as
 * JSON text, so order and content count alike. The edit test makes the same changes to the table
 * and to a vector and expects them to agree.
 */
#include "storage/transaction_table.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "storage/statement_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

class TransactionTableTest : public fixtures::StoreTest {
 protected:
  static std::vector<std::string> rowsAsJson(const TransactionTable& table) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < table.size(); ++i) out.push_back(table.at(i).toJson().dump());
    return out;
  }
};

// The compact table must hold exactly what the store lists, in the same order.
TEST_F(TransactionTableTest, LoadsWhatTheStoreListsInTheSameOrder) {
  Statement s;
  s.id = "s1";
  s.fileName = "s.pdf";
  s.importedAt = "2026-02-01T10:00:00.000Z";
  insertStatement(service, s);

  Transaction foreign = makeTransaction("t1", "2026-02-03", -12.34);
  foreign.statementId = "s1";
  foreign.tags = {"trip", "ünïcode", "with \"quote\""};
  foreign.isManual = true;
  foreign.isExcluded = true;
  foreign.confidence = 0.8;
  foreign.reimbursedAmount = 2;
  foreign.notes = "note";
  foreign.originalCurrency = "EUR";
  foreign.originalAmount = 11.0;
  foreign.exchangeRate = 1.1218;
  insertTransaction(service, foreign);
  // Same dates in table order, odd date texts, shared and empty texts.
  const char* dates[] = {"2026-02-03", "2026-02-04", "", "not a date", "2026-02-03", "2026-02-04"};
  // Ids run from t2 to t7. Odd n refers to s1 (t3, t5, t7), and multiples of 3 (t3, t6) get the
  // empty merchant.
  int n = 1;
  for (const char* date : dates) {
    ++n;
    Transaction t = makeTransaction("t" + std::to_string(n), date, -n);
    t.statementId = n % 2 ? std::optional<std::string>("s1") : std::nullopt;
    t.merchant = n % 3 ? "Café Élan" : "";
    insertTransaction(service, t);
  }
  // Five rows now share 2026-02-03: t1, t2, t6, p1 and p2. Their order must match the store's as
  // well.
  splitTransaction(
      service, clock, "t1",
      {makeTransaction("p1", "2026-02-03", -10), makeTransaction("p2", "2026-02-03", -2.34)});

  std::vector<std::string> expected;
  for (const Transaction& t : listTransactions(service)) expected.push_back(t.toJson().dump());
  const TransactionTable table = loadTransactionTable(service);
  EXPECT_EQ(rowsAsJson(table), expected);
  // ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(table.find("t1"));
  EXPECT_EQ(table.statementId(*table.find("t1")), "s1");
  EXPECT_FALSE(table.find("nope"));
}

TEST_F(TransactionTableTest, TagsThatAreNotAJsonListFailTheLoad) {
  insertTransaction(service, makeTransaction("t1", "2026-02-03", -1));
  // This is valid JSON and a list, but its element is a number instead of a text, which must fail
  // too.
  db().execute("UPDATE transactions SET tags = '[1]'");
  EXPECT_THROW(loadTransactionTable(service), Error);
}

// Rows share stored texts: changing one row must never change another.
TEST_F(TransactionTableTest, EditsChangeOnlyTheirRow) {
  std::vector<Transaction> rows;
  for (const char* id : {"a", "b", "c", "d"}) {
    Transaction t = makeTransaction(id, "2026-03-01", -5, "dining");
    t.merchant = "Same Shop";
    rows.push_back(t);
  }
  TransactionTable table(rows);

  Transaction changed = table.at(1);
  changed.merchant = "Other Shop";
  changed.category = "groceries";
  changed.statementId = "s9";
  changed.exchangeRate = 1.5;
  // Table and vector now change in step: a b c d becomes e a b c d, index 3 is then c, and
  // removing d leaves e a b.
  table.replace(1, changed);
  rows[1] = changed;
  Transaction added = makeTransaction("e", "2026-03-02", 7);
  table.insert(0, added);
  rows.insert(rows.begin(), added);
  table.erase(3);  // c
  rows.erase(rows.begin() + 3);
  table.eraseIf([&](std::size_t i) { return table.id(i) == "d"; });
  rows.pop_back();

  std::vector<std::string> expected;
  for (const Transaction& t : rows) expected.push_back(t.toJson().dump());
  EXPECT_EQ(rowsAsJson(table), expected);
  EXPECT_EQ(table.merchant(1), "Same Shop");
  EXPECT_EQ(table.merchant(2), "Other Shop");
}

}  // namespace
}  // namespace kesto
