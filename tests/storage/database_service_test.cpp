/*
 * Covers the life of the database service: opening once for simultaneous callers, refusing use
 * before opening and after closing, creating a private data directory, and checkpointing. Most
 * behaviour is seen through an injected opener that counts its calls and can be told to fail, and
 * the remaining tests look at the files on disk. A service remembers the outcome of its opening,
 * good or bad, and closing an open one allows a new opening.
 */
#include "storage/database_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>

#include "common/error.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

constexpr const char* kNotInitialized = "Database not initialized. Call initDatabase() first.";

// Turns the outcome into text that can be compared: "" means that no Error was thrown. Other
// exception types pass through and fail the test.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

class DatabaseServiceTest : public ::testing::Test {
 protected:
  // Counts the openings; a slow opening widens the window in which a second caller can
  // arrive while the first one is still working.
  DatabaseService::Opener countingOpener(bool fail = false) {
    // The opener captures the fixture, so a service that holds it must not outlive the test body.
    return [this, fail](const std::filesystem::path& file) -> std::unique_ptr<Database> {
      ++opens;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (fail) throw Error("disk on fire");
      return std::make_unique<Database>(file);
    };
  }

  fixtures::TempDir dir;
  std::atomic<int> opens{0};
};

TEST_F(DatabaseServiceTest, SimultaneousStartsShareOneOpening) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing opening" : "working opening");
    opens = 0;
    DatabaseService db(dir / (fail ? "failing" : "working"), nullptr, countingOpener(fail));
    // Lets both threads go at once. The 50 ms inside the opener then make it very likely that the
    // second call arrives while the first is still opening.
    std::barrier start(2);
    std::string errors[2];
    auto caller = [&](int i) {
      start.arrive_and_wait();
      // Each thread writes only its own element, and both are read after the joins, so no lock is
      // needed.
      errors[i] = errorOf([&] { db.initDatabase(); });
    };
    std::thread first(caller, 0), second(caller, 1);
    first.join();
    second.join();

    EXPECT_EQ(opens, 1);
    EXPECT_EQ(errors[0], fail ? "disk on fire" : "");
    EXPECT_EQ(errors[1], errors[0]);
    // A later caller gets the same outcome without a new opening.
    EXPECT_EQ(errorOf([&] { db.initDatabase(); }), errors[0]);
    // Still 1 in the failing round as well: a failed opening is remembered, not tried again.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(db.isOpen(), !fail);
  }
}

TEST_F(DatabaseServiceTest, StoreCallsFailUntilInitializedAndAfterClose) {
  DatabaseService db(dir.path(), nullptr, countingOpener());
  EXPECT_EQ(errorOf([&] { db.getDatabase(); }), kNotInitialized);

  db.initDatabase();
  db.getDatabase().execute("INSERT INTO settings (key, value) VALUES ($1, $2)", {"k", "v"});

  db.closeDatabase();
  EXPECT_EQ(errorOf([&] { db.getDatabase(); }), kNotInitialized);
  EXPECT_EQ(errorOf([&] { db.checkpointDatabase(); }), kNotInitialized);
  db.closeDatabase();  // closing twice is harmless

  db.initDatabase();
  // One opening for each initDatabase call, since the close ended the first. The row written
  // before the close is read back from the file.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(db.getDatabase().select("SELECT value FROM settings WHERE key = $1", {"k"}),
            (std::vector<Json>{Json{{"value", "v"}}}));
}

TEST_F(DatabaseServiceTest, CreatesAMissingDataDirectoryPrivateToTheUser) {
  const auto dataDir = dir / "nested" / "data";
  DatabaseService db(dataDir, nullptr);
  db.initDatabase();
  EXPECT_TRUE(std::filesystem::exists(dataDir / "kesto.db"));
  struct stat info {};
  ASSERT_EQ(::stat(dataDir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DatabaseServiceTest, KeepsTheJournalModeAndCheckpointEmptiesTheWriteAheadFile) {
  DatabaseService db(dir.path(), nullptr);
  db.initDatabase();
  EXPECT_EQ(db.getDatabase().select("PRAGMA journal_mode")[0]["journal_mode"], "delete");
  db.checkpointDatabase();  // nothing to do in rollback-journal mode, and no failure

  // SQLite stores WAL mode in the database file, so it must still be there after the reopening,
  // which shows that opening does not set its own mode.
  db.getDatabase().select("PRAGMA journal_mode = WAL");
  db.closeDatabase();
  db.initDatabase();
  Database& d = db.getDatabase();
  EXPECT_EQ(d.select("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  d.execute("INSERT INTO settings (key, value) VALUES ('a', 'b')");
  const auto wal = dir / "kesto.db-wal";
  // Without frames in the file beforehand, the size of 0 after the checkpoint would prove nothing.
  // The file is emptied, not deleted: file_size would throw if it were missing.
  ASSERT_GT(std::filesystem::file_size(wal), 0u);
  db.checkpointDatabase();
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
}

}  // namespace
}  // namespace kesto
