#pragma once

#include <filesystem>

#include "storage/database.h"
#include "storage/database_service.h"

namespace kesto {

// Writes a consistent copy of the open database to `target` (replaced when present) through
// SQLite's online backup, as a self-contained file without a write-ahead log. Throws
// kesto::Error with the reason; a partial copy is removed.
void copyDatabaseTo(Database& db, const std::filesystem::path& target);

// Checks that `candidate` can stand in for the database: the 16-byte header
// "SQLite format 3\0", a read-only untrusted open, tables, columns, indexes and version that
// this program writes or knows how to upgrade (no view, trigger or unknown object), and
// `PRAGMA quick_check` answering "ok". Nothing is written to or beside the file. Throws
// kesto::Error with the reason when it cannot.
void checkRestorableDatabase(const std::filesystem::path& candidate);

// Puts the checked file `replacement` in place of the service's database file and opens it
// (bringing its schema up to date, after which it must be exactly what this version writes).
// The current file is kept aside until the new one has opened; when that open or the check
// fails the current file is put back and opened again, and the failure is thrown. `replacement`
// must be in the same folder as the database file; it is gone afterwards either way.
void replaceDatabaseFile(DatabaseService& service, const std::filesystem::path& replacement);

// Undoes a restore that stopped (the program killed, the machine off) after the current file
// was moved aside as "<databaseFile>.previous" and before the backup took its place: when
// `databaseFile` is missing and the file set aside is there, that file is moved back (logged).
// Anything else is left as it is. Runs before the database is opened, so that no empty
// database is created over the user's data. Throws kesto::Error when the move fails.
void recoverInterruptedRestore(const std::filesystem::path& databaseFile);

// Where a restore copies the chosen backup (beside the database) to check it before use.
std::filesystem::path stagedRestoreFile(const std::filesystem::path& databaseFile);

}  // namespace kesto
