#include "storage/database_service.h"

#include <utility>

#include "common/error.h"
#include "storage/data_directory.h"
#include "storage/database_backup.h"
#include "storage/owner_only_paths.h"
#include "storage/schema.h"

namespace kesto {

DatabaseService::DatabaseService(std::filesystem::path dataDir, MerchantKeyFunction merchantKey,
                                 Opener opener)
    : dataDir_(std::move(dataDir)),
      merchantKey_(std::move(merchantKey)),
      opener_(std::move(opener)) {
  if (!opener_) {
    opener_ = [](const std::filesystem::path& file) { return std::make_unique<Database>(file); };
  }
}

DatabaseService::~DatabaseService() = default;

void DatabaseService::initDatabase() {
  std::shared_future<void> work;
  std::promise<void> promise;
  bool startsTheWork = false;
  {
    std::lock_guard lock(mutex_);
    if (!work_.valid()) {
      work_ = promise.get_future().share();
      startsTheWork = true;
    }
    work = work_;
  }
  if (startsTheWork) {
    try {
      openAndMigrate();
      promise.set_value();
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }
  work.get();  // rethrows the shared failure
}

void DatabaseService::openAndMigrate() {
  ensureDataDirectory(dataDir_);
  recoverInterruptedRestore(databasePath());
  // SQLite would create the file readable by all (and its -wal and -shm files follow the
  // file's mode), so the file is made owner-only before it is opened.
  createOwnerOnlyFile(databasePath());
  for (const char* suffix : {"-wal", "-shm"}) {
    removeGroupAndOtherAccess(databasePath().string() + suffix);
  }
  std::unique_ptr<Database> db = opener_(databasePath());
  if (!db) throw Error("The database could not be opened");
  // A connection whose set-up failed is closed rather than shared: stores must not write
  // into a half-upgraded file. The next start runs the whole set-up again.
  migrateSchema(*db, merchantKey_);
  std::lock_guard lock(mutex_);
  db_ = std::move(db);
}

Database& DatabaseService::getDatabase() {
  std::lock_guard lock(mutex_);
  if (!db_) throw Error("Database not initialized. Call initDatabase() first.");
  return *db_;
}

bool DatabaseService::isOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

void DatabaseService::checkpointDatabase() {
  Database& db = getDatabase();
  // One row: busy flag, frames in the log, frames moved. Busy means the copy would miss
  // writes, so it is a failure rather than a silent partial checkpoint.
  const auto rows = db.select("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!rows.empty() && rows.front().value("busy", 0) != 0) {
    throw Error("The database is busy; the checkpoint could not finish");
  }
}

void DatabaseService::closeDatabase() {
  std::shared_future<void> pending;
  {
    std::lock_guard lock(mutex_);
    pending = work_;
  }
  if (pending.valid()) pending.wait();  // a start-up in flight finishes first
  std::lock_guard lock(mutex_);
  db_.reset();
  work_ = {};
}

}  // namespace kesto
