/*
 * Works out which upload folder a file belongs to and deletes such folders, singly or all at once,
 * logging a failed removal instead of throwing it.
 */
#include "storage/inbox_folders.h"

#include <string>
#include <system_error>
#include <vector>

#include "common/log.h"

namespace kesto {

namespace fs = std::filesystem;

// Compares paths as text, without looking at the disk. With data directory "/d",
// "/d/inbox/ab/x.csv" becomes "ab/x.csv" and yields "/d/inbox/ab"; "/d/inbox/../x.csv" becomes
// "../x.csv" and yields nothing.
std::optional<fs::path> inboxFolderOf(const fs::path& dataDir, std::string_view filePath) {
  const fs::path inbox = (dataDir / "inbox").lexically_normal();
  const fs::path relative = fs::path(filePath).lexically_normal().lexically_relative(inbox);
  // At least "<id>/<name>": the id names the folder, and ".." would lead out of the inbox.
  auto part = relative.begin();
  if (relative.empty() || part == relative.end() || *part == ".." || *part == ".") {
    return std::nullopt;
  }
  const fs::path folder = inbox / *part;
  if (++part == relative.end()) return std::nullopt;
  return folder;
}

void removeInboxFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec)
    log::error("[Import] Could not remove the uploaded file " + folder.string() + ":",
               ec.message());
}

void removeInboxFolders(const fs::path& dataDir) {
  std::error_code ec;
  // Collected before deleting, so that the directory does not change while it is being walked.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(dataDir / "inbox", ec)) {
    std::error_code typeError;
    // `is_directory` follows links, so the second test is what skips a link to a folder.
    if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
      folders.push_back(entry.path());
    }
  }
  for (const fs::path& folder : folders) {
    removeInboxFolder(folder);
    log::line("[Start] Removed an uploaded file whose import had ended: " +
              folder.filename().string());
  }
}

}  // namespace kesto
