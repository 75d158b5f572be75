#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the
// new file whole: a temporary file in the same folder (mode 0600), every byte written and
// checked, fsync, rename over the target, fsync of the folder. The temporary file is removed
// on any failure. Throws kesto::Error with the reason.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files that writes cut short (the program killed mid-write) left in
// `folder`, not in its subfolders, and returns their names. Only safe while nothing writes
// there, i.e. at start-up.
std::vector<std::string> removeInterruptedWrites(const std::filesystem::path& folder);

}  // namespace kesto
