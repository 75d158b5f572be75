/*
 * Tests the thin layer over SQLite against a real file: binding, reading rows as JSON or typed
 * columns, error texts, nested transactions and the limits set on each connection. Most tests
 * share a connection and a four-column table made anew for each test. Statements are cached by the
 * connection, so running one within its own callback gets a test of its own.
 */
#include "storage/database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/error.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL, note TEXT)");
  }
  // COUNT yields a row even for an empty table, so value() has something to return here.
  int64_t count() { return db.selectInteger("SELECT COUNT(*) FROM items").value(); }

  // Must stay above `db`, which opens a file in it: members are built in this order and destroyed
  // in reverse, so the connection closes before the folder object goes.
  fixtures::TempDir dir;
  Database db{dir / "test.db"};
};

TEST_F(DatabaseTest, BindsPositionalValuesAndReadsRowsAsJson) {
  const auto first = db.execute("INSERT INTO items (name, price, note) VALUES ($1, $2, $3)",
                                {"tea", 2.5, nullptr});
  EXPECT_EQ(first.rowsAffected, 1);
  EXPECT_EQ(first.lastInsertId, 1);
  // Values are bound by number, in any order and more than once.
  db.execute("INSERT INTO items (name, price, note) VALUES ($2, $1, $2)",
             {std::optional<double>{}, std::string("it's; DROP TABLE items; --")});

  const auto rows = db.select("SELECT id, name, price, note FROM items ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"id", 1}, {"name", "tea"}, {"price", 2.5}, {"note", nullptr}}));
  // Checked separately because JSON numbers compare by value, so 1.0 would also have passed the
  // comparison above.
  EXPECT_TRUE(rows[0]["id"].is_number_integer());
  // The quote and the DROP TABLE come back as plain text because values are bound, never pasted
  // into the SQL. $2 fills both name and note, and the empty optional bound as $1 becomes a null
  // price.
  EXPECT_EQ(rows[1]["name"], "it's; DROP TABLE items; --");
  EXPECT_EQ(rows[1]["note"], "it's; DROP TABLE items; --");
  EXPECT_TRUE(rows[1]["price"].is_null());
}

TEST_F(DatabaseTest, ReportsRowsAffectedOnlyForDataChanges) {
  db.execute("INSERT INTO items (name) VALUES ('a'), ('b'), ('c')");
  // Rows b and c match, which gives 2.
  EXPECT_EQ(db.execute("UPDATE items SET note = $1 WHERE name <> $2", {"x", "a"}).rowsAffected, 2);
  // SQLite's own change counter keeps the number of the last data change, here 2, through a CREATE
  // TABLE, so the 0 has to be worked out by the wrapper.
  EXPECT_EQ(db.execute("CREATE TABLE other (x)").rowsAffected, 0);
  EXPECT_EQ(db.execute("DELETE FROM items WHERE name = $1", {"zzz"}).rowsAffected, 0);
}

TEST_F(DatabaseTest, EachGivesTypedColumns) {
  db.execute("INSERT INTO items (name, price, note) VALUES ($1, $2, $3)", {"Café", 1.25, true});
  int seen = 0;
  db.each("SELECT name, price, note, NULL FROM items", {}, [&](const Row& row) {
    ++seen;
    EXPECT_EQ(row.text(0), "Café");
    EXPECT_DOUBLE_EQ(row.real(1), 1.25);
    // The value true went into a TEXT column and still reads as 1.
    EXPECT_EQ(row.integer(2), 1);
    EXPECT_TRUE(row.isNull(3));
    EXPECT_EQ(row.optionalText(3), std::nullopt);
    // text() gives "" for NULL, so a caller who must tell NULL from empty text needs isNull() or
    // optionalText().
    EXPECT_EQ(row.text(3), "");
  });
  EXPECT_EQ(seen, 1);
}

TEST_F(DatabaseTest, SameStatementCanRunInsideItsOwnCallback) {
  db.execute("INSERT INTO items (name) VALUES ('a'), ('b')");
  const std::string sql = "SELECT name FROM items WHERE name >= $1 ORDER BY name";
  std::vector<std::string> pairs;
  db.each(sql, {"a"}, [&](const Row& outer) {
    const std::string left = outer.text(0);
    // The same SQL text is started again while the outer loop is still stepping through it. Outer
    // "a" pairs with a and b, outer "b" only with b, which gives aa, ab, bb. If both loops shared
    // one running statement, the inner one would disturb the outer one's position.
    db.each(sql, {left}, [&](const Row& inner) { pairs.push_back(left + inner.text(0)); });
  });
  EXPECT_EQ(pairs, (std::vector<std::string>{"aa", "ab", "bb"}));
  // The cached statement is free again afterwards.
  EXPECT_EQ(db.select(sql, {"b"}).size(), 1u);
}

TEST_F(DatabaseTest, RejectsBadSqlWithSqliteMessage) {
  auto messageOf = [&](std::string_view sql, const SqlParams& params) -> std::string {
    try {
      db.execute(sql, params);
    } catch (const Error& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(messageOf("SELECT * FROM nope", {}), "no such table: nope");
  // Too few values is an error that names the parameter left without one, instead of silently
  // storing NULL.
  EXPECT_NE(messageOf("INSERT INTO items (name, note) VALUES ($1, $2)", {"a"}).find("$2"),
            std::string::npos);
  // Only numbered parameters are accepted, and a plain ? is refused even when the number of values
  // fits.
  EXPECT_NE(messageOf("INSERT INTO items (name) VALUES (?)", {"a"}), "no error");
  EXPECT_NE(messageOf("INSERT INTO items (name) VALUES ('a'); DELETE FROM items", {}), "no error");
  // The text with two statements is refused before its first one runs, otherwise 'a' would be in
  // the table.
  EXPECT_EQ(count(), 0);
}

TEST_F(DatabaseTest, EnforcesForeignKeys) {
  db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY)");
  db.execute("CREATE TABLE child (parent_id TEXT REFERENCES parent(id))");
  // SQLite leaves foreign keys off by default for each connection, so this throws only if opening
  // switched them on.
  EXPECT_THROW(db.execute("INSERT INTO child VALUES ($1)", {"missing"}), Error);
}

TEST_F(DatabaseTest, TransactionCommitsOrRollsBackAsAWhole) {
  db.transaction([&] {
    db.execute("INSERT INTO items (name) VALUES ('kept1')");
    db.execute("INSERT INTO items (name) VALUES ('kept2')");
  });
  EXPECT_EQ(count(), 2);

  // The exception leaves transaction() with its own type, so callers can catch what they threw.
  // The count stays at 2 because 'lost' was rolled back.
  EXPECT_THROW(db.transaction([&] {
    db.execute("INSERT INTO items (name) VALUES ('lost')");
    throw std::runtime_error("half-way failure");
  }),
               std::runtime_error);
  EXPECT_EQ(count(), 2);

  // A failed inner block undoes only its own writes.
  db.transaction([&] {
    db.execute("INSERT INTO items (name) VALUES ('outer')");
    // The inner failure is caught inside the outer block, so the outer one goes on and commits.
    // Had it escaped, 'outer' would be undone as well.
    EXPECT_THROW(db.transaction([&] {
      db.execute("INSERT INTO items (name) VALUES ('inner')");
      db.execute("INSERT INTO nope VALUES (1)");
    }),
                 Error);
  });
  // One row of the two names: 'outer' stayed and 'inner' went.
  EXPECT_EQ(db.select("SELECT name FROM items WHERE name IN ('outer', 'inner')").size(), 1u);
  // No transaction is left open.
  db.transaction([&] { db.execute("DELETE FROM items"); });
  EXPECT_EQ(count(), 0);
}

// Every connection treats the file as possibly written elsewhere: the schema cannot be
// rewritten through the connection and functions named in it are not trusted.
TEST_F(DatabaseTest, ConnectionsAreDefensiveAndDoNotTrustTheSchema) {
  EXPECT_EQ(db.selectInteger("PRAGMA trusted_schema"), 0);
  db.execute("PRAGMA writable_schema = ON");
  EXPECT_THROW(db.execute("UPDATE sqlite_schema SET sql = 'CREATE TABLE items (x)'"), Error);

  db.execute("INSERT INTO items (name) VALUES ('tea')");
  // Opened after the insert was committed and while `db` is still open, so the reader finds the
  // row in the file and counts 1.
  Database reader(dir / "test.db", Database::Access::ReadOnlyImmutable);
  EXPECT_EQ(reader.selectInteger("PRAGMA trusted_schema"), 0);
  EXPECT_EQ(reader.selectInteger("SELECT COUNT(*) FROM items"), 1);
  EXPECT_THROW(reader.execute("INSERT INTO items (name) VALUES ('coffee')"), Error);
}

TEST(DatabaseOpenTest, FailsWithSqliteMessageForAFileThatIsNotADatabase) {
  fixtures::TempDir dir;
  {
    // The block closes the stream, so the text is on disk before the file is opened as a database.
    std::ofstream out(dir / "bad.db");
    out << "this is not a database file, just some text that is long enough to matter";
  }
  try {
    // SQLite's own open call does not read the file yet, so the constructor has to touch the
    // content for the error to appear here instead of at the first query.
    Database db(dir / "bad.db");
    FAIL() << "opened a text file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "file is not a database");
  }
}

}  // namespace
}  // namespace kesto
