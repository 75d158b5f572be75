/*
 * Creates folders and files for the owner alone and tightens existing ones, using POSIX calls
 * because the mode has to be given at the moment of creation.
 */
#include "storage/owner_only_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error.h"
#include "common/log.h"

namespace kesto {

void createOwnerOnlyDirectories(const std::filesystem::path& given) {
  std::filesystem::path dir = given.lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();  // "a/b/" -> "a/b"
  std::filesystem::path walked;
  for (const std::filesystem::path& part : dir) {
    walked /= part;
    // EEXIST also covers a plain file of that name, which is why the end result is checked below.
    if (::mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error("Could not create the folder " + walked.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    throw Error("Could not create the folder " + dir.string() + ": it is not a folder");
  }
}

void removeGroupAndOtherAccess(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;  // missing: nothing to tighten
  if ((info.st_mode & 077) == 0) return;
  // Keeps the owner's bits and the special ones: 01755 becomes 01700.
  if (::chmod(path.c_str(), info.st_mode & 07700) != 0) {
    log::error("[Start] Could not make " + path.string() + " private:", std::strerror(errno));
  }
}

void createOwnerOnlyFile(const std::filesystem::path& file) {
  // The mode applies only to a newly created file and existing content is kept, so an older file
  // still needs the tightening below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("Could not create " + file.string() + ": " + std::strerror(errno));
  ::close(fd);
  removeGroupAndOtherAccess(file);
}

}  // namespace kesto
