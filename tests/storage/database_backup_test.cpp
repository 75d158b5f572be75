/*
 * Checks copying the database to a backup and restoring one over the live data, including refused
 * files, a failed opening and a restore cut short. A restore has three stages: the backup is
 * staged beside the database, checked there, and only then swapped in while the old file waits
 * under ".previous". The live database starts with the transaction "kept" and backups hold
 * "restored", so the ids read afterwards tell which file is in place.
 */
#include "storage/database_backup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "storage/schema.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class DatabaseBackupTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    insertTransaction(service, makeTransaction("kept", "2026-01-02", -12.5));
  }
  // Built from the database's own path, so staged file and database share a directory and the swap
  // can be a plain rename.
  fs::path staged() const { return service.databasePath().string() + ".restore"; }
  std::string transactionIds() {
    std::string ids;
    // Each id is followed by a space, so a single row "restored" gives "restored ", and an empty
    // table gives "".
    db().each("SELECT id FROM transactions ORDER BY id", {},
              [&](const Row& row) { ids += row.text(0) + " "; });
    return ids;
  }
  // A backup holding one transaction "restored".
  fs::path makeBackup() {
    // The source database lives in a directory of its own, and only the copy in `backups` is used
    // afterwards. Repeated calls in one test write to the same good.db, so copyDatabaseTo has to
    // accept a target that already exists.
    fixtures::TempDir other;
    {
      DatabaseService source(other.path(), nullptr);
      source.initDatabase();
      insertTransaction(source, makeTransaction("restored", "2026-02-03", -7));
      copyDatabaseTo(source.getDatabase(), backups / "good.db");
    }
    return backups / "good.db";
  }

  // The good backup changed by `statements`, run by a connection of the test's own.
  fs::path alteredBackup(const std::string& name, const std::vector<std::string>& statements) {
    const fs::path file = backups / (name + ".db");
    fs::copy_file(makeBackup(), file, fs::copy_options::overwrite_existing);
    // This connection closes on return, so callers copy a file that nobody has open.
    Database edit(file);
    for (const std::string& sql : statements) edit.execute(sql);
    return file;
  }
  // The whole restore: staged beside the database, checked, swapped in. The failure's text,
  // or "" when the backup was restored.
  std::string restore(const fs::path& backup) {
    fs::copy_file(backup, staged(), fs::copy_options::overwrite_existing);
    try {
      // The check comes before the swap, so a refused file never touches the live database. Both
      // steps report through Error, and any other exception escapes and fails the test.
      checkRestorableDatabase(staged());
      replaceDatabaseFile(service, staged());
    } catch (const Error& e) {
      // Removing a file that is already gone is no error, so this also works when the failed swap
      // has cleaned up the staged file itself.
      fs::remove(staged());
      return e.what();
    }
    return "";
  }

  fixtures::TempDir backups;
};

TEST_F(DatabaseBackupTest, CopyIsAStandaloneCheckedDatabaseWithTheData) {
  const fs::path copy = backups / "copy.db";
  copyDatabaseTo(db(), copy);
  EXPECT_NO_THROW(checkRestorableDatabase(copy));
  // The copy needs no companion file: whoever moves copy.db alone moves all the data.
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  // The opener ignores the path it is handed and opens the copy, so the count of 1 below is the
  // "kept" row read from copy.db and not from a new kesto.db in the same folder.
  DatabaseService reopened(backups.path(), nullptr,
                           [&](const fs::path&) { return std::make_unique<Database>(copy); });
  reopened.initDatabase();
  EXPECT_EQ(reopened.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(DatabaseBackupTest, RefusesFilesThatCannotStandInForTheDatabase) {
  const fs::path good = makeBackup();
  std::ifstream in(good, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});

  std::ofstream(backups / "text.db") << "Date,Merchant\n2026-01-01,Shop\n";
  // Both damaged files start with the bytes of a good backup, so looking at the start of the file
  // is not enough to refuse them. The next one keeps 100 bytes, the length of SQLite's file
  // header, with no complete page behind it.
  std::ofstream(backups / "truncated.db", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(backups / "header-only.db", std::ios::binary) << bytes.substr(0, 100);
  // SQLite opens a zero-length file as a valid empty database, so this one has to be refused for
  // what it lacks.
  std::ofstream(backups / "empty.db");
  {
    Database foreign(backups / "foreign.db");  // some other program's database
    foreign.execute("CREATE TABLE bookmarks (url TEXT)");
  }
  for (const char* name :
       {"text.db", "truncated.db", "header-only.db", "empty.db", "foreign.db", "missing.db"}) {
    EXPECT_THROW(checkRestorableDatabase(backups / name), Error) << name;
  }
  // The control case: the file the damaged ones were cut from passes, so the refusals above come
  // from the damage.
  EXPECT_NO_THROW(checkRestorableDatabase(good));
  // The check writes nothing beside what it reads.
  EXPECT_FALSE(fs::exists(good.string() + "-journal"));
  EXPECT_FALSE(fs::exists(good.string() + "-shm"));
}

TEST_F(DatabaseBackupTest, ReplacesTheDatabaseAndOpensIt) {
  fs::copy_file(makeBackup(), staged());
  // Called without the check, so this covers the swap alone. On success neither the staged file
  // nor the old database set aside may remain.
  replaceDatabaseFile(service, staged());
  EXPECT_TRUE(service.isOpen());
  EXPECT_EQ(transactionIds(), "restored ");
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(service.databasePath().string() + ".previous"));
}

TEST_F(DatabaseBackupTest, PutsTheOldDatabaseBackWhenTheNewOneDoesNotOpen) {
  // An opener that fails once: the first open after the swap.
  std::atomic<int> opens{0};
  DatabaseService failing(dir.path(), nullptr,
                          [&](const fs::path& file) -> std::unique_ptr<Database> {
                            // Only the first opening fails. The second one, of the old database
                            // after it was put back, has to work for the service to end up open.
                            if (++opens == 1) throw Error("disk trouble");
                            return std::make_unique<Database>(file);
                          });
  // `failing` works on the same directory, so the fixture's own service lets go of the file before
  // it is moved.
  service.closeDatabase();
  fs::copy_file(makeBackup(), staged());
  // The caller still gets the error although the old data is back: a restore that was undone must
  // not look like one that worked.
  EXPECT_THROW(replaceDatabaseFile(failing, staged()), Error);
  ASSERT_TRUE(failing.isOpen());
  EXPECT_EQ(
      failing.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions WHERE id = 'kept'"),
      1);
  EXPECT_FALSE(fs::exists(staged()));
}

// Files that would run their own code once in place, or break every later write: each is
// refused before anything reads a table, and the current data stays.
TEST_F(DatabaseBackupTest, RefusesBackupsWhoseObjectsAreNotWhatKestoWrites) {
  // Each reason is a piece of the expected failure text. Dropping exchange_rate is reported as
  // "newer version" at user_version 4 but as "lacks column" at the current version, so the version
  // is judged before the columns. Version 1 excuses only what the upgrade can add: a missing
  // merchant column, an unknown table or a trigger is still refused there.
  const struct {
    const char* name;
    std::vector<std::string> statements;
    const char* reason;
  } cases[] = {
      {"view over an endless recursive query",
       {"DROP TABLE merchant_rules",
        "CREATE VIEW merchant_rules AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n) SELECT i AS id, '' AS pattern, 'groceries' AS category_id, 0 AS "
        "is_auto_learned, '' AS created_at, NULL AS recurring_override FROM n"},
       "view \"merchant_rules\""},
      {"trigger that empties the transactions",
       {"CREATE TRIGGER wipe AFTER INSERT ON transactions BEGIN DELETE FROM transactions; END"},
       "trigger \"wipe\""},
      {"older version with a trigger",
       {"CREATE TRIGGER wipe AFTER INSERT ON transactions BEGIN DELETE FROM transactions; END",
        "PRAGMA user_version = 1"},
       "trigger \"wipe\""},
      {"newer version with a missing column",
       {"ALTER TABLE transactions DROP COLUMN exchange_rate", "PRAGMA user_version = 4"},
       "newer version"},
      {"current version with a missing column",
       {"ALTER TABLE transactions DROP COLUMN exchange_rate"},
       "lacks column \"exchange_rate\""},
      {"unknown table", {"CREATE TABLE extra (x TEXT)"}, "unknown table \"extra\""},
      {"unknown table in an older version",
       {"CREATE TABLE extra (x TEXT)", "PRAGMA user_version = 1"},
       "unknown table \"extra\""},
      {"unknown column",
       {"ALTER TABLE transactions ADD COLUMN extra TEXT"},
       "unknown column \"extra\""},
      {"extra index",
       {"CREATE INDEX idx_extra ON transactions (amount)"},
       "unknown index \"idx_extra\""},
      {"missing index", {"DROP INDEX idx_transactions_date"}, "lacks index"},
      {"index of the right name over other columns",
       {"DROP INDEX idx_transactions_date",
        "CREATE INDEX idx_transactions_date ON transactions "
        "(amount)"},
       "defined differently"},
      {"wrong column type",
       {"DROP TABLE digest_insights",
        "CREATE TABLE digest_insights (month TEXT PRIMARY KEY, insights BLOB NOT NULL, "
        "created_at TEXT NOT NULL)"},
       "instead of \"TEXT\""},
      {"constraint the column list does not show",
       {"DROP TABLE digest_insights",
        "CREATE TABLE digest_insights (month TEXT PRIMARY KEY, insights TEXT NOT NULL, "
        "created_at TEXT NOT NULL CHECK (created_at))"},
       "\"CHECK\""},
      {"older version missing a column the upgrade cannot add",
       {"ALTER TABLE transactions DROP COLUMN merchant", "PRAGMA user_version = 1"},
       "lacks column \"merchant\""},
  };
  for (const auto& c : cases) {
    const std::string failure = restore(alteredBackup("case", c.statements));
    // An accepted backup makes restore return "", which contains none of the reasons, so it fails
    // here too.
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
    ASSERT_TRUE(service.isOpen()) << c.name;
    EXPECT_EQ(transactionIds(), "kept ") << c.name;
    // Counts what reached the live schema: no view or trigger may arrive even when the
    // transactions look untouched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_schema WHERE type IN ('view', 'trigger')"), 0)
        << c.name;
    EXPECT_FALSE(fs::exists(staged())) << c.name;
  }
}

// A file of an older version that the set-up script knows: restored, then brought up to date.
TEST_F(DatabaseBackupTest, RestoresAnOlderVersionAndUpgradesIt) {
  const fs::path older =
      alteredBackup("older", {"ALTER TABLE transactions DROP COLUMN exchange_rate",
                              "ALTER TABLE transactions DROP COLUMN original_amount",
                              "DROP INDEX idx_savings_type", "DROP TABLE savings_opportunities",
                              "PRAGMA user_version = 1"});
  EXPECT_EQ(restore(older), "");
  EXPECT_EQ(transactionIds(), "restored ");
  // Opening the restored file runs the upgrade, so the version has moved from 1 to the current one
  // by the time restore returns.
  EXPECT_EQ(db().selectInteger("PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('transactions') "
                  "WHERE name IN ('exchange_rate', 'original_amount')"),
            2);
  // A count of 0 shows that the dropped table exists again, since a query on a missing table would
  // throw.
  EXPECT_EQ(count("SELECT COUNT(*) FROM savings_opportunities"), 0);
}

// A kill between the two moves of a restore leaves no database file, the old one aside and
// the staged backup. The next start must not open an empty database in its place.
TEST_F(DatabaseBackupTest, StartUpPutsBackTheDatabaseOfAnInterruptedRestore) {
  const fs::path current = service.databasePath();
  service.closeDatabase();
  fs::rename(current, current.string() + ".previous");
  // The start has two candidates, the old database and the staged backup. The old one must win,
  // because the restore was never completed.
  fs::copy_file(makeBackup(), staged());

  DatabaseService restarted(dir.path(), nullptr);
  restarted.initDatabase();
  EXPECT_EQ(
      restarted.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions WHERE id = 'kept'"),
      1);
  EXPECT_FALSE(fs::exists(current.string() + ".previous"));
}

// A kill after the backup was moved in: the restored database stays, the old one stays aside.
TEST_F(DatabaseBackupTest, StartUpKeepsTheRestoredDatabaseOnceItIsInPlace) {
  const fs::path current = service.databasePath();
  service.closeDatabase();
  fs::rename(current, current.string() + ".previous");
  // Unlike the test above, a file is in place under the database's own name, and that alone
  // decides that ".previous" is left where it is.
  fs::copy_file(makeBackup(), current);

  service.initDatabase();
  EXPECT_EQ(transactionIds(), "restored ");
  EXPECT_TRUE(fs::exists(current.string() + ".previous"));
}

}  // namespace
}  // namespace kesto
