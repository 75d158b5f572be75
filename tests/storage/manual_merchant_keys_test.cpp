/*
 * Checks that the merchant key stored on manual transactions is computed again when the normalizer
 * now gives another result, and that imported rows keep theirs. The fixture writes a database file
 * with filled tables whose version is still 0, then closes it, and a test opens that file itself
 * or through DatabaseService. One test calls the rewrite directly; the other reaches it through
 * initDatabase, which is why the version matters.
 */
#include "storage/manual_merchant_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "categorization/merchant_normalizer.h"
#include "storage/database_service.h"
#include "storage/schema.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// The key is stored just as given, not derived from the merchant, so a test can plant a stale one.
void addTransaction(Database& db, const std::string& id, const std::string& merchant,
                    const std::string& key, bool manual) {
  db.execute(
      "INSERT INTO transactions (id, date, merchant, merchant_normalized, amount, is_manual, "
      "created_at, updated_at) VALUES ($1, '2026-01-01', $2, $3, -1, $4, 'c', 'u')",
      {id, merchant, key, manual});
}

// Sorting by id makes the a-, b- and c- prefixes fix the positions: element 0 is the stale manual
// row.
std::vector<Json> keys(Database& db) {
  return db.select("SELECT id, merchant_normalized FROM transactions ORDER BY id");
}

class ManualMerchantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file with every table but still at version 0, so a start runs the set-up.
    Database db(dir / kDatabaseFileName);
    db.transaction([&] {
      runSetUpScript(db, nullptr);
      addTransaction(db, "a-stale-manual", "Starbucks Store 12345 Seattle WA", "STARBUCKS STORE",
                     true);
      addTransaction(db, "b-current-manual", "Joes Restaurant", "JOES", true);
      // Its key is out of date too, since this merchant now gives JOES, but the row is imported
      // and must be left alone.
      addTransaction(db, "c-stale-imported", "Joes Restaurant", "JOES RESTAURANT", false);
    });
  }

  fixtures::TempDir dir;
};

TEST_F(ManualMerchantsTest, RewritesOnlyManualRowsWhoseKeyDiffers) {
  Database db(dir / kDatabaseFileName);
  // Records every real write, so an update that rewrites an equal value would show.
  db.execute("CREATE TEMP TABLE writes (id TEXT)");
  // A TEMP trigger belongs to this connection, so the rewrite has to run on the same db to be
  // recorded.
  db.execute(
      "CREATE TEMP TRIGGER log_writes AFTER UPDATE ON transactions "
      "BEGIN INSERT INTO writes VALUES (old.id); END");

  EXPECT_EQ(renormalizeManualMerchants(db, normalizeMerchant), 1);
  EXPECT_EQ(db.select("SELECT id FROM writes"),
            (std::vector<Json>{Json{{"id", "a-stale-manual"}}}));
  EXPECT_EQ(keys(db),
            (std::vector<Json>{
                Json{{"id", "a-stale-manual"}, {"merchant_normalized", "STARBUCKS"}},
                Json{{"id", "b-current-manual"}, {"merchant_normalized", "JOES"}},
                Json{{"id", "c-stale-imported"}, {"merchant_normalized", "JOES RESTAURANT"}},
            }));
  // A second run finds no key that differs, so it reports 0.
  EXPECT_EQ(renormalizeManualMerchants(db, normalizeMerchant), 0);
}

TEST_F(ManualMerchantsTest, RunsAtSetUpAndAFailureDoesNotStopIt) {
  fixtures::LogCapture logs;
  {
    Database db(dir / kDatabaseFileName);
    // Not a TEMP trigger: it has to stay in the file to act on the connection the service opens
    // later.
    db.execute(
        "CREATE TRIGGER refuse_updates BEFORE UPDATE ON transactions "
        "BEGIN SELECT RAISE(ABORT, 'updates refused'); END");
  }
  DatabaseService service(dir.path(), normalizeMerchant);
  EXPECT_NO_THROW(service.initDatabase());
  const std::vector<std::string> lines = logs.lines();

  Database& db = service.getDatabase();
  EXPECT_EQ(db.selectInteger("PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(keys(db)[0]["merchant_normalized"], "STARBUCKS STORE");  // nothing half-written
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[Db] Failed to renormalize manual merchant names updates refused"),
            lines.end());

  // With the obstacle gone, the next set-up brings the key up to date.
  db.execute("DROP TRIGGER refuse_updates");
  // The failed rewrite did not hold the version back, so it must be put to 0 or the next start
  // would skip the set-up.
  db.execute("PRAGMA user_version = 0");
  service.closeDatabase();
  service.initDatabase();
  EXPECT_EQ(keys(service.getDatabase())[0]["merchant_normalized"], "STARBUCKS");
}

}  // namespace
}  // namespace kesto
