/*
 * Copies the live database to a file, checks a file meant for restoring and swaps it in for the
 * current database. The swap moves the current file aside as ".previous" and deletes it only after
 * the new one has opened and passed the schema check, so a failure can go back to it. If the
 * program stops while no database is in place, recoverInterruptedRestore returns the file set
 * aside. checkRestorableDatabase belongs before replaceDatabaseFile, which does not repeat the
 * damage check.
 */
#include "storage/database_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "common/log.h"
#include "storage/schema_check.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct BackupFinisher {
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

std::string sqliteMessage(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

void removeQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// SQLite finds these files by name alone, so leftovers would be taken for those of whichever
// database next gets this name.
void removeJournalFiles(const fs::path& databaseFile) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    removeQuietly(fs::path(databaseFile.string() + suffix));
  }
}

// Makes renames in the folder durable.
void syncFolder(const fs::path& folder) {
  // A rename may be lost in a power failure until its folder is synced. This is best effort: a
  // folder that cannot be opened is skipped.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void renameOrThrow(const fs::path& from, const fs::path& to, const char* what) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw Error(std::string(what) + ": " + ec.message());
}

}  // namespace

// Copies through SQLite's backup interface, so committed changes still in the write-ahead log are
// included, which a plain file copy would miss. On failure neither the target nor its journal
// files remain.
void copyDatabaseTo(Database& db, const fs::path& target) {
  removeQuietly(target);
  try {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the result is checked, because a failed open can still return a
    // handle that needs closing.
    Connection copy(raw);
    if (rc != SQLITE_OK) throw Error("Could not create the copy: " + sqliteMessage(raw));
    {
      std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
          sqlite3_backup_init(copy.get(), "main", db.handle(), "main"));
      if (!backup) throw Error("Could not start the copy: " + sqliteMessage(copy.get()));
      // The -1 copies all pages in a single step, so anything but SQLITE_DONE means the copy is
      // incomplete.
      const int step = sqlite3_backup_step(backup.get(), -1);
      if (step != SQLITE_DONE) throw Error(std::string("The copy failed: ") + sqlite3_errstr(step));
    }
    // The block above has ended and finished the backup. BackupFinisher drops the result of that
    // call, so an error is read from the target connection, where SQLite records it.
    if (sqlite3_errcode(copy.get()) != SQLITE_OK) {
      throw Error("The copy failed: " + sqliteMessage(copy.get()));
    }
    // The copy travels alone: it must not expect a write-ahead log beside it.
    if (sqlite3_exec(copy.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      throw Error("Could not finish the copy: " + sqliteMessage(copy.get()));
    }
    // Released first so that the Connection does not close the handle a second time.
    if (sqlite3_close_v2(copy.release()) != SQLITE_OK) throw Error("Could not close the copy");
  } catch (...) {
    removeQuietly(target);
    removeJournalFiles(target);
    throw;
  }
}

void checkRestorableDatabase(const fs::path& candidate) {
  static constexpr std::array<char, 16> kHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  {
    std::ifstream in(candidate, std::ios::binary);
    if (!in) throw Error("The file cannot be read");
    std::array<char, 16> header{};
    in.read(header.data(), header.size());
    // Fewer than 16 bytes read means the file is too short. This also refuses an empty file, which
    // SQLite would open as an empty database.
    if (in.gcount() != static_cast<std::streamsize>(header.size()) || header != kHeader) {
      throw Error("The file is not an SQLite database");
    }
  }

  // Opened read-only, defensive and without trusting the file's schema; its objects are
  // compared with what Kesto writes before anything reads a table, since a view or trigger
  // would run the file's own code on a read or a later write.
  std::unique_ptr<Database> db;
  try {
    db = std::make_unique<Database>(candidate, Database::Access::ReadOnlyImmutable);
  } catch (const Error& e) {
    throw Error(std::string("The file cannot be opened: ") + e.what());
  }
  try {
    checkSchemaShape(*db, SchemaMatch::Upgradable);
  } catch (const Error& e) {
    throw Error(std::string("The file cannot be restored: ") + e.what());
  }

  std::vector<std::string> verdicts;
  try {
    db->each("PRAGMA quick_check", {}, [&](const Row& row) { verdicts.push_back(row.text(0)); });
  } catch (const Error& e) {
    throw Error(std::string("The file is damaged: ") + e.what());
  }
  // A sound file gives the single row "ok"; otherwise the rows describe problems, and the first
  // one goes into the message.
  if (verdicts != std::vector<std::string>{"ok"}) {
    throw Error("The file is damaged: " + (verdicts.empty() ? std::string() : verdicts.front()));
  }
}

void replaceDatabaseFile(DatabaseService& service, const fs::path& replacement) {
  const fs::path current = service.databasePath();
  const fs::path aside = current.string() + ".previous";
  // Within one folder a rename stays on one file system and replaces the name in a single step. A
  // replacement from elsewhere is deleted before the throw, so the caller loses it in this case
  // too.
  if (replacement.parent_path() != current.parent_path()) {
    removeQuietly(replacement);
    throw Error("The replacement must be in the data folder");
  }

  // An open connection would keep using the file under its old identity after the rename.
  service.closeDatabase();
  removeQuietly(aside);
  bool movedAside = false;
  bool movedIn = false;
  // Goes back as far as the two flags say. If the first rename failed, both are false and the
  // current file is still the original, so it must not be removed. The close comes first because
  // initDatabase may already have opened the new file.
  auto reopenPrevious = [&] {
    service.closeDatabase();
    if (movedIn) {
      removeQuietly(current);
      removeJournalFiles(current);
    }
    if (movedAside) {
      std::error_code ec;
      fs::rename(aside, current, ec);
      if (ec) log::error("[Db] Could not put the previous database back:", ec.message());
    }
    syncFolder(current.parent_path());
    try {
      service.initDatabase();
    } catch (const std::exception& e) {
      log::error("[Db] Could not reopen the previous database:", e.what());
    }
  };

  try {
    if (fs::exists(current)) {
      renameOrThrow(current, aside, "Could not move the current database aside");
      movedAside = true;
    }
    // Done between the two renames, so that no old log is applied to the replacement.
    removeJournalFiles(current);
    renameOrThrow(replacement, current, "Could not move the backup into place");
    movedIn = true;
    syncFolder(current.parent_path());
    service.initDatabase();
    // An older file was brought up to date on opening: it must now be exactly what this
    // version writes, or the previous file comes back.
    try {
      checkSchemaShape(service.getDatabase(), SchemaMatch::Current);
    } catch (const Error& e) {
      throw Error(std::string("The file cannot be restored after its upgrade: ") + e.what());
    }
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    // Does nothing if the replacement has already been renamed into place; reopenPrevious removes
    // it there.
    removeQuietly(replacement);
    reopenPrevious();
    throw Error(reason);
  }
  std::error_code ec;
  fs::remove(aside, ec);
  // Only logged, since the restore itself has succeeded by now.
  if (ec) log::error("[Db] Could not remove the previous database:", ec.message());
}

// Lies beside the database, as replaceDatabaseFile requires: "x/data.db" gives
// "x/data.db.restore". removeUnfinishedFiles looks for this same name at start.
fs::path stagedRestoreFile(const fs::path& databaseFile) {
  return databaseFile.string() + ".restore";
}

// Has to run before a read-write connection opens the path, since that would create an empty file
// and end this at the first check.
void recoverInterruptedRestore(const fs::path& databaseFile) {
  const fs::path aside = databaseFile.string() + ".previous";
  std::error_code ec;
  // If the database exists, it stays in use even with a ".previous" file beside it. The same holds
  // when its existence cannot be determined.
  if (fs::exists(databaseFile, ec) || ec) return;
  if (!fs::is_regular_file(aside, ec)) return;
  // The file was closed before it was moved aside, so journal files under its name are not
  // its own; the restore removes them at the same point.
  removeJournalFiles(databaseFile);
  renameOrThrow(aside, databaseFile, "Could not put back the database of an interrupted restore");
  syncFolder(databaseFile.parent_path());
  log::line(
      "[Db] A restore was interrupted before the backup was in place; the previous "
      "database is back in use");
}

}  // namespace kesto
