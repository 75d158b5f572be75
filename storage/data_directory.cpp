/*
 * Gets the data folder ready for a run. ensureDataDirectory creates it or tightens its access, and
 * removeUnfinishedFiles then clears leftovers of an earlier run from it.
 */
#include "storage/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/database_backup.h"
#include "storage/database_service.h"
#include "storage/inbox_folders.h"
#include "storage/owner_only_paths.h"

namespace kesto {

void ensureDataDirectory(const std::filesystem::path& given) {
  std::filesystem::path dir = given.lexically_normal();
  // Without this, parent_path() below would give "a/b" itself for "a/b/", and create_directories
  // would make the data folder with default access instead of 0700.
  if (!dir.has_filename()) dir = dir.parent_path();  // "a/b/" -> "a/b"
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) {
    // A folder made by an older version or by hand may be open to others.
    for (const auto& path : {dir, dir / "statements", dir / "exports"}) {
      removeGroupAndOtherAccess(path);
    }
    return;
  }
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) {
      throw Error("Could not create the folder " + dir.parent_path().string() + ": " +
                  ec.message());
    }
  }
  // Passing the mode to mkdir means the folder is never open to others, not even briefly. EEXIST
  // is accepted because something may have created the path since the check above; the next check
  // rejects it if it is not a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw Error("Could not create the data directory " + dir.string() + ": " +
                std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    throw Error("The data directory " + dir.string() + " is not a folder");
  }
}

void removeUnfinishedFiles(const std::filesystem::path& dir) {
  for (const std::string& name : removeInterruptedWrites(dir)) {
    log::line("[Start] Removed the temporary file of an unfinished write: " + name);
  }
  std::error_code ec;
  // A missing file makes remove return false, so the line is logged only after a real removal.
  if (std::filesystem::remove(stagedRestoreFile(dir / kDatabaseFileName), ec)) {
    log::line("[Start] Removed the copy of an unfinished restore");
  }
  // Nothing is queued at start: an upload left over belongs to an import that ended.
  removeInboxFolders(dir);
}

}  // namespace kesto
