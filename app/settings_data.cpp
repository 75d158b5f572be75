/*
 * Reports the size of the user's data and exports, restores or clears it. Export and restore are
 * chains of callbacks: dialogs answer on the app thread, file work runs on a worker, and its
 * outcome is posted back. One busy flag spans a whole chain, so the two cannot overlap, and each
 * way out clears it before reporting. Clearing runs directly, and the CSV export is handed to
 * another area through an event.
 */
#include "app/settings_data.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/operations.h"
#include "common/atomic_file.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/database_backup.h"
#include "storage/database_service.h"
#include "storage/statement_copies.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExportFailedToast = "Could not export the backup.";
constexpr const char* kImportFailedToast =
    "Could not restore the backup. Your existing data is unchanged.";
constexpr const char* kConfirmRestore = "This will replace all current data. Are you sure?";

std::vector<FileFilter> databaseFilter() {
  return {FileFilter{"SQLite Database", {"db"}}};
}

std::string readWholeFile(const fs::path& file) {
  // Binary mode keeps the bytes as they are; text mode would translate line ends on Windows and
  // damage a database file.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error("Could not read " + file.filename().string());
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("Could not read " + file.filename().string());
  return bytes;
}

void removeQuietly(const fs::path& file) {
  std::error_code ec;
  // The overload with an error code does not throw, and a file that is already gone is no error,
  // so this can be used on failure paths.
  fs::remove(file, ec);
}

}  // namespace

std::string formatDatabaseSize(uint64_t bytes) {
  if (bytes == 0) return "0 B";
  static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Divides until the value is below 1024 or the last unit is reached: 1536 bytes become 1.5 KB,
  // while 2048 GB stays "2048.0 GB" for want of a larger unit.
  while (unit + 1 < std::size(kUnits) && value >= 1024.0) {
    value /= 1024.0;
    ++unit;
  }
  // Plain bytes are printed whole, so 1023 gives "1023 B" without a decimal.
  if (unit == 0) return std::to_string(bytes) + " B";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

SettingsData::SettingsData(SettingsDataEnvironment env) : env_(std::move(env)) {}

void SettingsData::registerWith(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::LoadDatabaseStats>([this] { return databaseStats(); });
  ops.on<c::ExportBackup>([this](Reply<c::DataExported> done) {
    // A cancelled or failed export is a successful reply with false. Only the refusal of a second
    // run, which throws, fails the operation.
    exportBackup([done](bool saved) { done.ok({saved}); });
  });
  ops.on<c::ImportBackup>([this](Reply<c::BackupRestored> done) {
    importBackup([done](bool restored) { done.ok({restored}); });
  });
  ops.on<c::ExportAllTransactionsCsv>([this](Reply<c::DataExported> done) {
    exportTransactionsCsv([done](bool saved) { done.ok({saved}); });
  });
  ops.on<c::ClearAllData>([this] { return c::DataCleared{clearAllData()}; });
}

DatabaseStats SettingsData::databaseStats() {
  int64_t statements = 0;
  int64_t transactions = 0;
  uint64_t size = 0;
  try {
    Database& db = env_.database.getDatabase();
    // If the second count throws, this one is reset too, so the page does not show one real figure
    // beside a false zero.
    statements = db.selectInteger("SELECT COUNT(*) FROM statements").value_or(0);
    transactions = db.selectInteger("SELECT COUNT(*) FROM transactions").value_or(0);
    std::error_code ec;
    const auto bytes = fs::file_size(env_.database.databasePath(), ec);
    // An unreadable size does not throw and leaves the counts standing; just the size text then
    // becomes "Unknown".
    if (!ec) size = bytes;
  } catch (const std::exception&) {
    // The figures are informative: what cannot be read stays 0.
    statements = transactions = 0;
    size = 0;
  }
  return {statements, transactions, static_cast<int64_t>(size),
          size > 0 ? formatDatabaseSize(size) : "Unknown"};
}

void SettingsData::inBackground(std::function<void()> work,
                                std::function<void(std::string)> after) {
  // `work` runs on the worker and must keep off state owned by the app thread. `after` runs on the
  // app thread for success and failure alike, with an empty text meaning success.
  env_.workers.run([this, work = std::move(work), after = std::move(after)] {
    std::string failure;
    try {
      work();
    } catch (const std::exception& e) {
      failure = e.what();
      // An exception with an empty text would otherwise be taken for success.
      if (failure.empty()) failure = "unknown failure";
    }
    env_.appThread.post([after, failure] { after(failure); });
  });
}

void SettingsData::failExport(const std::string& reason, std::function<void(bool)> done) {
  // Cleared before `done` is called, so the receiver may start another backup or restore straight
  // away.
  busy_ = false;
  log::error("Export backup failed:", reason);
  env_.toasts.show(ToastType::Error, kExportFailedToast);
  done(false);
}

void SettingsData::failImport(const std::string& reason, std::function<void(bool)> done) {
  busy_ = false;
  log::error("Import backup failed:", reason);
  env_.toasts.show(ToastType::Error, kImportFailedToast);
  done(false);
}

void SettingsData::exportBackup(std::function<void(bool)> done) {
  // Throws instead of going through failExport, which would clear the flag that belongs to the run
  // in progress.
  if (busy_) throw Error("A backup or restore is already running");
  Dialogs* dialogs = env_.dialogs;
  Files* files = env_.files;
  busy_ = true;
  if (!dialogs || !files) {
    failExport("no save dialog or file access is available", std::move(done));
    return;
  }
  // The copy is taken now, on the app thread, so that it is the data of this moment even if
  // the user takes a while to pick a place.
  const fs::path copy = env_.dataDir / "kesto.db.export";
  // The copy has a fixed name in the data folder; the busy flag keeps two exports from writing it
  // at once.
  try {
    env_.database.checkpointDatabase();
    copyDatabaseTo(env_.database.getDatabase(), copy);
  } catch (const std::exception& e) {
    failExport(e.what(), std::move(done));
    return;
  }
  dialogs->save(
      "kesto-backup.db", databaseFilter(), "Export Backup",
      [this, dialogs, files, copy, done](std::optional<std::string> target) {
        // No target means the user closed the dialog: the copy goes and false is reported, without
        // an error toast.
        if (!target) {
          removeQuietly(copy);
          busy_ = false;
          done(false);
          return;
        }
        inBackground(
            [files, copy, target = *target] { files->writeFile(target, readWholeFile(copy)); },
            [this, dialogs, copy, done, target = *target](std::string failure) {
              // Removed before the outcome is looked at, so a full copy of the user's data is not
              // left behind by a failed write either.
              removeQuietly(copy);
              if (!failure.empty()) {
                failExport(failure, done);
                return;
              }
              busy_ = false;
              dialogs->saved(target);
              done(true);
            });
      });
}

void SettingsData::importBackup(std::function<void(bool)> done) {
  if (busy_) throw Error("A backup or restore is already running");
  Dialogs* dialogs = env_.dialogs;
  Files* files = env_.files;
  // Set before the dialogs open, because the flag has to cover the time the user spends choosing
  // and confirming.
  busy_ = true;
  if (!dialogs || !files) {
    failImport("no file dialog or file access is available", std::move(done));
    return;
  }
  dialogs->open(false, databaseFilter(),
                [this, dialogs, files, done](std::vector<std::string> paths) {
                  if (paths.empty()) {
                    busy_ = false;
                    done(false);
                    return;
                  }
                  dialogs->confirm(
                      kConfirmRestore, [this, files, source = paths.front(), done](bool confirmed) {
                        // Declining ends the chain before the chosen file is read or anything is
                        // staged.
                        if (!confirmed) {
                          busy_ = false;
                          done(false);
                          return;
                        }
                        // The chosen file is copied beside the database and checked there before
                        // anything of the current data is touched.
                        const fs::path staged = stagedRestoreFile(env_.database.databasePath());
                        inBackground(
                            [files, source, staged] {
                              // Reading, staging and checking may take long with a large file, so
                              // they run on the worker. A throw from any of them arrives below as
                              // the failure text.
                              writeFileAtomically(staged, files->readFile(source));
                              checkRestorableDatabase(staged);
                            },
                            [this, staged, done](std::string failure) {
                              if (failure.empty()) {
                                try {
                                  // The swap waits until the check has passed and runs on the app
                                  // thread, where the database is used. Its own failure joins the
                                  // path of the earlier ones, which removes the staged file.
                                  replaceDatabaseFile(env_.database, staged);
                                } catch (const std::exception& e) {
                                  failure = e.what();
                                }
                              }
                              if (!failure.empty()) {
                                removeQuietly(staged);
                                failImport(failure, done);
                                return;
                              }
                              busy_ = false;
                              // Follows the swap, so that the restarted layer works with the
                              // restored data.
                              env_.restartApplicationLayer();
                              done(true);
                            });
                      });
                });
}

void SettingsData::exportTransactionsCsv(std::function<void(bool)> done) {
  // `done` travels with the event, so whoever handles the export gives the answer.
  env_.events.exportAllTransactions.publish(ExportAllTransactions{std::move(done)});
}

bool SettingsData::clearAllData() {
  try {
    // Comes before the statement copies are removed: if the rows cannot be deleted, false is
    // returned and the copies they belong to are still there.
    deleteAllData(env_.database);
  } catch (const std::exception& e) {
    log::error("Clear all data failed:", e.what());
    return false;
  }
  // The list of copies to keep is empty, since no statement is left that could need one.
  removeStatementCopiesExcept(env_.dataDir, {});
  env_.restartApplicationLayer();
  return true;
}

}  // namespace kesto
