#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kesto {

// The copies of imported statement files kept in the data directory, one per statement, named
// "<statementId>_<file name>" in the folder "statements". A copy lives as long as its statement
// row: whoever deletes statements removes their copies once the database change is committed.

std::filesystem::path statementCopiesFolder(const std::filesystem::path& dataDir);

// Removes the copies of these statements. A copy that cannot be removed is logged and left for
// the next start (removeStatementCopiesExcept).
void removeStatementCopies(const std::filesystem::path& dataDir,
                           const std::vector<std::string>& statementIds);

// Removes every copy whose statement is not among `statementIds` (all of them when it is
// empty): run at start with the stored statements, it removes the copies left behind by a
// removal that failed, a crash or a restored database. Sub-folders are left alone.
void removeStatementCopiesExcept(const std::filesystem::path& dataDir,
                                 const std::set<std::string>& statementIds);

}  // namespace kesto
