#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/json.h"

namespace kesto {

class AppCore;

// "0 B", "512 B", "1.5 KB", "12.0 MB": the largest unit of B, KB, MB, GB (powers of 1024)
// not above the size; whole bytes, one decimal otherwise.
std::string formatDatabaseSize(uint64_t bytes);

// The Data Management section's flows, as operations of the `settings` area:
//  - "settings/loadDatabaseStats": { totalStatements, totalTransactions, databaseSizeBytes,
//    databaseSizeText } (zeros and "Unknown" when they cannot be read);
//  - "settings/exportBackup": a consistent copy of the database to a file the user picks;
//    { saved };
//  - "settings/importBackup": replaces the database with a file the user picks, after a
//    confirmation and a check of the file; { restored }; a file that fails the check leaves
//    everything as it was;
//  - "settings/exportTransactionsCsv": every transaction, oldest first; { saved };
//  - "settings/clearAllData": erases the user's data in one transaction; { cleared }.
// Failures are logged and shown as toasts here; the operations themselves then answer with
// false. A restore or an erase ends with a restart of the application layer.
class SettingsData {
 public:
  explicit SettingsData(AppCore& core);
  void registerAll();

  Json databaseStats();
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

  AppCore& core_;
  bool busy_ = false;  // one backup or restore at a time
};

}  // namespace kesto
