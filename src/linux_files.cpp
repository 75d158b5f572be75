/*
 * Implements the core's file operations, each of which passes its path through the allow list
 * before touching the disk and reports failure as an Error. Contents travel as raw bytes in a
 * string, whole file at a time; writing and directory creation are delegated to shared helpers.
 */
#include "src/linux_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/atomic_file.h"
#include "common/error.h"
#include "storage/owner_only_paths.h"

namespace kesto {
namespace fs = std::filesystem;

void LinuxFiles::check(const std::string& path) const {
  if (!allowList_.allows(path)) {
    throw Error("Access to " + path +
                " is not allowed: it was not dropped, picked or inside the "
                "data directory");
  }
}

std::string LinuxFiles::readFile(const std::string& path) {
  check(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Could not read " + path + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw Error("Could not read " + path);
  return bytes.str();
}

void LinuxFiles::writeFile(const std::string& path, const std::string& bytes) {
  check(path);
  writeFileAtomically(path, bytes);
}

void LinuxFiles::remove(const std::string& path) {
  check(path);
  std::error_code ec;
  // For a path that does not exist, fs::remove returns false and leaves `ec` clear, so removing a
  // missing file succeeds quietly. Only a real failure, such as a directory that is not empty,
  // throws.
  if (!fs::remove(path, ec) && ec) throw Error("Could not remove " + path + ": " + ec.message());
}

void LinuxFiles::mkdirAll(const std::string& path) {
  check(path);
  createOwnerOnlyDirectories(path);
}

FileStat LinuxFiles::stat(const std::string& path) {
  check(path);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) throw Error("Could not read the size of " + path + ": " + ec.message());
  return {static_cast<uint64_t>(size)};
}

}  // namespace kesto
