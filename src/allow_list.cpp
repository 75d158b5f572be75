/*
 * Decides which file paths may be used, by comparing normalized text first and the real location
 * second. Additions and queries go through the same normalForm, so different spellings of a path
 * meet as one set entry. The mutex guards that set; the data directory is fixed at construction.
 */
#include "src/allow_list.h"

#include <system_error>

namespace kesto {
namespace fs = std::filesystem;
namespace {

// The absolute, lexically normal form of a path, or empty when it cannot be one.
std::string normalForm(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || path.front() != '/') return {};
  std::string normal = fs::path(path).lexically_normal().string();
  // Without this, "/data/" and "/data" would be different entries.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

bool isBelow(const fs::path& path, const fs::path& folder) {
  // Compares whole path components: from "/data", "/data2/x" is "../data2/x" and so outside. The
  // folder itself yields "." and counts as below.
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

AllowList::AllowList(fs::path dataDir) : dataDir_(fs::path(normalForm(dataDir.string()))) {}

bool AllowList::addFile(const std::string& path) {
  const std::string normal = normalForm(path);
  if (normal.empty()) return false;
  std::lock_guard lock(mutex_);
  files_.insert(normal);
  return true;
}

void AllowList::addDropped(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!addFile(path)) continue;
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (!ec) addFile(canonical.string());
  }
}

bool AllowList::allows(const std::string& path) const {
  const std::string normal = normalForm(path);
  if (normal.empty()) return false;
  {
    // The lock ends before the file system is consulted.
    std::lock_guard lock(mutex_);
    if (files_.count(normal)) return true;
  }
  if (dataDir_.empty() || !isBelow(normal, dataDir_)) return false;
  // A symbolic link inside the data directory must not lead outside it.
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(normal, ec);
  const fs::path realDir = fs::weakly_canonical(dataDir_, ec);
  return !ec && isBelow(real, realDir);
}

}  // namespace kesto
