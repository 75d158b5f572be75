#include "storage/statement_copies.h"

#include <functional>
#include <system_error>
#include <vector>

#include "common/log.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The statement a copy belongs to: its name up to the first "_" (ids never hold one).
std::string statementIdOf(const std::string& fileName) {
  return fileName.substr(0, fileName.find('_'));
}

// Removes the files and links of the folder that `remove` picks; a missing folder has none.
void removeCopiesWhere(const fs::path& dataDir,
                       const std::function<bool(const std::string& id)>& remove) {
  const fs::path folder = statementCopiesFolder(dataDir);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory) {
      log::error("[Import] Could not read the folder of kept statement copies:", ec.message());
    }
    return;
  }
  // Collected first: removing while the folder is being read may skip entries.
  std::vector<fs::path> picked;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    const fs::file_type type = it->symlink_status(typeError).type();
    if (typeError || (type != fs::file_type::regular && type != fs::file_type::symlink)) continue;
    if (remove(statementIdOf(it->path().filename().string()))) picked.push_back(it->path());
  }
  if (ec) log::error("[Import] Could not read the folder of kept statement copies:", ec.message());
  for (const fs::path& copy : picked) {
    std::error_code removeError;
    if (!fs::remove(copy, removeError) && removeError) {
      log::error("[Import] Could not remove the kept copy " + copy.filename().string() +
                     " (it is removed at the next start):",
                 removeError.message());
    }
  }
}

}  // namespace

fs::path statementCopiesFolder(const fs::path& dataDir) {
  return dataDir / "statements";
}

void removeStatementCopies(const fs::path& dataDir, const std::vector<std::string>& statementIds) {
  if (statementIds.empty()) return;
  const std::set<std::string> gone(statementIds.begin(), statementIds.end());
  removeCopiesWhere(dataDir, [&](const std::string& id) { return gone.contains(id); });
}

void removeStatementCopiesExcept(const fs::path& dataDir,
                                 const std::set<std::string>& statementIds) {
  removeCopiesWhere(dataDir, [&](const std::string& id) { return !statementIds.contains(id); });
}

}  // namespace kesto
