#pragma once

#include <filesystem>

namespace kesto {

// The data directory holds the user's financial data, so what Kesto creates there is for the
// owner alone: folders 0700, files 0600.

// Creates `dir` and its missing parents as folders with mode 0700 (subject to the umask, which
// can only take bits away). Existing folders keep their mode. Throws kesto::Error with the
// reason.
void createOwnerOnlyDirectories(const std::filesystem::path& dir);

// Takes the group and other permission bits off an existing file or folder (0755 -> 0700,
// 0644 -> 0600); a missing one is left alone. A failure is logged, not thrown: a stricter
// mode is worth having, not worth refusing to start over.
void removeGroupAndOtherAccess(const std::filesystem::path& path);

// Creates `file` empty with mode 0600 when missing, and tightens it when it exists, so that a
// database opened there afterwards is never readable by others. Throws kesto::Error when it
// cannot be created.
void createOwnerOnlyFile(const std::filesystem::path& file);

}  // namespace kesto
