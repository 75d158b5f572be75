/*
 * Swaps new content into a file through a temporary neighbour, and clears away neighbours that
 * were left behind. Links are resolved first, because the temporary file has to sit in the folder
 * of the real target for the rename to stay within one file system. Each failing step after its
 * creation unlinks it before throwing. The clean-up knows leftovers only by the shape of their
 * name, so the name template and isTemporaryName must change together.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/error.h"

namespace kesto {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so the destructor does not close a number that may by then belong to
  // another file.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Takes the error number as an argument because the unlink that runs before it can overwrite
// errno.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw Error(what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

std::filesystem::path resolveWriteTarget(const std::filesystem::path& path) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = path;
  for (int links = 0;; ++links) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(current, ec);
    // Anything but a link ends the walk, a missing file included; that is how a dangling link
    // yields the file to create.
    if (ec || !std::filesystem::is_symlink(status)) return current;
    if (links == kMaxLinks) throw Error("Could not write " + path.string() + ": the links loop");
    const std::filesystem::path next = std::filesystem::read_symlink(current, ec);
    if (ec) fail("Could not read the link", current, ec.value());
    // A link /x/a that reads "../y/b" continues at /x/../y/b, not relative to the working
    // directory.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // Renaming over a link would replace the link itself with a plain file.
  const std::filesystem::path target = resolveWriteTarget(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (target != path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      throw Error("Could not write " + path.string() + ": it links to " + target.string() +
                  ", whose folder does not exist");
    }
  }
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string tmpl = (folder / name).string();
  // mkstemp fills in the X's in place, so tmpl holds the real name only after this call.
  Fd fd(::mkstemp(tmpl.data()));
  if (fd.get() < 0) fail("Could not create a temporary file for", target, errno);
  const std::filesystem::path tmp = tmpl;
  auto removeTmp = [&] { ::unlink(tmp.c_str()); };

  if (::fchmod(fd.get(), 0600) != 0) {
    const int err = errno;
    removeTmp();
    fail("Could not set the mode of", tmp, err);
  }
  size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than offered; the loop then goes on from the first byte not yet
    // taken.
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      removeTmp();
      fail("Could not write", tmp, err);
    }
    written += static_cast<size_t>(n);
  }
  // Flushed before the rename, or a power loss could leave the target's name on data that never
  // reached the disk.
  if (::fsync(fd.get()) != 0) {
    const int err = errno;
    removeTmp();
    fail("Could not flush", tmp, err);
  }
  if (::close(fd.release()) != 0) {
    const int err = errno;
    removeTmp();
    fail("Could not close", tmp, err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    removeTmp();
    fail("Could not replace", target, err);
  }
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // best effort: the rename itself already happened
}

namespace {

// ".<target name>.XXXXXX", as the template above names them.
bool isTemporaryName(const std::string& name) {
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  // The shortest name accepted has 9 characters, such as ".a.Xy12Zz": a dot, one character of
  // target name and the suffix.
  if (name.size() <= 1 + kSuffix || name.front() != '.') return false;
  if (name[name.size() - kSuffix] != '.') return false;
  for (std::size_t i = name.size() - kSuffix + 1; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> removeInterruptedWrites(const std::filesystem::path& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !isTemporaryName(name)) continue;
    if (std::filesystem::remove(entry.path(), ec)) removed.push_back(name);
  }
  return removed;
}

}  // namespace kesto
