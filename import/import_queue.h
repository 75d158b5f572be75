#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/bank/bank_file_reading.h"
#include "import/group_extraction.h"
#include "import/parsed_statement.h"
#include "storage/statement_store.h"

namespace kesto {

// A file of the queue: the same UUID as its entry, base name, size in bytes, full path.
struct ImportFile {
  std::string id;
  std::string name;
  int64_t size = 0;
  std::string path;
};

// Where an entry stands: waiting, reading its text, read by the model, ready for review,
// failed, skipped because the same file was imported before, waiting for the user's answer
// about a bank file (its columns, its date order), or stopped by the user.
enum class ProcessingState {
  Pending,
  Extracting,
  Parsing,
  Done,
  Error,
  Duplicate,
  Question,
  Cancelled
};
enum class ImportType { Pdf, Receipt };

// One entry of the import queue.
struct ImportFileEntry {
  std::string id;
  ImportFile file;
  ProcessingState processingState = ProcessingState::Pending;
  std::optional<std::string> errorMessage;
  std::optional<std::string> rawText;
  std::optional<std::string> statementId;
  std::optional<ParsedStatement> parsedStatement;
  ImportType importType = ImportType::Pdf;
  std::optional<std::string> imageBase64;
  bool reimport = false;  // a stored statement read again from its kept text
  // A bank file read as far as it goes without the user: set while in `Question`.
  std::shared_ptr<const BankFileReading> bankQuestion;
  std::optional<ExtractionProgress> extraction;  // while the model reads it
};

// The label shown beside a file name for a processing state.
std::string processingStateLabel(ProcessingState state);

// What `addFiles` did: the ids of the new entries, and the names of the files left out
// because the queue already held them.
struct AddedFiles {
  std::vector<std::string> ids;
  std::vector<std::string> alreadyQueued;
};

// The fields `setFileProcessingState` writes; each optional one only when given.
struct FileStateChange {
  std::string id;
  ProcessingState processingState = ProcessingState::Pending;
  std::optional<std::string> errorMessage;
  std::optional<std::string> rawText;
  std::optional<std::string> statementId;
  std::optional<ParsedStatement> parsedStatement;
};

// One account of the import history: its statements grouped by last four digits.
struct AccountPeriod {
  std::string statementId;
  std::string fileName;
  std::string periodStart;
  std::string periodEnd;
  int64_t transactionCount = 0;
  std::string importedAt;
  std::string currency;
  double closingBalance = 0;
  std::string balanceCheck = "not_checked";  // as stored with the statement
  std::optional<double> balanceDifference;
};
struct AccountStatementGroup {
  std::string accountKey;
  std::string institution;
  std::string accountLastFour;
  std::vector<AccountPeriod> periods;
};

// Groups statements (read in institution, last four, period start order) by last four
// digits: the group takes the institution met most often (the first met on a tie), its
// periods sort by period start (import time when there is none), groups keep the order in
// which their digits were first met.
std::vector<AccountStatementGroup> groupStatementsByAccount(
    const std::vector<Statement>& statements);

// The `import` area's data and its named changes: the queue of files, the review queue the
// review area works through, and the import history. Pure: no database, no files.
class ImportQueue {
 public:
  const std::vector<ImportFileEntry>& files() const { return files_; }
  const ImportFileEntry* find(const std::string& id) const;

  // Appends a pending "pdf" entry per file unless an entry of the same path was queued
  // before this call (in any state); a path given twice in one call is one file. Files of
  // the same name and size from different paths are different files.
  AddedFiles addFiles(const std::vector<ImportFile>& files);
  void addFileEntry(ImportFileEntry entry);
  void removeFile(const std::string& id);
  // Empties the queue and the review queue.
  void clearFiles();
  // Unknown ids are ignored: the entry may have been removed while it was processed.
  void setFileProcessingState(const FileStateChange& change);
  // The entry waits for the user's answer about its bank file; `problem` says what the last
  // answer left unread, if anything.
  void askBankQuestion(const std::string& id, std::shared_ptr<const BankFileReading> reading,
                       std::optional<std::string> problem);
  void resetFilesForRetry(const std::vector<std::string>& ids);
  // How far the model has read the entry; unknown ids are ignored.
  void setFileExtraction(const std::string& id, const ExtractionProgress& progress);
  // Removes the entries of these ids.
  void removeFiles(const std::vector<std::string>& ids);
  // Called with the file paths of the entries that `removeFile`, `removeFiles` or `clearFiles`
  // took out of the queue, after they are gone.
  void setOnFilesLeft(std::function<void(const std::vector<std::string>& paths)> onLeft) {
    onFilesLeft_ = std::move(onLeft);
  }

  bool isProcessing() const { return isProcessing_; }
  void setIsProcessing(bool value) { isProcessing_ = value; }
  bool isDragOver() const { return isDragOver_; }
  void setIsDragOver(bool value) { isDragOver_ = value; }

  const std::optional<std::string>& activeReviewFileId() const { return activeReviewFileId_; }
  void setActiveReviewFileId(std::optional<std::string> id) { activeReviewFileId_ = std::move(id); }
  const std::vector<std::string>& pendingReviewFileIds() const { return pendingReviewFileIds_; }
  int64_t reviewQueueTotal() const { return reviewQueueTotal_; }
  void setPendingReviewQueue(std::vector<std::string> fileIds, int64_t total);
  // Drops the first pending id and gives it.
  std::optional<std::string> advanceReviewQueue();
  void clearReviewQueue();

  void setRecentStatements(std::vector<Statement> statements);
  const std::vector<Statement>& recentStatements() const { return recentStatements_; }
  void setAccountStatementGroups(std::vector<AccountStatementGroup> groups);
  const std::vector<AccountStatementGroup>& accountStatementGroups() const {
    return accountGroups_;
  }
  void setAccountNames(std::map<std::string, std::string> names);
  void setAccountName(const std::string& accountKey, const std::string& customName);
  void removeAccountName(const std::string& accountKey);
  const std::map<std::string, std::string>& accountNames() const { return accountNames_; }

 private:
  template <typename Predicate>
  void eraseFiles(Predicate leaves);

  std::vector<ImportFileEntry> files_;
  std::function<void(const std::vector<std::string>& paths)> onFilesLeft_;
  bool isProcessing_ = false;
  bool isDragOver_ = false;
  std::optional<std::string> activeReviewFileId_;
  std::vector<std::string> pendingReviewFileIds_;
  int64_t reviewQueueTotal_ = 0;
  std::vector<Statement> recentStatements_;
  std::vector<AccountStatementGroup> accountGroups_;
  std::map<std::string, std::string> accountNames_;
};

}  // namespace kesto
