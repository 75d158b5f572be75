#pragma once

// The `import` area: the queue of statement files and the work done on each, the review
// queue, the recent imports and the import history by account.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/balance.h"
#include "app/contract/import_progress.h"
#include "app/contract/record.h"
#include "import/import_queue.h"

namespace kesto {

KESTO_ENUM(ProcessingState, (Pending, "pending"), (Extracting, "extracting"), (Parsing, "parsing"),
           (Done, "done"), (Error, "error"), (Duplicate, "duplicate"), (Question, "question"),
           (Cancelled, "cancelled"))
KESTO_ENUM(ImportType, (Pdf, "pdf"), (Receipt, "receipt"))
KESTO_RECORD(ImportFile, id, name, size, path)

// How processing one queue entry ended.
// How processing one queue entry ended; `NeedsAnswer`: a bank file waits for the user's answer
// about its columns or its dates.
enum class FileOutcome { Completed, Failed, AlreadyImported, NeedsAnswer };
KESTO_ENUM(FileOutcome, (Completed, "completed"), (Failed, "failed"),
           (AlreadyImported, "alreadyImported"), (NeedsAnswer, "needsAnswer"))

namespace contract {

// What the page needs of a parsed statement; the whole extraction stays in the core.
struct ParsedSummary {
  std::string institution;
  std::string accountLastFour;
  std::string periodStart;
  std::string periodEnd;
  int64_t transactionCount = 0;
};
KESTO_RECORD(ParsedSummary, institution, accountLastFour, periodStart, periodEnd, transactionCount)

// Which CSV column holds what: a column's index, or -1 for none. Either `amount`, or `debit`
// and/or `credit`. `headerRecord` is the index of the record holding the column names (-1:
// the file has none). `dateOrder` is "YYYY-MM-DD", "DD/MM/YYYY" or "MM/DD/YYYY"; `decimal`
// "point" or "comma".
struct CsvColumnMapping {
  int64_t headerRecord = -1;
  int64_t date = -1;
  int64_t description = -1;
  int64_t memo = -1;
  int64_t amount = -1;
  int64_t debit = -1;
  int64_t credit = -1;
  int64_t balance = -1;
  int64_t currency = -1;
  std::string dateOrder = "YYYY-MM-DD";
  std::string decimal = "point";
};
KESTO_RECORD(CsvColumnMapping, headerRecord, date, description, memo, amount, debit, credit,
             balance, currency, dateOrder, decimal)

enum class BankQuestionKind { Columns, DateOrder };
KESTO_ENUM(BankQuestionKind, (Columns, "columns"), (DateOrder, "dateOrder"))

// What a bank file asks before it can be read: which CSV column holds what (with the first
// records of the file and Kesto's guess), or the order of day and month in a QIF file's dates
// (with dates from the file that read differently in each order).
struct BankFileQuestion {
  BankQuestionKind kind = BankQuestionKind::Columns;
  std::string fileType;                           // "CSV", "QIF"
  std::vector<std::vector<std::string>> records;  // the file's first records, as cells
  int64_t columnCount = 0;
  std::optional<CsvColumnMapping> guess;
  std::vector<std::string> dateOrders;  // the orders to offer
  std::vector<std::string> dateExamples;
};
KESTO_RECORD(BankFileQuestion, kind, fileType, records, columnCount, guess, dateOrders,
             dateExamples)

// A queue entry as the page receives it: no raw text, the summary instead of the statement.
struct ImportFileEntry {
  std::string id;
  ImportFile file;
  ProcessingState processingState = ProcessingState::Pending;
  std::string stateLabel;  // "Pending", "Extracting text…", …
  std::string sizeLabel;   // "1.5 KB"
  std::optional<std::string> errorMessage;
  std::optional<std::string> statementId;
  std::optional<ParsedSummary> parsedSummary;
  ImportType importType = ImportType::Pdf;
  std::optional<std::string> imageBase64;
  std::optional<BankFileQuestion> bankQuestion;  // while `question`
  std::optional<ImportProgress> progress;        // while the model reads it
};
KESTO_RECORD(ImportFileEntry, id, file, processingState, stateLabel, sizeLabel, errorMessage,
             statementId, parsedSummary, importType, imageBase64, bankQuestion, progress)

// A statement of the recent-imports list (without its raw text), with its display texts.
struct RecentStatement {
  std::string id;
  std::string fileName;
  std::string filePath;
  std::string institution;
  std::string accountLastFour;
  std::string periodStart;
  std::string periodEnd;
  double openingBalance = 0;
  double closingBalance = 0;
  int64_t transactionCount = 0;
  std::string importedAt;
  std::string fileHash;
  std::string statementId;
  std::string institutionLabel;  // the institution, or "Unknown"
  std::string transactionCountLabel;
  std::string dateLabel;  // the import day, "Mar 5, 2026"
  bool hasTransactions = false;
};
KESTO_RECORD(RecentStatement, id, fileName, filePath, institution, accountLastFour, periodStart,
             periodEnd, openingBalance, closingBalance, transactionCount, importedAt, fileHash,
             statementId, institutionLabel, transactionCountLabel, dateLabel, hasTransactions)

struct AccountPeriod {
  std::string statementId;
  std::string fileName;
  std::string periodStart;
  std::string periodEnd;
  int64_t transactionCount = 0;
  std::string importedAt;
  std::string periodLabel;  // "Mar 1, 2024 — Mar 31, 2024" or "Period not detected"
  std::string transactionCountLabel;
  std::string currency;  // the statement's own currency
  BalanceStatus balanceCheck = BalanceStatus::NotChecked;
  std::string balanceCheckLabel;  // "Balanced", "Off by £3.00", "Not checked"
};
KESTO_RECORD(AccountPeriod, statementId, fileName, periodStart, periodEnd, transactionCount,
             importedAt, periodLabel, transactionCountLabel, currency, balanceCheck,
             balanceCheckLabel)

struct AccountStatementGroup {
  std::string accountKey;
  std::string institution;
  std::string accountLastFour;
  std::string displayName;  // the custom name, else the account key
  std::optional<std::string> customName;
  int64_t transactionTotal = 0;
  std::string summaryLabel;  // "3 statements · 37 transactions"
  std::vector<AccountPeriod> periods;
  std::string currency;  // of its latest statement
  // "£1,234.50 on Mar 31, 2024": the latest statement's closing balance and period end.
  std::optional<std::string> latestBalanceLabel;
};
KESTO_RECORD(AccountStatementGroup, accountKey, institution, accountLastFour, displayName,
             customName, transactionTotal, summaryLabel, periods, currency, latestBalanceLabel)

// The `import` area as the page receives it. Only the PDF entries of the queue are listed.
struct ImportState {
  std::vector<ImportFileEntry> files;
  bool isProcessing = false;
  bool isDragOver = false;
  std::optional<std::string> activeReviewFileId;
  std::vector<std::string> pendingReviewFileIds;
  int64_t reviewQueueTotal = 0;
  std::vector<RecentStatement> recentStatements;
  std::vector<AccountStatementGroup> accountStatementGroups;
  std::map<std::string, std::string> accountNames;
};
KESTO_RECORD(ImportState, files, isProcessing, isDragOver, activeReviewFileId, pendingReviewFileIds,
             reviewQueueTotal, recentStatements, accountStatementGroups, accountNames)

struct ImportArea {
  static constexpr std::string_view name = "import";
  using State = ImportState;
};

struct ImportPathsArgs {
  std::vector<std::string> paths;
};
KESTO_RECORD(ImportPathsArgs, paths)

struct ImportAddedResult {
  int64_t added = 0;
};
KESTO_RECORD(ImportAddedResult, added)

// Queues the statement files among the paths (PDFs and bank files: ".pdf", ".csv", ".tsv",
// ".txt", ".ofx", ".qfx", ".qif", ".xml" in any case); a file already queued is named in a
// toast and not added again.
struct AddStatementFiles {
  static constexpr std::string_view name = "import/addStatementFiles";
  using Args = ImportPathsArgs;
  using Result = ImportAddedResult;
};
// Asks the host's file dialog for statement files and queues them.
struct BrowseFiles {
  static constexpr std::string_view name = "import/browseFiles";
  using Args = Empty;
  using Result = ImportAddedResult;
};

struct ImportBatchResult {
  int64_t done = 0;  // the entries that ended ready for review
};
KESTO_RECORD(ImportBatchResult, done)

// Every pending entry, one after another; then the reviews of those done, in turn.
struct ProcessQueue {
  static constexpr std::string_view name = "import/processQueue";
  using Args = Empty;
  using Result = ImportBatchResult;
};

struct ImportProcessFileArgs {
  std::string id;
  std::optional<bool> skipDuplicateCheck;  // none: the check runs
};
KESTO_RECORD(ImportProcessFileArgs, id, skipDuplicateCheck)

struct ImportOutcomeResult {
  FileOutcome outcome = FileOutcome::Failed;
};
KESTO_RECORD(ImportOutcomeResult, outcome)

struct ProcessFile {
  static constexpr std::string_view name = "import/processFile";
  using Args = ImportProcessFileArgs;
  using Result = ImportOutcomeResult;
};

struct ImportFileIdArgs {
  std::string id;
};
KESTO_RECORD(ImportFileIdArgs, id)

// Reads a file reported as imported before all the same, then opens its review. None when
// the entry does not exist.
struct ImportAnyway {
  static constexpr std::string_view name = "import/importAnyway";
  using Args = ImportFileIdArgs;
  using Result = std::optional<ImportOutcomeResult>;
};

// The user's answer to a bank file's question: the column mapping of a CSV file, or the date
// order of a QIF file. The mapping is remembered for the file's layout.
struct ImportBankAnswerArgs {
  std::string id;
  std::optional<CsvColumnMapping> mapping;
  std::optional<std::string> dateOrder;
};
KESTO_RECORD(ImportBankAnswerArgs, id, mapping, dateOrder)

// Reads the file with the answer and opens its review; `needsAnswer` with the entry's
// `errorMessage` naming the row when the answer still leaves a row unread. None when the entry
// does not exist or asks nothing.
struct AnswerBankFile {
  static constexpr std::string_view name = "import/answerBankFile";
  using Args = ImportBankAnswerArgs;
  using Result = std::optional<ImportOutcomeResult>;
};

struct ImportStatementArgs {
  std::string statementId;
};
KESTO_RECORD(ImportStatementArgs, statementId)

struct ReimportResult {
  bool found = false;
  bool started = false;  // false when the user declined
};
KESTO_RECORD(ReimportResult, found, started)

// Reads a stored statement again from its kept text into a new queue entry; its
// transactions stay until the new review is saved.
struct ReimportStatement {
  static constexpr std::string_view name = "import/reimportStatement";
  using Args = ImportStatementArgs;
  using Result = ReimportResult;
};
// Reloads the recent imports, the account groups and the account names.
struct RefreshImportLists {
  static constexpr std::string_view name = "import/refreshImportLists";
  using Args = Empty;
  using Result = Empty;
};

struct ImportOpenReviewArgs {
  std::vector<std::string> fileIds;  // at least one
};
KESTO_RECORD(ImportOpenReviewArgs, fileIds)

// One review of all these entries. It shows even when it cannot be prepared: empty, with a
// toast.
struct OpenReview {
  static constexpr std::string_view name = "import/openReview";
  using Args = ImportOpenReviewArgs;
  using Result = Empty;
};
struct RemoveFile {
  static constexpr std::string_view name = "import/removeFile";
  using Args = ImportFileIdArgs;
  using Result = Empty;
};
// Stops the work on an entry being read (its model calls included); it ends "cancelled",
// with nothing stored.
struct CancelFile {
  static constexpr std::string_view name = "import/cancelFile";
  using Args = ImportFileIdArgs;
  using Result = Empty;
};
// Empties the queue; work still running stays visible.
struct ClearFiles {
  static constexpr std::string_view name = "import/clearFiles";
  using Args = Empty;
  using Result = Empty;
};

struct ImportFileIdsArgs {
  std::vector<std::string> ids;
};
KESTO_RECORD(ImportFileIdsArgs, ids)

struct ResetFilesForRetry {
  static constexpr std::string_view name = "import/resetFilesForRetry";
  using Args = ImportFileIdsArgs;
  using Result = Empty;
};

struct ImportDragOverArgs {
  bool isDragOver = false;
};
KESTO_RECORD(ImportDragOverArgs, isDragOver)

struct SetIsDragOver {
  static constexpr std::string_view name = "import/setIsDragOver";
  using Args = ImportDragOverArgs;
  using Result = Empty;
};

struct ImportActiveReviewArgs {
  std::optional<std::string> id;
};
KESTO_RECORD(ImportActiveReviewArgs, id)

struct SetActiveReviewFileId {
  static constexpr std::string_view name = "import/setActiveReviewFileId";
  using Args = ImportActiveReviewArgs;
  using Result = Empty;
};

struct ImportAccountNameArgs {
  std::string accountKey;
  std::string customName;  // trimmed; blank removes the name
};
KESTO_RECORD(ImportAccountNameArgs, accountKey, customName)

struct SetAccountName {
  static constexpr std::string_view name = "import/setAccountName";
  using Args = ImportAccountNameArgs;
  using Result = Empty;
};

struct ImportAccountKeyArgs {
  std::string accountKey;
};
KESTO_RECORD(ImportAccountKeyArgs, accountKey)

struct RemoveAccountName {
  static constexpr std::string_view name = "import/removeAccountName";
  using Args = ImportAccountKeyArgs;
  using Result = Empty;
};
// The Transactions page, filtered on the account alone.
struct OpenAccountTransactions {
  static constexpr std::string_view name = "import/openAccountTransactions";
  using Args = ImportAccountKeyArgs;
  using Result = Empty;
};

struct ImportDeletedResult {
  bool deleted = false;  // false when the user declined
};
KESTO_RECORD(ImportDeletedResult, deleted)

// Each delete asks the host's confirmation first.
struct DeleteImportPeriod {
  static constexpr std::string_view name = "import/deleteImportPeriod";
  using Args = ImportStatementArgs;
  using Result = ImportDeletedResult;
};
// Deletes the transactions and keeps the statement, so it can be imported again.
struct DeleteStatementTransactions {
  static constexpr std::string_view name = "import/deleteStatementTransactions";
  using Args = ImportStatementArgs;
  using Result = ImportDeletedResult;
};
struct DeleteStatement {
  static constexpr std::string_view name = "import/deleteStatement";
  using Args = ImportStatementArgs;
  using Result = ImportDeletedResult;
};
struct DeleteAllRecent {
  static constexpr std::string_view name = "import/deleteAllRecent";
  using Args = Empty;
  using Result = ImportDeletedResult;
};

using ImportAreaList = List<ImportArea>;
using ImportOperationList =
    List<AddStatementFiles, BrowseFiles, ProcessQueue, ProcessFile, ImportAnyway, AnswerBankFile,
         ReimportStatement, RefreshImportLists, OpenReview, RemoveFile, CancelFile, ClearFiles,
         ResetFilesForRetry, SetIsDragOver, SetActiveReviewFileId, SetAccountName,
         RemoveAccountName, OpenAccountTransactions, DeleteImportPeriod,
         DeleteStatementTransactions, DeleteStatement, DeleteAllRecent>;

}  // namespace contract
}  // namespace kesto
