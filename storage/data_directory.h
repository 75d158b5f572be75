#pragma once

#include <filesystem>

namespace kesto {

// Creates the data directory (and missing parents) when it does not exist; the directory
// itself gets mode 0700 because it holds the user's financial data. An existing directory,
// and its folders "statements" and "exports", lose any group and other access. Throws
// kesto::Error with the reason.
void ensureDataDirectory(const std::filesystem::path& dir);

// Removes what writes cut short by a crash left in the data directory: the temporary files of
// atomic writes, the copy of a restore that never took the database's place and the upload
// folders of the inbox, whose imports ended with the last run (each logged).
// Only safe before anything of the program writes there: call it at start, first.
void removeUnfinishedFiles(const std::filesystem::path& dir);

}  // namespace kesto
