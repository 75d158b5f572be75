#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "import/parsed_statement.h"
#include "import/review_state.h"
#include "storage/database_service.h"
#include "storage/default_categories.h"
#include "storage/statement_store.h"

namespace kesto {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The base name of a path: the text after the last "/" or "\".
std::string baseName(std::string_view path);

// The file operations the kept copy needs; the program lends the host's allow-listed files.
struct KeptCopyFiles {
  std::function<void(const std::string& path)> mkdirAll;
  std::function<void(const std::string& path, const std::string& bytes)> writeFile;
  std::function<std::string(const std::string& path)> readFile;
};

// Writes the bytes to "<dataDir>/statements/<statementId>_<fileName>", reads them back and
// gives that path; gives `readFromPath` (and logs why) when the copy fails or comes back with
// another length. Blocking: run it on a worker.
std::string keepStatementCopy(const KeptCopyFiles& files, const std::filesystem::path& dataDir,
                              const std::string& statementId, const std::string& fileName,
                              const std::string& bytes, const std::string& readFromPath);

// Inserts the statement row as created after text extraction: account and period empty, no
// transactions. App thread.
Statement insertNewStatementRow(DatabaseService& service, const std::string& statementId,
                                const std::string& fileName, const std::string& filePath,
                                const std::string& rawText, const std::string& fileHash,
                                const Clock& clock);

// A parsed file to review: the queue entry's id, its statement row and the extraction.
struct ReviewSource {
  std::string fileId;
  std::string statementId;
  const ParsedStatement* statement = nullptr;
  bool reimport = false;  // a stored statement read again (ReviewStatement::reimport)
};

// What a review starts from.
struct PreparedReview {
  std::vector<ReviewStatement> statements;
  std::vector<ReviewRow> rows;
  std::vector<Category> categories;  // sort order, the new ones included
  AccountSelection accountSelection;
  int64_t parsedTransactionCount = 0;
};

// Prepares the review of the sources, in order: category names not known yet (trimmed,
// ignoring case; never a blank name or "Uncategorized") become new categories in the store,
// each row gets its category id, its normalized merchant, the first stored transaction of
// another statement it may duplicate and, when the rule that matches it now names an
// existing category, that rule with its category, and an account is proposed from the first
// statement. None without a source.
// Throws kesto::Error on a database failure; categories created before it stay.
std::optional<PreparedReview> prepareReview(DatabaseService& service,
                                            const std::vector<ReviewSource>& sources);

// The account every statement of a review is filed under.
struct ChosenAccount {
  std::string institution;
  std::string accountLastFour;
};
ChosenAccount chosenAccount(const ReviewState& review);

struct CommitResult {
  int64_t count = 0;
  int64_t statementCount = 0;
};

// Writes the review as one database transaction: the rows each statement held before (a
// statement read again) go; each importable row becomes a transaction (replacing its
// duplicate when asked), excluded when `excludeTransfers` is on and its category is among
// `transferIds`; each statement row is completed with the chosen account, its period,
// balances, currency, account kind, balance check and the number of rows it now holds. All or
// nothing.
CommitResult commitReview(DatabaseService& service, const ReviewState& review,
                          bool excludeTransfers, const std::set<std::string>& transferIds,
                          const std::string& nowIso);

// Deletes the statements with their transactions, all or nothing.
void discardStatements(DatabaseService& service, const std::vector<std::string>& statementIds);

}  // namespace kesto
