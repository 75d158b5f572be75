#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "storage/database.h"
#include "storage/manual_merchant_keys.h"

namespace kesto {

inline constexpr const char* kDatabaseFileName = "kesto.db";

// The one shared database handle of the run, with its start-up (open and bring the schema
// up to date) and the two maintenance operations that backup and restore need.
class DatabaseService {
 public:
  // Opens a connection to the given file; tests replace it to watch or fail the opening.
  using Opener = std::function<std::unique_ptr<Database>(const std::filesystem::path&)>;

  // `merchantKey` refreshes the stored keys of manually entered merchants at set-up.
  DatabaseService(std::filesystem::path dataDir, MerchantKeyFunction merchantKey,
                  Opener opener = {});
  ~DatabaseService();
  DatabaseService(const DatabaseService&) = delete;
  DatabaseService& operator=(const DatabaseService&) = delete;

  // Opens "kesto.db" in the data directory (creating the directory when missing) and brings
  // its schema to the current version. One shared piece of work: every call, also one made
  // from another thread while the first is still running, waits for it and gets its
  // outcome. A failure is kept and thrown again to later callers until `closeDatabase`.
  void initDatabase();

  // The open handle. Throws kesto::Error "Database not initialized. Call initDatabase()
  // first." when the database is not open.
  Database& getDatabase();

  // Moves everything written into the database file itself and empties a write-ahead file
  // if there is one.
  void checkpointDatabase();

  // Closes the handle and forgets the finished start-up, so the next `initDatabase` opens
  // anew. Does nothing when there is nothing to forget.
  void closeDatabase();

  bool isOpen() const;
  std::filesystem::path databasePath() const { return dataDir_ / kDatabaseFileName; }

 private:
  void openAndMigrate();

  const std::filesystem::path dataDir_;
  MerchantKeyFunction merchantKey_;
  Opener opener_;
  mutable std::mutex mutex_;
  std::shared_future<void> work_;  // invalid: no start-up has begun since the last close
  std::unique_ptr<Database> db_;
};

}  // namespace kesto
