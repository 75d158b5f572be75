#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_events.h"
#include "app/contract/settings.h"
#include "app/host.h"
#include "app/toasts.h"
#include "common/executor.h"
#include "storage/database_service.h"

namespace kesto {

class OperationRegistry;

// "0 B", "512 B", "1.5 KB", "12.0 MB": the largest unit of B, KB, MB, GB (powers of 1024)
// not above the size; whole bytes, one decimal otherwise.
std::string formatDatabaseSize(uint64_t bytes);

// What the Data Management section needs from the rest of the core.
struct SettingsDataEnvironment {
  DatabaseService& database;
  std::filesystem::path dataDir;  // where the export copy is staged and statement copies live
  Dialogs* dialogs = nullptr;
  Files* files = nullptr;
  Executor& appThread;
  WorkerPool& workers;  // the file copies of a backup and a restore
  Toasts& toasts;
  // Carries the export of every transaction to whoever shows them.
  AppEvents& events;
  // Reads everything again after the data was replaced or erased; returns at once.
  std::function<void()> restartApplicationLayer;
};

// The Data Management section's flows, as operations of the `settings` area: the database
// figures, a backup to a file and a restore from one, the export of every transaction and the
// erasing of the user's data (app/contract/settings.h). Failures are logged and shown as
// toasts here; the operations themselves then answer with false. A restore or an erase ends
// with a restart of the application layer.
class SettingsData {
 public:
  explicit SettingsData(SettingsDataEnvironment env);
  void registerWith(OperationRegistry& ops);

  DatabaseStats databaseStats();
  void exportBackup(std::function<void(bool saved)> done);
  void importBackup(std::function<void(bool restored)> done);
  void exportTransactionsCsv(std::function<void(bool saved)> done);
  bool clearAllData();

 private:
  void failExport(const std::string& reason, std::function<void(bool)> done);
  void failImport(const std::string& reason, std::function<void(bool)> done);
  // Runs `work` on a worker, then `after` on the app thread with the failure text (empty
  // when none).
  void inBackground(std::function<void()> work, std::function<void(std::string)> after);

  SettingsDataEnvironment env_;
  bool busy_ = false;  // one backup or restore at a time
};

}  // namespace kesto
