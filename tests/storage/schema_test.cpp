/*
 * Checks how a database file is brought to the current schema at start-up, from an absent file, a
 * version 0 file, a version 2 file and a file that is no database. Most tests prepare a file on a
 * connection of their own, close it, and then let DatabaseService run initDatabase on it. They
 * compare the version, the column order and the rows afterwards, since an upgrade must keep what
 * the user stored. A failed set-up is remembered by the service until closeDatabase.
 */
#include "storage/schema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "storage/database_service.h"
#include "storage/default_categories.h"
#include "storage/schema_check.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// Reads the first selected column of each row as text, in the order the query returns them.
std::vector<std::string> column(Database& db, const std::string& sql, const SqlParams& p = {}) {
  std::vector<std::string> out;
  db.each(sql, p, [&](const Row& row) { out.push_back(row.text(0)); });
  return out;
}

// Leaves out SQLite's own tables, whose names start with sqlite_. A set is returned because the
// order of creation does not matter here.
std::set<std::string> tables(Database& db) {
  const auto names = column(
      db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  return {names.begin(), names.end()};
}

// The prefix filter drops the indexes SQLite makes by itself for primary keys, which are named
// sqlite_autoindex_ and so on.
std::set<std::string> namedIndexes(Database& db) {
  const auto names =
      column(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
  return {names.begin(), names.end()};
}

std::vector<std::string> columnsOf(Database& db, const std::string& table) {
  return column(db, "SELECT name FROM pragma_table_info($1) ORDER BY cid", {table});
}

// SQLite keeps this number in the file header and it is 0 in a new file, so 0 means that no set-up
// has completed.
int64_t userVersion(Database& db) {
  return db.selectInteger("PRAGMA user_version").value();
}

int64_t rowCount(Database& db, const std::string& table) {
  // Table names come from the test itself, never from outside input.
  return db.selectInteger("SELECT COUNT(*) FROM " + table).value();
}

class SchemaTest : public ::testing::Test {
 protected:
  // Builds a service that opens its connections through a counting function, so a test can tell a
  // real new start from a repeated answer. The function refers to this fixture, so the service
  // must not outlive it.
  DatabaseService service() {
    return DatabaseService(dir.path(), nullptr, [this](const std::filesystem::path& file) {
      ++opens;
      return std::make_unique<Database>(file);
    });
  }
  // A connection of the test's own, beside the service's, to prepare or inspect the file.
  Database raw() { return Database(dir / kDatabaseFileName); }

  fixtures::TempDir dir;
  std::atomic<int> opens{0};
};

TEST_F(SchemaTest, NewFileGetsTheWholeSchemaAndTheDefaultCategories) {
  DatabaseService db(dir.path(), nullptr);
  db.initDatabase();
  Database& d = db.getDatabase();

  EXPECT_EQ(userVersion(d), kSchemaVersion);
  // The whole set is compared, so a table added to or removed from the schema has to be changed
  // here as well.
  EXPECT_EQ(tables(d),
            (std::set<std::string>{"statements", "transactions", "exchange_rates", "categories",
                                   "category_groups", "category_group_members", "merchant_rules",
                                   "recurring_charges", "budget_goals", "digest_insights",
                                   "settings", "account_names", "anomalies", "anomaly_preferences",
                                   "annual_report_summaries", "savings_opportunities",
                                   "outside_requests", "sent_statement_texts"}));
  EXPECT_EQ(namedIndexes(d),
            (std::set<std::string>{
                "idx_statements_file_hash", "idx_transactions_date", "idx_transactions_category",
                "idx_outside_requests_at", "idx_transactions_statement_id",
                "idx_transactions_bank_reference", "idx_transactions_merchant_normalized",
                "idx_recurring_merchant_freq", "idx_budget_goals_category", "idx_anomalies_type",
                "idx_anomalies_detected_at", "idx_savings_type"}));

  // Column order is part of the file format: added columns come last, in the order added.
  EXPECT_EQ(columnsOf(d, "transactions"), (std::vector<std::string>{"id",
                                                                    "statement_id",
                                                                    "date",
                                                                    "merchant",
                                                                    "merchant_normalized",
                                                                    "description",
                                                                    "amount",
                                                                    "category",
                                                                    "is_manual",
                                                                    "confidence",
                                                                    "tags",
                                                                    "notes",
                                                                    "created_at",
                                                                    "updated_at",
                                                                    "split_from_id",
                                                                    "is_split",
                                                                    "is_reimbursed",
                                                                    "reimbursed_amount",
                                                                    "is_excluded",
                                                                    "original_currency",
                                                                    "original_amount",
                                                                    "exchange_rate",
                                                                    "bank_reference"}));
  EXPECT_EQ(columnsOf(d, "categories"),
            (std::vector<std::string>{"id", "name", "color", "icon", "sort_order", "is_default",
                                      "parent_id", "is_income"}));
  EXPECT_EQ(columnsOf(d, "merchant_rules"),
            (std::vector<std::string>{"id", "pattern", "category_id", "is_auto_learned",
                                      "created_at", "recurring_override"}));
  EXPECT_EQ(columnsOf(d, "recurring_charges").back(), "llm_recurring_score");
  // The tail of five begins with file_hash, the last column of a version 2 table, followed by the
  // four columns that came after it.
  const std::vector<std::string> statementColumns = columnsOf(d, "statements");
  EXPECT_EQ(std::vector<std::string>(statementColumns.end() - 5, statementColumns.end()),
            (std::vector<std::string>{"file_hash", "currency", "account_kind", "balance_check",
                                      "balance_difference"}));

  // The rows come back in the order they were inserted, so row i can be compared with entry i of
  // defaultCategories().
  const auto rows = d.select(
      "SELECT id, name, color, icon, sort_order, is_default, parent_id, is_income "
      "FROM categories ORDER BY rowid");
  // An ASSERT, because the loop below uses the row index to reach into the list of defaults.
  ASSERT_EQ(rows.size(), 19u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Category& expected = defaultCategories()[i];
    EXPECT_EQ(rows[i]["id"], expected.id);
    EXPECT_EQ(rows[i]["name"], expected.name);
    EXPECT_EQ(rows[i]["color"], expected.color);
    EXPECT_EQ(rows[i]["icon"], expected.icon);
    EXPECT_EQ(rows[i]["sort_order"], static_cast<int64_t>(i));
    EXPECT_EQ(rows[i]["is_default"], 1);
    EXPECT_TRUE(rows[i]["parent_id"].is_null());
  }
  EXPECT_EQ(column(d, "SELECT id FROM categories WHERE is_income = 1"),
            std::vector<std::string>{"income"});
}

TEST_F(SchemaTest, VersionZeroFileWithAllTablesKeepsItsRowsAndGetsNoSecondDefaults) {
  {
    DatabaseService db(dir.path(), nullptr);
    db.initDatabase();
    Database& d = db.getDatabase();
    d.execute(
        "INSERT INTO statements (id, file_name, file_path, imported_at, file_hash) "
        "VALUES ('s1', 'a.pdf', '/x/a.pdf', '2026-01-01T00:00:00.000Z', 'abc')");
    d.execute(
        "INSERT INTO transactions (id, statement_id, date, merchant, merchant_normalized, "
        "amount, created_at, updated_at, reimbursed_amount, original_currency) VALUES "
        "('t1', 's1', '2026-01-02', 'Cafe', 'CAFE', -4.5, 'c', 'u', 2, 'EUR')");
    // Stands for a user who removed one default and changed another. The set-up must neither bring
    // travel back nor reset dining, so 19 defaults become 18 rows.
    d.execute("DELETE FROM categories WHERE id = 'travel'");
    d.execute("UPDATE categories SET name = 'Eating out', is_income = 1 WHERE id = 'dining'");
    d.execute(
        "INSERT INTO merchant_rules (id, pattern, category_id, created_at, recurring_override) "
        "VALUES ('r1', 'CAFE', 'dining', 'c', 2)");
    // Makes the next start treat this complete file as one that was never set up, so the whole
    // script runs over existing tables and rows.
    d.execute("PRAGMA user_version = 0");
  }

  // The first service ended with its block, so this one opens the file afresh.
  DatabaseService db(dir.path(), nullptr);
  ASSERT_NO_THROW(db.initDatabase());
  Database& d = db.getDatabase();
  EXPECT_EQ(userVersion(d), kSchemaVersion);
  EXPECT_EQ(rowCount(d, "categories"), 18);  // the deleted default stays deleted
  EXPECT_EQ(column(d, "SELECT name FROM categories WHERE id = 'dining'"),
            std::vector<std::string>{"Eating out"});
  // dining has the flag from the user's own update and income from the defaults; the second set-up
  // must clear neither.
  EXPECT_EQ(column(d, "SELECT id FROM categories WHERE is_income = 1 ORDER BY id"),
            (std::vector<std::string>{"dining", "income"}));
  const auto tx = d.select("SELECT * FROM transactions");
  ASSERT_EQ(tx.size(), 1u);
  EXPECT_EQ(tx[0]["reimbursed_amount"], 2.0);
  EXPECT_EQ(tx[0]["original_currency"], "EUR");
  EXPECT_EQ(rowCount(d, "statements"), 1);
  EXPECT_EQ(d.select("SELECT recurring_override FROM merchant_rules")[0]["recurring_override"], 2);
}

TEST_F(SchemaTest, ASingleUserCategoryMeansNoDefaults) {
  {
    Database d = raw();
    // The file has this one table, in a form without is_income, so the start must add that column
    // and create the other tables around it.
    d.execute(
        "CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL, "
        "icon TEXT NOT NULL, sort_order INTEGER NOT NULL, is_default INTEGER NOT NULL DEFAULT 0, "
        "parent_id TEXT)");
    d.execute("INSERT INTO categories VALUES ('mine', 'Mine', '#000000', 'tag', 0, 0, NULL)");
  }
  DatabaseService db(dir.path(), nullptr);
  db.initDatabase();
  // A single row shows that no defaults were added, and the existing row gets 0 in the new
  // is_income column.
  EXPECT_EQ(db.getDatabase().select("SELECT id, is_income FROM categories"),
            (std::vector<Json>{Json{{"id", "mine"}, {"is_income", 0}}}));
}

// Files from before the reimbursed amount had only the is_reimbursed flag.
TEST_F(SchemaTest, CarriesTheEarlierReimbursedFlagOverIntoTheAmount) {
  // hasAmountColumn decides whether the old table already has reimbursed_amount before the start.
  struct Case {
    const char* name;
    bool hasAmountColumn;
    std::vector<std::string> inserts;
    std::vector<Json> expected;  // id and reimbursed_amount, by id
  };
  // The column list stops after is_reimbursed and leaves the parenthesis open, so that each case
  // can close it or add the amount column first.
  const std::string cols =
      "id TEXT PRIMARY KEY, statement_id TEXT, date TEXT NOT NULL, merchant TEXT NOT NULL "
      "DEFAULT '', merchant_normalized TEXT NOT NULL DEFAULT '', description TEXT NOT NULL "
      "DEFAULT '', amount REAL NOT NULL, category TEXT NOT NULL DEFAULT 'uncategorized', "
      "is_manual INTEGER NOT NULL DEFAULT 0, confidence REAL NOT NULL DEFAULT 0, tags TEXT NOT "
      "NULL DEFAULT '[]', notes TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, updated_at "
      "TEXT NOT NULL, split_from_id TEXT, is_split INTEGER NOT NULL DEFAULT 0, is_reimbursed "
      "INTEGER NOT NULL DEFAULT 0";
  // A flagged row without an amount gets the size of its transaction: -42.5 becomes 42.5, and 30
  // stays 30. An amount already above zero wins over the flag, so 10 stays 10 on a transaction of
  // -42.5. An unflagged row gets 0.
  const std::vector<Case> cases{
      {"flag only",
       false,
       {"INSERT INTO transactions (id, date, amount, created_at, updated_at, is_reimbursed) "
        "VALUES ('a', 'd', -42.5, 'c', 'u', 1), ('b', 'd', -10, 'c', 'u', 0)"},
       {Json{{"id", "a"}, {"reimbursed_amount", 42.5}},
        Json{{"id", "b"}, {"reimbursed_amount", 0.0}}}},
      {"flag and amount",
       true,
       {"INSERT INTO transactions (id, date, amount, created_at, updated_at, is_reimbursed, "
        "reimbursed_amount) VALUES ('a', 'd', -42.5, 'c', 'u', 1, 10), "
        "('b', 'd', 30, 'c', 'u', 1, 0)"},
       {Json{{"id", "a"}, {"reimbursed_amount", 10.0}},
        Json{{"id", "b"}, {"reimbursed_amount", 30.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases create a transactions table, so they cannot share one file.
    fixtures::TempDir caseDir;
    {
      Database d(caseDir / kDatabaseFileName);
      d.execute("CREATE TABLE transactions (" + cols +
                (c.hasAmountColumn ? ", reimbursed_amount REAL NOT NULL DEFAULT 0)" : ")"));
      for (const auto& sql : c.inserts) d.execute(sql);
    }
    DatabaseService db(caseDir.path(), nullptr);
    ASSERT_NO_THROW(db.initDatabase());
    EXPECT_EQ(db.getDatabase().select("SELECT id, reimbursed_amount FROM transactions ORDER BY id"),
              c.expected);
    // The columns that came later are added behind the old ones in both cases, so the order ends
    // as in a new file.
    EXPECT_EQ(columnsOf(db.getDatabase(), "transactions").back(), "bank_reference");
  }
}

// The statements table as version 2 of the set-up created it.
constexpr const char* kVersion2Statements = R"(CREATE TABLE statements (
    id TEXT PRIMARY KEY,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    institution TEXT NOT NULL DEFAULT '',
    account_last_four TEXT NOT NULL DEFAULT '',
    period_start TEXT NOT NULL DEFAULT '',
    period_end TEXT NOT NULL DEFAULT '',
    opening_balance REAL NOT NULL DEFAULT 0,
    closing_balance REAL NOT NULL DEFAULT 0,
    transaction_count INTEGER NOT NULL DEFAULT 0,
    imported_at TEXT NOT NULL,
    raw_text TEXT NOT NULL DEFAULT '',
    file_hash TEXT NOT NULL DEFAULT ''
  ))";

TEST_F(SchemaTest, VersionTwoFileWithDataUpgradesWithItsRowsIntact) {
  {
    // A version-2 file: the tables of today's set-up, but the statements as version 2 made
    // them, without a currency or a balance check.
    Database d = raw();
    runSetUpScript(d, nullptr);
    // Dropping a table also drops its indexes, so the one on file_hash is created again below.
    d.execute("DROP TABLE statements");
    d.execute(kVersion2Statements);
    d.execute("CREATE INDEX idx_statements_file_hash ON statements (file_hash)");
    // Set after the script and the table swap, so the service upgrades from version 2 instead of
    // starting from 0.
    d.execute("PRAGMA user_version = 2");
    // The upgrade carries these balances over as they are; it does not work out a balance check
    // from them.
    d.execute(
        "INSERT INTO statements (id, file_name, file_path, institution, account_last_four, "
        "opening_balance, closing_balance, transaction_count, imported_at) VALUES "
        "('s1', 'march.pdf', '/x/march.pdf', 'Northwind', '1234', 100, 57.83, 2, 'now')");
    d.execute(
        "INSERT INTO transactions (id, statement_id, date, merchant, amount, created_at, "
        "updated_at) VALUES ('t1', 's1', '2024-03-02', 'GROCER', -42.17, 'c', 'u'), "
        "('t2', 's1', '2024-03-03', 'CAFE', -4.5, 'c', 'u')");
    // The upgraded statement takes its currency from this setting. CAD is used because it differs
    // from the default USD, so a fixed default could not pass for it.
    d.execute("INSERT INTO settings (key, value) VALUES ('base_currency', 'CAD')");
    // Confirms the starting point: if the table already had the newer columns, the upgrade below
    // would prove nothing.
    ASSERT_EQ(columnsOf(d, "statements").back(), "file_hash");
  }
  DatabaseService db = service();
  ASSERT_NO_THROW(db.initDatabase());
  Database& d = db.getDatabase();
  EXPECT_EQ(userVersion(d), kSchemaVersion);
  // Compares the upgraded file with the current schema as a whole, beyond the columns this test
  // reads itself.
  EXPECT_NO_THROW(checkSchemaShape(d, SchemaMatch::Current));
  EXPECT_EQ(d.select("SELECT id, amount, statement_id FROM transactions ORDER BY id"),
            (std::vector<Json>{Json{{"id", "t1"}, {"amount", -42.17}, {"statement_id", "s1"}},
                               Json{{"id", "t2"}, {"amount", -4.5}, {"statement_id", "s1"}}}));
  // The statement keeps its data and reads as in the base currency it was stored in, with
  // no balance check made.
  EXPECT_EQ(d.select("SELECT institution, closing_balance, transaction_count, currency, "
                     "balance_check, balance_difference FROM statements"),
            (std::vector<Json>{Json{{"institution", "Northwind"},
                                    {"closing_balance", 57.83},
                                    {"transaction_count", 2},
                                    {"currency", "CAD"},
                                    {"balance_check", "not_checked"},
                                    {"balance_difference", nullptr}}}));

  // Running the set-up again changes nothing.
  runSetUpScript(d, nullptr);
  EXPECT_EQ(column(d, "SELECT currency FROM statements"), std::vector<std::string>{"CAD"});
}

TEST_F(SchemaTest, CurrentFileIsUsedWithoutChangeEvenWithAMissingTable) {
  {
    DatabaseService db(dir.path(), nullptr);
    db.initDatabase();
    // The version stays at the current one, and that alone decides whether the set-up runs. So
    // neither this table nor the categories removed next come back at the next start.
    db.getDatabase().execute("DROP TABLE anomalies");
    db.getDatabase().execute("DELETE FROM categories");
  }
  DatabaseService db(dir.path(), nullptr);
  db.initDatabase();
  EXPECT_EQ(tables(db.getDatabase()).count("anomalies"), 0u);
  EXPECT_EQ(rowCount(db.getDatabase(), "categories"), 0);
}

TEST_F(SchemaTest, FailedSetUpLeavesTheVersionBelowTwoAndIsReportedAgain) {
  {
    Database d = raw();
    // A view that takes the name of a table the set-up needs makes the script fail partway.
    d.execute("CREATE VIEW statements AS SELECT 1 AS id");
  }
  DatabaseService db = service();
  std::string firstError;
  try {
    db.initDatabase();
  } catch (const Error& e) {
    firstError = e.what();
  }
  EXPECT_FALSE(firstError.empty());
  EXPECT_FALSE(db.isOpen());
  // After a failed set-up the service hands out no database at all, rather than one with part of
  // its tables.
  EXPECT_THROW(db.getDatabase(), Error);
  try {
    // This call throws the kept error again without another attempt, which is why the count of
    // opens below is still 1.
    db.initDatabase();
    ADD_FAILURE() << "the kept failure was not reported again";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), firstError);
  }
  EXPECT_EQ(opens, 1);
  {
    Database d = raw();
    // Read on a separate connection, so this is what the file itself holds: the failed run left
    // the version at 0, and a later start will run the set-up again.
    EXPECT_EQ(userVersion(d), 0);
    d.execute("DROP VIEW statements");
  }
  // Once the cause is gone, a new start runs the whole set-up again.
  db.closeDatabase();
  ASSERT_NO_THROW(db.initDatabase());
  // closeDatabase cleared the kept failure, so this start opened the file a second time.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(userVersion(db.getDatabase()), kSchemaVersion);
}

TEST_F(SchemaTest, AFileThatIsNotADatabaseIsNotOpenedNorChanged) {
  // Long enough to cover SQLite's 100-byte header, so the file is judged by its content and not
  // treated as a new, empty one.
  const std::string text(4096, 'x');
  { std::ofstream(dir / kDatabaseFileName) << text; }
  DatabaseService db(dir.path(), nullptr);
  try {
    db.initDatabase();
    ADD_FAILURE() << "opened a text file";
  } catch (const Error& e) {
    // This is SQLite's own message, passed on unchanged.
    EXPECT_EQ(std::string(e.what()), "file is not a database");
  }
  std::ifstream in(dir / kDatabaseFileName);
  // The whole content is compared, since a start that failed after writing a header would have
  // destroyed the user's file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

}  // namespace
}  // namespace kesto
