#pragma once

#include <filesystem>

namespace kesto {

// Creates the data directory (and missing parents) when it does not exist; the directory
// itself gets mode 0700 because it holds the user's financial data. An existing directory
// is left as it is. Throws kesto::Error with the reason.
void ensureDataDirectory(const std::filesystem::path& dir);

}  // namespace kesto
