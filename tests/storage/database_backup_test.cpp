#include "storage/database_backup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "common/error.h"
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
  fs::path staged() const { return service.databasePath().string() + ".restore"; }
  std::string transactionIds() {
    std::string ids;
    db().each("SELECT id FROM transactions ORDER BY id", {},
              [&](const Row& row) { ids += row.text(0) + " "; });
    return ids;
  }
  // A backup holding one transaction "restored".
  fs::path makeBackup() {
    fixtures::TempDir other;
    {
      DatabaseService source(other.path());
      source.initDatabase();
      insertTransaction(source, makeTransaction("restored", "2026-02-03", -7));
      copyDatabaseTo(source.getDatabase(), backups / "good.db");
    }
    return backups / "good.db";
  }

  fixtures::TempDir backups;
};

TEST_F(DatabaseBackupTest, CopyIsAStandaloneCheckedDatabaseWithTheData) {
  const fs::path copy = backups / "copy.db";
  copyDatabaseTo(db(), copy);
  EXPECT_NO_THROW(checkRestorableDatabase(copy));
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  DatabaseService reopened(backups.path(),
                           [&](const fs::path&) { return std::make_unique<Database>(copy); });
  reopened.initDatabase();
  EXPECT_EQ(reopened.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(DatabaseBackupTest, RefusesFilesThatCannotStandInForTheDatabase) {
  const fs::path good = makeBackup();
  std::ifstream in(good, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});

  std::ofstream(backups / "text.db") << "Date,Merchant\n2026-01-01,Shop\n";
  std::ofstream(backups / "truncated.db", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(backups / "header-only.db", std::ios::binary) << bytes.substr(0, 100);
  std::ofstream(backups / "empty.db");
  {
    Database foreign(backups / "foreign.db");  // some other program's database
    foreign.execute("CREATE TABLE bookmarks (url TEXT)");
  }
  for (const char* name :
       {"text.db", "truncated.db", "header-only.db", "empty.db", "foreign.db", "missing.db"}) {
    EXPECT_THROW(checkRestorableDatabase(backups / name), Error) << name;
  }
  EXPECT_NO_THROW(checkRestorableDatabase(good));
  // The check writes nothing beside what it reads.
  EXPECT_FALSE(fs::exists(good.string() + "-journal"));
  EXPECT_FALSE(fs::exists(good.string() + "-shm"));
}

TEST_F(DatabaseBackupTest, ReplacesTheDatabaseAndOpensIt) {
  fs::copy_file(makeBackup(), staged());
  replaceDatabaseFile(service, staged());
  EXPECT_TRUE(service.isOpen());
  EXPECT_EQ(transactionIds(), "restored ");
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(service.databasePath().string() + ".previous"));
}

TEST_F(DatabaseBackupTest, PutsTheOldDatabaseBackWhenTheNewOneDoesNotOpen) {
  // An opener that fails once: the first open after the swap.
  std::atomic<int> opens{0};
  DatabaseService failing(dir.path(), [&](const fs::path& file) -> std::unique_ptr<Database> {
    if (++opens == 1) throw Error("disk trouble");
    return std::make_unique<Database>(file);
  });
  service.closeDatabase();
  fs::copy_file(makeBackup(), staged());
  EXPECT_THROW(replaceDatabaseFile(failing, staged()), Error);
  ASSERT_TRUE(failing.isOpen());
  EXPECT_EQ(
      failing.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions WHERE id = 'kept'"),
      1);
  EXPECT_FALSE(fs::exists(staged()));
}

// A kill between the two moves of a restore leaves no database file, the old one aside and
// the staged backup. The next start must not open an empty database in its place.
TEST_F(DatabaseBackupTest, StartUpPutsBackTheDatabaseOfAnInterruptedRestore) {
  const fs::path current = service.databasePath();
  service.closeDatabase();
  fs::rename(current, current.string() + ".previous");
  fs::copy_file(makeBackup(), staged());

  DatabaseService restarted(dir.path());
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
  fs::copy_file(makeBackup(), current);

  service.initDatabase();
  EXPECT_EQ(transactionIds(), "restored ");
  EXPECT_TRUE(fs::exists(current.string() + ".previous"));
}

}  // namespace
}  // namespace kesto
