#pragma once

#include <filesystem>
#include <string_view>

namespace kesto {

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the
// new file whole: a temporary file in the same folder (mode 0600), every byte written and
// checked, fsync, rename over the target, fsync of the folder. The temporary file is removed
// on any failure. Throws kesto::Error with the reason.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kesto
