#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/contract/import.h"
#include "app/host.h"
#include "app/operations.h"
#include "common/clock.h"
#include "common/executor.h"
#include "import/import_queue.h"
#include "import/parse_statement.h"
#include "import/statement_commit.h"
#include "storage/database_service.h"

namespace kesto {

class OperationRegistry;
class StateHub;
class PdfReadCancel;

// What the import area needs from the rest of the core; tests lend their own.
struct ImportEnvironment {
  DatabaseService& database;
  const Clock& clock;
  Executor& appThread;
  WorkerPool& workers;  // every step that blocks: reading files, PDF text, the model call
  // The import queue, shared with the review area, which works through its review queue.
  ImportQueue& queue;
  // Published: review requests, changed rows, links into the Transactions page. Heard: what
  // a saved or cancelled review leaves to the queue and the lists.
  AppEvents& events;
  std::function<void(ToastType, const std::string&)> toast;
  // The user's API key. Blocking: called on a worker.
  std::function<std::optional<std::string>()> loadApiKey;
  std::filesystem::path dataDir;  // the kept copies and the upload inbox
  std::string anthropicBaseUrl;
  std::string frankfurterBaseUrl;
  Dialogs* dialogs = nullptr;
  Files* files = nullptr;
  // The masking options of each extraction (the user's always-mask list). Called on a worker.
  std::function<MaskOptions()> maskOptions;
  // Keeps what a statement's extraction sent to the model. Called on the app thread.
  std::function<void(const std::string& statementId, const SentToModel& sent)> keepSentText;
  // How many model calls one statement may have in flight (the setting). App thread; none:
  // the default.
  std::function<int()> parallelExtractionCalls;
};

// The `import` area: the queue of statement files and the work done on each of them, the
// recent-imports list and the import history by account (app/contract/import.h). Every step
// that blocks (reading a file, PDF text, the model call, the kept copy) runs on a worker; the
// state and the database are touched on the app thread only. Batches, "Import anyway" and
// re-imports run strictly one after another. The reviews of the files done are the review
// area's: it is asked through ReviewRequested and ReviewsQueued.
class ImportArea {
 public:
  explicit ImportArea(ImportEnvironment env);
  ~ImportArea();
  ImportArea(const ImportArea&) = delete;
  ImportArea& operator=(const ImportArea&) = delete;

  void registerWith(OperationRegistry& ops, StateHub& state);

  // Queues the statement files among `paths` (PDFs and bank files, by extension in any case);
  // `done` gets the number added.
  void addStatementFiles(std::vector<std::string> paths, std::function<void(std::size_t)> done);
  // Every pending entry, one after another, then the reviews of those done, in turn.
  // `done` gets the number of entries that ended "done".
  void processQueue(std::function<void(std::size_t)> done);
  // One entry through the pipeline.
  void processFile(const std::string& id, bool skipDuplicateCheck,
                   std::function<void(FileOutcome)> done);
  // `done` gets the outcome, or none when the entry does not exist.
  void importAnyway(const std::string& id, std::function<void(std::optional<FileOutcome>)> done);
  // Reads a bank file that asked a question with the user's answer, then opens its reviews.
  // `done` gets none when the entry does not exist or asks nothing.
  void answerBankFile(const contract::ImportBankAnswerArgs& answer,
                      std::function<void(std::optional<FileOutcome>)> done);
  // Reads a stored statement again from its kept text into a new queue entry. When the
  // statement holds transactions the user is asked first: they stay until the new review is
  // saved, which replaces them. `done` gets { found, started } once the reading ended.
  void reimportStatement(const std::string& statementId, Reply<contract::ReimportResult> done);
  // After statements were deleted: their rows leave the Transactions page and their kept
  // copies are removed.
  void forgetDeletedStatements(const std::vector<std::string>& statementIds);
  // After the data was erased or replaced (the review left first): the queue and the review
  // queue named statements that are gone. Work still running stays visible as such.
  void forgetQueueOfGoneData();
  // Reloads the recent imports, the account groups and the account names. Logs a failure.
  void refreshImportLists();

 private:
  struct FileJob;
  using Flow = std::function<void(std::function<void()> finished)>;
  using Deleted = Reply<contract::ImportDeletedResult>;

  void registerQueueOperations(OperationRegistry& ops);
  void registerHistoryOperations(OperationRegistry& ops);
  void startReimport(const std::string& statementId, Reply<contract::ReimportResult> done);
  // The queue entries a review was opened from are done.
  void finishReviewedFiles(const std::vector<std::string>& fileIds);
  // Runs flows one after another; `isProcessing` holds while one runs or waits.
  void runFlow(Flow flow);
  void startNextFlow();

  void readFile(std::shared_ptr<FileJob> job);
  void afterRead(std::shared_ptr<FileJob> job, std::optional<std::string> bytes);
  void afterCopy(std::shared_ptr<FileJob> job, std::string keptPath);
  KeptCopyFiles keptCopyFiles() const;

  // Bank files: read without the model into the same review (import_bank_files.cpp).
  void readBankStatements(std::shared_ptr<FileJob> job, std::shared_ptr<const std::string> bytes);
  void afterBankRead(const std::shared_ptr<FileJob>& job,
                     std::shared_ptr<const BankFileReading> reading);
  // Each statement of the file becomes review rows; the first keeps the job's entry, the
  // others get entries of their own, reviewed after it.
  void startBankStatements(const std::shared_ptr<FileJob>& job,
                           std::vector<BankStatement> statements, const std::string& layout);
  // The model's categories for the rows no rule places, when the user allows it: only the
  // merchant names are sent.
  void suggestBankCategories(const std::shared_ptr<FileJob>& job,
                             std::vector<ParsedStatement> statements);
  void reviewBankStatements(const std::shared_ptr<FileJob>& job,
                            std::vector<ParsedStatement> statements);
  // The passes after a bank statement's rows are read (rules, currency, conversion); its entry
  // ends done with the statement, or in error. `after` gets whether it is done.
  void prepareBankStatement(ParsedStatement statement, const std::string& entryId,
                            const std::string& statementId, std::function<void(bool done)> after);
  // A stored bank statement read again from its kept copy.
  void reimportBankStatement(const Statement& statement, const std::string& entryId,
                             std::function<void()> finished);
  // The job's entry and the entries split from it, in order: the reviews they open.
  std::vector<std::string> entriesOfFile(const std::string& fileId) const;
  void requestReviews(const std::string& fileId);
  // Loads the API key on a worker, then parses on the app thread's terms, showing the
  // progress on the entry `fileId` and stopping when `cancel` is set.
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;
  void parseText(std::string fileId, std::string statementId, std::string rawText,
                 CancelFlag cancel,
                 std::function<void(std::optional<ParsedStatement>, std::string error)> done);
  // The entry ends cancelled; the statement row and kept copy made for it are removed.
  void endCancelled(const std::shared_ptr<FileJob>& job);
  void finishFile(const std::shared_ptr<FileJob>& job, FileOutcome outcome);
  void failFile(const std::shared_ptr<FileJob>& job, const std::string& message);
  void failUnexpectedly(const std::shared_ptr<FileJob>& job, const std::exception& e);
  // Kills the reader process of the PDF being read when it belongs to `fileId` (any, empty).
  void cancelPdfRead(const std::string& fileId);
  // Removes the upload folders of these paths that no entry still waiting names.
  void removeEndedUploads(const std::vector<std::string>& paths);
  // Shows the mapped message of a failed extraction, and the toast when it deserves one.
  std::string reportParseFailure(const std::string& error);

  // Asks the host's confirmation, then runs `action` on the app thread when accepted;
  // `done` gets whether it ran.
  void confirmThen(std::string message, std::function<void()> action, Deleted done);

  ImportEnvironment env_;
  ImportQueue& queue_;
  std::deque<Flow> flows_;
  bool flowRunning_ = false;
  std::shared_ptr<PdfReadCancel> pdfRead_;
  std::map<std::string, CancelFlag> cancels_;  // by entry id, while its work runs
  std::string pdfReadFileId_;
  // Entries split from a bank file with several accounts, by the entry of the file.
  std::map<std::string, std::vector<std::string>> splitEntries_;
};

}  // namespace kesto
