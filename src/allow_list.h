#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kesto {

// The paths the file service may touch in this run: the data directory with everything
// below it, and every single file the user dropped onto the window or picked in a dialog.
// Nothing of the list is stored. Safe from any thread; each addition takes the lock once.
class AllowList {
 public:
  explicit AllowList(std::filesystem::path dataDir);

  // Adds one file path. Returns false for a path that cannot be added (empty, relative,
  // containing a NUL byte or "..").
  bool addFile(const std::string& path);
  // The drop handling: each path as given and, when it resolves, its canonical form (symbolic
  // links resolved). A path that cannot be added is skipped; the others are still added.
  void addDropped(const std::vector<std::string>& paths);
  // True when the path (made absolute and lexically normal) is an allowed file or lies below
  // the data directory.
  bool allows(const std::string& path) const;

 private:
  std::filesystem::path dataDir_;
  mutable std::mutex mutex_;
  std::set<std::string> files_;
};

}  // namespace kesto
