#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the
// new file whole: a temporary file in the same folder (mode 0600), every byte written and
// checked, fsync, rename over the target, fsync of the folder. The temporary file is removed
// on any failure. A `target` that is a symbolic link (or a chain of them) stays a link: the
// file it finally names is written, in that file's folder, and created when the link
// dangles. Throws kesto::Error with the reason (a dangling link into a folder that does
// not exist included).
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The file a write to `path` lands on: `path` itself, or the end of its chain of symbolic
// links (relative links read from the folder of the link). Throws kesto::Error for a chain
// that loops or cannot be read.
std::filesystem::path resolveWriteTarget(const std::filesystem::path& path);

// Removes the temporary files that writes cut short (the program killed mid-write) left in
// `folder`, not in its subfolders, and returns their names. Only safe while nothing writes
// there, i.e. at start-up.
std::vector<std::string> removeInterruptedWrites(const std::filesystem::path& folder);

}  // namespace kesto
