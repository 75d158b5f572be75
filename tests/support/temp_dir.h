#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "common/ids.h"

namespace kesto::fixtures {

// A fresh folder under the system's temporary directory, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("kesto-test-" + randomHex(8))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kesto::fixtures
