/*
 * Takes statement files from being picked to a parsed review, and runs the import history's
 * renames, re-imports and deletions. Work on files runs as flows, one at a time in the order they
 * were asked for. Within a flow a file is read, checked for duplicates, turned into text, copied,
 * given a database row and parsed. Blocking steps run on workers and post their results back to
 * the app thread, where queue_ and the maps are changed. Cancelling sets a shared flag that the
 * steps check when they resume, so each new asynchronous step needs its own check and its own
 * catch.
 */
#include "app/import_area.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>

#include "app/import_file_job.h"
#include "app/import_view.h"
#include "app/state_hub.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "currency/frankfurter_client.h"
#include "import/bank/bank_file_format.h"
#include "import/import_errors.h"
#include "import/parse_statement.h"
#include "import/pdf_reader_process.h"
#include "import/pdf_text.h"
#include "import/statement_commit.h"
#include "import/statement_extraction.h"
#include "import/statement_labels.h"
#include "storage/account_store.h"
#include "storage/inbox_folders.h"
#include "storage/statement_copies.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

// Passed to listRecentStatements for the list of recent imports, which is also the list
// DeleteAllRecent works from.
constexpr int64_t kRecentImports = 10;
constexpr const char* kCancelledMessage = "Cancelled. Nothing was saved.";

// The files a statement can come in: PDFs, and the files banks let their customers download.
// What a file holds is decided by its content once it is read.
constexpr std::array<std::string_view, 8> kStatementExtensions = {"pdf", "csv", "tsv", "txt",
                                                                  "ofx", "qfx", "qif", "xml"};

std::string lowerExtension(const std::string& path) {
  // Searching for a dot or a slash together keeps a dot in a folder name from counting:
  // "/x/Jan.PDF" gives "pdf", but "/x.y/Jan" stops at the slash and gives an empty text.
  const auto dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return {};
  std::string end = path.substr(dot + 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of non-ASCII names can be where char is signed.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end;
}

bool isPdfPath(const std::string& path) {
  return lowerExtension(path) == "pdf";
}

bool isStatementPath(const std::string& path) {
  const std::string end = lowerExtension(path);
  return std::find(kStatementExtensions.begin(), kStatementExtensions.end(), end) !=
         kStatementExtensions.end();
}

std::string reimportQuestion(int64_t held) {
  // The count is the number of rows held now: 1 reads "1 transaction", 12 reads "12 transactions".
  return "Re-import this statement? Its " + std::to_string(held) +
         (held == 1 ? " transaction" : " transactions") +
         ", with the changes you made to them, will be replaced when you save the new review. "
         "Until then they stay as they are.";
}

std::string periodText(const Statement& s) {
  // One missing end is enough to drop the whole period, so a half-open range is not shown.
  if (s.periodStart.empty() || s.periodEnd.empty()) return "Period not detected";
  return formatStatementDate(s.periodStart) + " \u2014 " + formatStatementDate(s.periodEnd);
}

}  // namespace

ImportArea::ImportArea(ImportEnvironment env) : env_(std::move(env)), queue_(env_.queue) {
  // The queue reports the paths of entries that left it, and their upload folders are then checked
  // for removal. The two listeners below let other areas end an import by event: a commit only
  // takes the files off the queue, while a removal also clears what belonged to the statements.
  queue_.setOnFilesLeft(
      [this](const std::vector<std::string>& paths) { removeEndedUploads(paths); });
  env_.events.statementsCommitted.listen(
      [this](const StatementsCommitted& e) { finishReviewedFiles(e.fileIds); });
  env_.events.statementsRemoved.listen([this](const StatementsRemoved& e) {
    forgetDeletedStatements(e.statementIds);
    finishReviewedFiles(e.fileIds);
  });
}
ImportArea::~ImportArea() {
  cancelPdfRead({});
}

// An empty id matches whichever PDF read is running, as the destructor and ClearFiles need. Any
// other id stops the read only if it belongs to that file, so removing a waiting file leaves the
// running read alone.
void ImportArea::cancelPdfRead(const std::string& fileId) {
  if (pdfRead_ && (fileId.empty() || fileId == pdfReadFileId_)) pdfRead_->cancel();
}

void ImportArea::registerWith(OperationRegistry& ops, StateHub& state) {
  state.publish<contract::ImportArea>([this] { return importView(queue_, env_.clock); });
  registerQueueOperations(ops);
  registerHistoryOperations(ops);
}

// ---- flows ---------------------------------------------------------------------------------

void ImportArea::runFlow(Flow flow) {
  // A flow gets a callback and has to call it when its work is over, since the next flow starts
  // only then. The processing flag goes up even when the flow has to wait, so the page shows
  // queued work as well as running work.
  flows_.push_back(std::move(flow));
  queue_.setIsProcessing(true);
  if (!flowRunning_) startNextFlow();
}

void ImportArea::startNextFlow() {
  if (flows_.empty()) {
    flowRunning_ = false;
    queue_.setIsProcessing(false);
    return;
  }
  flowRunning_ = true;
  queue_.setIsProcessing(true);
  Flow flow = std::move(flows_.front());
  flows_.pop_front();
  // Shared by the copies of the callback, so a flow that reports its end twice does not start two
  // successors.
  auto finished = std::make_shared<bool>(false);
  flow([this, finished] {
    if (*finished) return;
    *finished = true;
    // With nothing waiting, the flag drops right here, before the flow goes on to answer its
    // caller. With a flow waiting, flowRunning_ stays true until the posted start, so a runFlow()
    // in between queues up instead of starting a second flow beside it.
    if (flows_.empty()) {
      flowRunning_ = false;
      queue_.setIsProcessing(false);
      return;
    }
    // Posted, so a flow that finishes at once does not nest the next one in its stack.
    env_.appThread.post([this] { startNextFlow(); });
  });
}

// ---- adding files --------------------------------------------------------------------------

void ImportArea::addStatementFiles(std::vector<std::string> paths,
                                   std::function<void(std::size_t)> done) {
  // This filters by name only, and dropped paths are not reported. If none are left, the caller
  // gets 0 without a trip to a worker.
  std::erase_if(paths, [](const std::string& p) { return !isStatementPath(p); });
  if (paths.empty()) {
    done(0);
    return;
  }
  Files* files = env_.files;
  env_.workers.run([this, files, paths = std::move(paths), done] {
    std::vector<ImportFile> found;
    for (const std::string& path : paths) {
      ImportFile file;
      file.id = randomUuid();
      // The path stays as the bytes it is, to read the file; the name is only shown.
      file.name = toValidUtf8(baseName(path));
      file.path = path;
      try {
        // Asking for sizes touches the disk, so it happens on the worker. Without file access the
        // size keeps its default.
        if (files) file.size = static_cast<int64_t>(files->stat(path).size);
      } catch (const std::exception&) {
        file.size = 0;  // an unreadable size is shown as 0; reading it later tells the user
      }
      found.push_back(std::move(file));
    }
    env_.appThread.post([this, found = std::move(found), done] {
      const AddedFiles added = queue_.addFiles(found);
      if (!added.alreadyQueued.empty()) {
        env_.toast(ToastType::Info, alreadyQueuedToast(added.alreadyQueued));
      }
      // Counts only the files that were really added: three paths of which one was already queued
      // answer 2, with a toast about the third.
      done(added.ids.size());
    });
  });
}

// ---- the batch -----------------------------------------------------------------------------

void ImportArea::processQueue(std::function<void(std::size_t)> done) {
  runFlow([this, done](std::function<void()> finished) {
    // The list is taken when the flow starts, not when it was asked for. Files added while an
    // earlier flow ran are therefore included, and files added after this point wait for the next
    // call.
    std::vector<std::string> ids;
    for (const ImportFileEntry& e : queue_.files()) {
      if (e.importType == ImportType::Pdf && e.processingState == ProcessingState::Pending) {
        ids.push_back(e.id);
      }
    }
    struct Batch {
      std::vector<std::string> ids;
      std::size_t next = 0;
      std::vector<std::string> completed;
    };
    auto batch = std::make_shared<Batch>(Batch{std::move(ids), 0, {}});
    // The step goes through the files one after another by calling itself, so it holds a pointer
    // to itself and has to be reset at the end to be freed.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, batch, step, done, finished] {
      if (batch->next < batch->ids.size()) {
        const std::string id = batch->ids[batch->next++];
        processFile(id, false, [this, batch, step](FileOutcome) {
          // Posted rather than called, so a row of files that fail at once does not nest one step
          // inside another on the stack.
          env_.appThread.post([step] { (*step)(); });
        });
        return;
      }
      // Those of this batch that are now done, in processing order, each with the entries
      // split from it (the other accounts of a bank file).
      for (const std::string& fileId : batch->ids) {
        for (const std::string& id : entriesOfFile(fileId)) {
          const ImportFileEntry* e = queue_.find(id);
          if (e && e->processingState == ProcessingState::Done) batch->completed.push_back(id);
        }
      }
      const auto& completed = batch->completed;
      // Published once for the whole batch, after its last file, and not at all when no file
      // reached Done.
      if (!completed.empty()) env_.events.reviewsQueued.publish(ReviewsQueued{completed});
      refreshImportLists();
      // Copied because `completed` refers into the batch, which goes away together with the step.
      const std::size_t count = completed.size();
      // Resetting the step destroys this very lambda: keep what is still needed first.
      auto answer = done;
      auto next = finished;
      *step = nullptr;  // breaks the cycle of the shared step
      // The flow is ended before the caller is answered, so a caller that reacts by looking at the
      // queue does not find this batch still marked as running.
      next();
      answer(count);
    };
    (*step)();
  });
}

void ImportArea::importAnyway(const std::string& id,
                              std::function<void(std::optional<FileOutcome>)> done) {
  // An id that is not in the queue answers with no outcome, which tells it apart from a file that
  // was tried and failed.
  if (!queue_.find(id)) {
    done(std::nullopt);
    return;
  }
  queue_.resetFilesForRetry({id});
  runFlow([this, id, done](std::function<void()> finished) {
    // Passing true skips the lookup by hash in afterRead, the check that marked the file as a
    // duplicate. Unlike a batch, a single completed file asks for its review by id.
    processFile(id, true, [this, id, done, finished](FileOutcome outcome) {
      if (outcome == FileOutcome::Completed) requestReviews(id);
      finished();
      done(outcome);
    });
  });
}

void ImportArea::reimportStatement(const std::string& statementId,
                                   Reply<contract::ReimportResult> done) {
  if (!getStatement(env_.database, statementId)) {
    done.ok({.found = false, .started = false});
    return;
  }
  // Counts the rows themselves. A statement without transactions has nothing to lose, so it is
  // read again without a question.
  const int64_t held = countStatementTransactions(env_.database, statementId);
  if (held == 0) {
    startReimport(statementId, done);
    return;
  }
  Dialogs* dialogs = env_.dialogs;
  if (!dialogs) throw Error("No confirmation dialog is available");
  dialogs->confirm(reimportQuestion(held), [this, statementId, done](bool accepted) {
    env_.appThread.post([this, statementId, done, accepted] {
      if (!accepted) {
        done.ok({.found = true, .started = false});
        return;
      }
      // By the time this runs, the operation's own call has returned, so an exception has to be
      // turned into the reply here or the caller would never hear of it.
      try {
        startReimport(statementId, done);
      } catch (const std::exception& e) {
        done.fail(e.what());
      }
    });
  });
}

void ImportArea::startReimport(const std::string& statementId,
                               Reply<contract::ReimportResult> done) {
  // Read now: the statement may have gone while the question was open.
  std::optional<Statement> statement = getStatement(env_.database, statementId);
  if (!statement) {
    done.ok({.found = false, .started = false});
    return;
  }
  // Its transactions stay: the commit of the new review replaces them.
  ImportFileEntry entry;
  // The queue entry gets a new id of its own and points at the existing statement through
  // statementId. It starts at Parsing because a PDF's stored text makes reading the file
  // unnecessary.
  entry.id = randomUuid();
  entry.file = {entry.id, statement->fileName, 0, statement->filePath};
  entry.processingState = ProcessingState::Parsing;
  entry.rawText = statement->rawText;
  entry.statementId = statement->id;
  entry.reimport = true;
  const std::string id = entry.id;
  queue_.addFileEntry(std::move(entry));

  // A bank file's statement keeps no text: it is read again from its kept copy.
  if (statement->rawText.empty() && !isPdfPath(statement->filePath)) {
    runFlow([this, id, done, kept = *statement](std::function<void()> finished) {
      reimportBankStatement(kept, id, [done, finished] {
        finished();
        done.ok({.found = true, .started = true});
      });
    });
    return;
  }

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Registered before the flow is queued, so CancelFile also finds this entry while it waits
  // behind another flow.
  cancels_[id] = cancel;
  runFlow([this, id, statementId = statement->id, rawText = statement->rawText, cancel,
           done](std::function<void()> finished) {
    parseText(id, statementId, rawText, cancel,
              [this, id, cancel, done, finished](std::optional<ParsedStatement> parsed,
                                                 std::string error) {
                // The flag is forgotten on every outcome, and it is checked before the result: a
                // parse that succeeds after the user cancelled is still discarded.
                cancels_.erase(id);
                if (*cancel) {
                  // The stored statement stays as it was.
                  queue_.setFileProcessingState(
                      {id, ProcessingState::Cancelled, kCancelledMessage, {}, {}, {}});
                } else if (!parsed) {
                  queue_.setFileProcessingState(
                      {id, ProcessingState::Error, reportParseFailure(error), {}, {}, {}});
                } else {
                  queue_.setFileProcessingState(
                      {id, ProcessingState::Done, {}, {}, {}, std::move(*parsed)});
                  refreshImportLists();
                }
                finished();
                // The reply comes once the work has ended, and `started` is true even if the parse
                // failed or was cancelled. How it went is found in the entry's state.
                done.ok({.found = true, .started = true});
              });
  });
}

void ImportArea::forgetDeletedStatements(const std::vector<std::string>& statementIds) {
  // Call this after the rows are deleted. Each statement is announced separately so that listeners
  // drop its transactions, and then the kept copies go from the data directory.
  for (const std::string& id : statementIds)
    env_.events.transactionsChanged.publish(TransactionsChanged{StatementCleared{id}});
  removeStatementCopies(env_.dataDir, statementIds);
}

void ImportArea::finishReviewedFiles(const std::vector<std::string>& fileIds) {
  queue_.removeFiles(fileIds);
  refreshImportLists();
}

void ImportArea::forgetQueueOfGoneData() {
  queue_.clearFiles();
  // The flag follows the running flow and not the now empty queue, because work already under way
  // goes on until it ends.
  queue_.setIsProcessing(flowRunning_);
  refreshImportLists();
}

// ---- one file ------------------------------------------------------------------------------

void ImportArea::processFile(const std::string& id, bool skipDuplicateCheck,
                             std::function<void(FileOutcome)> done) {
  const ImportFileEntry* entry = queue_.find(id);
  if (!entry) {
    done(FileOutcome::Failed);  // removed while it waited
    return;
  }
  // The job copies what it needs from the entry, because the entry may be removed while later
  // steps run. From here on every ending goes through finishFile, which drops the cancel flag and
  // calls `done` once.
  auto job = std::make_shared<FileJob>();
  job->id = id;
  job->name = entry->file.name;
  job->path = entry->file.path;
  job->size = entry->file.size;
  job->skipDuplicateCheck = skipDuplicateCheck;
  job->done = std::move(done);
  cancels_[id] = job->cancel;
  try {
    log::line("[Import] Processing file: " + job->name + " " + job->path);
    queue_.setFileProcessingState({id, ProcessingState::Extracting, {}, {}, {}, {}});
    readFile(job);
  } catch (const std::exception& e) {
    failUnexpectedly(job, e);
  }
}

void ImportArea::readFile(std::shared_ptr<FileJob> job) {
  Files* files = env_.files;
  env_.workers.run([this, files, job] {
    std::optional<std::string> bytes;
    std::string hash;
    try {
      // Thrown inside the try, so missing file access ends like an unreadable file, with no bytes
      // and an empty hash.
      if (!files) throw Error("No file access is available");
      bytes = files->readFile(job->path);
      hash = sha256Hex(*bytes);
    } catch (const std::exception& e) {
      log::error("[Import] Failed to read PDF file: " + job->path, e.what());
      bytes.reset();
    }
    // Mutable so that the bytes can be moved on; a const capture would copy the whole file.
    env_.appThread.post([this, job, bytes = std::move(bytes), hash]() mutable {
      job->hash = hash;
      try {
        afterRead(job, std::move(bytes));
      } catch (const std::exception& e) {
        failUnexpectedly(job, e);
      }
    });
  });
}

void ImportArea::afterRead(std::shared_ptr<FileJob> job, std::optional<std::string> bytes) {
  // The checks run in a fixed order. Cancelling comes first, so a cancelled file is not reported
  // as broken, and the unreadable and empty cases come before anything looks at the content.
  if (job->cancelled()) {
    endCancelled(job);
    return;
  }
  if (!bytes) {
    failFile(job, kUnreadableFileMessage);
    return;
  }
  if (bytes->empty()) {
    log::line("[Import] File is empty (0 bytes): " + job->path);
    failFile(job, isPdfPath(job->path) ? kCorruptPdfMessage : "The file is empty.");
    return;
  }
  if (!job->skipDuplicateCheck) {
    // Compares the hash of the content, so a renamed copy of an imported file is still found. The
    // entry keeps its place in the queue as a Duplicate, from where importAnyway can run it with
    // this check off.
    if (auto found = findImportedStatementByHash(env_.database, job->hash)) {
      queue_.setFileProcessingState(
          {job->id, ProcessingState::Duplicate, duplicateStatementMessage(*found), {}, {}, {}});
      finishFile(job, FileOutcome::AlreadyImported);
      return;
    }
  }
  // The content decides: a bank file under any name, and anything but a PDF under a bank
  // file's name is told why it does not read as one.
  const bool pdfBytes = bytes->substr(0, 1024).find("%PDF-") != std::string::npos;
  // Recognised bank content goes this way even if it is named "jan.pdf". Unrecognised content does
  // so only without a PDF mark in its first 1024 bytes and without a .pdf name: "notes.txt" with
  // plain text goes here, while "jan.csv" holding a PDF, and a damaged "jan.pdf", go on to the PDF
  // reader.
  if (detectBankFileFormat(*bytes) || (!pdfBytes && !isPdfPath(job->path))) {
    readBankStatements(job, std::make_shared<const std::string>(std::move(*bytes)));
    return;
  }
  // Shared because the bytes are needed twice: by the text reader now, and by the worker that
  // writes the kept copy later.
  auto shared = std::make_shared<std::string>(std::move(*bytes));
  // Remembered so that cancelPdfRead can tell whose read is running.
  pdfReadFileId_ = job->id;
  pdfRead_ = extractPdfTextAsync(
      env_.workers, env_.appThread, *shared, [this, job, shared](PdfTextOutcome outcome) {
        // The read is over, so a later cancel has nothing left to stop.
        pdfRead_.reset();
        try {
          // No statement id exists yet at this point, so ending here has neither a row nor a copy
          // to remove.
          if (job->cancelled()) {
            endCancelled(job);
            return;
          }
          if (outcome.error) {
            log::error("[Import] Failed to extract PDF text:", outcome.error->what());
            failFile(job, std::string(pdfFailureMessage(outcome.error->what())));
            return;
          }
          job->rawText = std::move(outcome.text);
          // The kept copy is written on a worker; the row is inserted after.
          job->statementId = randomUuid();
          KeptCopyFiles io = keptCopyFiles();
          const std::filesystem::path dataDir = env_.dataDir;
          env_.workers.run([this, job, shared, io, dataDir] {
            std::string kept =
                keepStatementCopy(io, dataDir, job->statementId, job->name, *shared, job->path);
            env_.appThread.post([this, job, kept = std::move(kept)] {
              try {
                afterCopy(job, kept);
              } catch (const std::exception& e) {
                failUnexpectedly(job, e);
              }
            });
          });
        } catch (const std::exception& e) {
          failUnexpectedly(job, e);
        }
      });
}

KeptCopyFiles ImportArea::keptCopyFiles() const {
  // The functions hold the pointer itself and not this area, as they are called on a worker.
  // Missing file access shows up as an error when one of them is called, not here.
  Files* files = env_.files;
  return {[files](const std::string& p) {
            if (!files) throw Error("No file access is available");
            files->mkdirAll(p);
          },
          [files](const std::string& p, const std::string& b) {
            if (!files) throw Error("No file access is available");
            files->writeFile(p, b);
          },
          [files](const std::string& p) {
            if (!files) throw Error("No file access is available");
            return files->readFile(p);
          }};
}

void ImportArea::afterCopy(std::shared_ptr<FileJob> job, std::string keptPath) {
  // The copy exists but the row does not. The copy is removed here and the id cleared, so
  // endCancelled does not go on to delete a row that was never inserted.
  if (job->cancelled()) {
    removeStatementCopies(env_.dataDir, {job->statementId});
    job->statementId.clear();
    endCancelled(job);
    return;
  }
  // The row goes in before the parse. If the parse then fails, the statement stays with its text
  // and can be read again through reimportStatement without the file.
  insertNewStatementRow(env_.database, job->statementId, job->name, keptPath, job->rawText,
                        job->hash, env_.clock);
  // A PDF made of pictures has no text worth sending, so it ends here without a call to the model.
  // Its row is already stored, and the entry carries its id.
  if (isImageOnlyText(job->rawText)) {
    queue_.setFileProcessingState(
        {job->id, ProcessingState::Error, kImageOnlyMessage, job->rawText, job->statementId, {}});
    finishFile(job, FileOutcome::Failed);
    return;
  }
  queue_.setFileProcessingState(
      {job->id, ProcessingState::Parsing, {}, job->rawText, job->statementId, {}});
  parseText(job->id, job->statementId, job->rawText, job->cancel,
            [this, job](std::optional<ParsedStatement> parsed, std::string error) {
              try {
                // A cancel wins over a finished parse. endCancelled then deletes the row and the
                // copy, so nothing of the file stays.
                if (job->cancelled()) {
                  endCancelled(job);
                  return;
                }
                if (!parsed) {
                  queue_.setFileProcessingState({job->id,
                                                 ProcessingState::Error,
                                                 reportParseFailure(error),
                                                 job->rawText,
                                                 job->statementId,
                                                 {}});
                  finishFile(job, FileOutcome::Failed);
                  return;
                }
                log::line("[Import] LLM parse succeeded for: " + job->name + " " +
                          parsed->institution + " " + std::to_string(parsed->transactions.size()) +
                          " transactions " + parsed->periodStart + " to " + parsed->periodEnd);
                // The entry has to be Done before finishFile runs. That call removes the upload
                // folder only if no entry in it is still unfinished, and this entry would
                // otherwise count as one.
                queue_.setFileProcessingState({job->id,
                                               ProcessingState::Done,
                                               {},
                                               job->rawText,
                                               job->statementId,
                                               std::move(*parsed)});
                finishFile(job, FileOutcome::Completed);
              } catch (const std::exception& e) {
                failUnexpectedly(job, e);
              }
            });
}

// Gets the parse going in three hops: a worker loads the key and the mask options, the app thread
// starts the parse, and its result arrives in the last callback. `done` gets either a statement
// and an empty error, or no statement and the error text.
void ImportArea::parseText(
    std::string fileId, std::string statementId, std::string rawText, CancelFlag cancel,
    std::function<void(std::optional<ParsedStatement>, std::string error)> done) {
  ExtractionControl control;
  if (env_.parallelExtractionCalls) control.maxParallelCalls = env_.parallelExtractionCalls();
  control.cancelled = [cancel] { return cancel->load(); };
  // Progress is posted because the queue is changed on the app thread. It is matched by file id,
  // not by a pointer to an entry that may be gone.
  control.onProgress = [this, fileId](const ExtractionProgress& progress) {
    env_.appThread.post([this, fileId, progress] { queue_.setFileExtraction(fileId, progress); });
  };
  env_.workers.run([this, statementId = std::move(statementId), rawText = std::move(rawText),
                    control = std::move(control), cancel, done]() mutable {
    std::optional<std::string> key;
    try {
      key = env_.loadApiKey();
    } catch (const std::exception& e) {
      // A key that cannot be loaded is logged and the parse still starts with none, so the caller
      // gets its answer through the usual outcome.
      log::error("[Import] Failed to load the API key:", e.what());
    }
    MaskOptions mask;
    if (env_.maskOptions) mask = env_.maskOptions();
    env_.appThread.post([this, statementId = std::move(statementId), rawText = std::move(rawText),
                         key, mask = std::move(mask), control = std::move(control), cancel, done] {
      parseStatementInBackground(
          env_.database, rawText, key, mask, streamingApiSender(env_.anthropicBaseUrl), control,
          frankfurterFetcher(env_.frankfurterBaseUrl),
          [this](std::function<void()> task) { env_.workers.run(std::move(task)); },
          [this](std::function<void()> task) { env_.appThread.post(std::move(task)); },
          [this, statementId, cancel, done](StatementParseOutcome outcome) {
            // A cancelled statement is not kept, so neither is its record.
            if (outcome.sent && env_.keepSentText && !*cancel)
              env_.keepSentText(statementId, *outcome.sent);
            if (outcome.statement) {
              done(std::move(outcome.statement), "");
            } else {
              log::error("[Import] LLM parse failed:", outcome.error);
              done(std::nullopt, outcome.error);
            }
          });
    });
  });
}

std::string ImportArea::reportParseFailure(const std::string& error) {
  // Call this once per failure: besides returning the text for the queue entry, it shows a toast
  // for the errors mapped that way.
  const ExtractionFailureMessage mapped = extractionFailureMessage(error);
  if (mapped.toast) env_.toast(ToastType::Error, mapped.message);
  return mapped.message;
}

void ImportArea::endCancelled(const std::shared_ptr<FileJob>& job) {
  log::line("[Import] Cancelled: " + job->name);
  // An empty id means that nothing was stored yet. Otherwise the row goes first and then its copy.
  // A failure here is only logged, so that the entry still ends and the flow can go on.
  if (!job->statementId.empty()) {
    try {
      deleteStatementWithTransactions(env_.database, job->statementId);
      removeStatementCopies(env_.dataDir, {job->statementId});
    } catch (const std::exception& e) {
      log::error("[Import] Failed to remove the cancelled statement:", e.what());
    }
  }
  queue_.setFileProcessingState(
      {job->id, ProcessingState::Cancelled, kCancelledMessage, {}, {}, {}});
  // The outcome is Failed because the job produced no review; the entry's Cancelled state is what
  // tells the two apart.
  finishFile(job, FileOutcome::Failed);
}

void ImportArea::finishFile(const std::shared_ptr<FileJob>& job, FileOutcome outcome) {
  cancels_.erase(job->id);
  // A job can get here twice, for instance when a step reports its end and an exception follows.
  // The second call stops here, so `done` is not called again.
  if (job->finished) return;
  job->finished = true;
  // The statement keeps its own copy; a failed or duplicate entry keeps the upload for a retry
  // or "Import anyway" until it leaves the queue.
  if (outcome == FileOutcome::Completed) removeEndedUploads({job->path});
  // Called last, since it may start the next file or end the flow.
  job->done(outcome);
}

void ImportArea::failFile(const std::shared_ptr<FileJob>& job, const std::string& message) {
  queue_.setFileProcessingState({job->id, ProcessingState::Error, message, {}, {}, {}});
  finishFile(job, FileOutcome::Failed);
}

void ImportArea::failUnexpectedly(const std::shared_ptr<FileJob>& job, const std::exception& e) {
  // The catch blocks of the separate steps lead here, because an exception in a posted task has no
  // caller to reach. The details go to the log and the user sees a general text.
  log::error("[Import] Unexpected error processing file:", e.what());
  failFile(job, kUnexpectedErrorMessage);
}

void ImportArea::removeEndedUploads(const std::vector<std::string>& paths) {
  const std::filesystem::path dataDir = env_.dataDir;
  for (const std::string& path : paths) {
    const auto folder = inboxFolderOf(dataDir, path);
    // Only paths inside an inbox folder of the data directory are touched. A file the user picked
    // elsewhere on the disk gives no folder and is left alone.
    if (!folder) continue;
    // Files can share a folder, which goes only when none of its entries is unfinished. With a.pdf
    // Done and b.pdf in Error it stays for the retry; once b.pdf is Done or has left the queue,
    // the next call removes it.
    const bool waitedFor =
        std::any_of(queue_.files().begin(), queue_.files().end(), [&](const ImportFileEntry& e) {
          return e.processingState != ProcessingState::Done &&
                 inboxFolderOf(dataDir, e.file.path) == folder;
        });
    if (!waitedFor) removeInboxFolder(*folder);  // one small folder: no worker needed
  }
}

// ---- lists ---------------------------------------------------------------------------------

void ImportArea::refreshImportLists() {
  try {
    DatabaseService& db = env_.database;
    // All three lists are loaded before the first one is set. If a query fails, the page keeps its
    // earlier lists, which still fit together, and the caller carries on.
    auto recent = listRecentStatements(db, kRecentImports);
    auto groups = groupStatementsByAccount(listAccountStatements(db));
    auto names = loadAccountNames(db);
    queue_.setRecentStatements(std::move(recent));
    queue_.setAccountStatementGroups(std::move(groups));
    queue_.setAccountNames(std::move(names));
  } catch (const std::exception& e) {
    log::error("[Import] Failed to load the import lists:", e.what());
  }
}

void ImportArea::confirmThen(std::string message, std::function<void()> action, Deleted done) {
  Dialogs* dialogs = env_.dialogs;
  if (!dialogs) {
    done.fail("No confirmation dialog is available");
    return;
  }
  // The action runs only after a yes, on the app thread. Declining is a normal answer with deleted
  // set to false, while an exception from the action becomes a failed reply, so an action must let
  // its error through after its own cleanup.
  dialogs->confirm(std::move(message), [this, action, done](bool accepted) {
    env_.appThread.post([action, done, accepted] {
      if (!accepted) {
        done.ok({.deleted = false});
        return;
      }
      try {
        action();
        done.ok({.deleted = true});
      } catch (const std::exception& e) {
        done.fail(e.what());
      }
    });
  });
}

// ---- operations ----------------------------------------------------------------------------

void ImportArea::registerQueueOperations(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::AddStatementFiles>(
      [this](const c::ImportPathsArgs& a, Reply<c::ImportAddedResult> done) {
        addStatementFiles(a.paths,
                          [done](std::size_t added) { done.ok({static_cast<int64_t>(added)}); });
      });
  ops.on<c::BrowseFiles>([this](Reply<c::ImportAddedResult> done) {
    Dialogs* dialogs = env_.dialogs;
    if (!dialogs) {
      done.fail("No file dialog is available");
      return;
    }
    std::vector<std::string> extensions(kStatementExtensions.begin(), kStatementExtensions.end());
    dialogs->open(true, {FileFilter{"Statements", std::move(extensions)}},
                  [this, done](std::vector<std::string> paths) {
                    // A cancelled dialog gives an empty list, which addStatementFiles answers with
                    // 0.
                    env_.appThread.post([this, done, paths = std::move(paths)] {
                      addStatementFiles(paths, [done](std::size_t added) {
                        done.ok({static_cast<int64_t>(added)});
                      });
                    });
                  });
  });
  ops.on<c::ProcessQueue>([this](Reply<c::ImportBatchResult> done) {
    processQueue([done](std::size_t count) { done.ok({static_cast<int64_t>(count)}); });
  });
  ops.on<c::ProcessFile>(
      [this](const c::ImportProcessFileArgs& a, Reply<c::ImportOutcomeResult> done) {
        const std::string id = a.id;
        const bool skip = a.skipDuplicateCheck.value_or(false);
        runFlow([this, id, skip, done](std::function<void()> finished) {
          // An unknown id gives Failed here, not an empty answer, and a completed file does not
          // open its review by itself.
          processFile(id, skip, [done, finished](FileOutcome outcome) {
            finished();
            done.ok({outcome});
          });
        });
      });
  ops.on<c::ImportAnyway>(
      [this](const c::ImportFileIdArgs& a, Reply<std::optional<c::ImportOutcomeResult>> done) {
        importAnyway(a.id, [done](std::optional<FileOutcome> outcome) {
          if (outcome) {
            done.ok(c::ImportOutcomeResult{*outcome});
          } else {
            done.ok(std::nullopt);
          }
        });
      });
  ops.on<c::AnswerBankFile>(
      [this](const c::ImportBankAnswerArgs& a, Reply<std::optional<c::ImportOutcomeResult>> done) {
        answerBankFile(a, [done](std::optional<FileOutcome> outcome) {
          if (outcome) {
            done.ok(c::ImportOutcomeResult{*outcome});
          } else {
            done.ok(std::nullopt);
          }
        });
      });
  ops.on<c::ReimportStatement>(
      [this](const c::ImportStatementArgs& a, Reply<c::ReimportResult> done) {
        reimportStatement(a.statementId, std::move(done));
      });
  ops.on<c::RefreshImportLists>([this] { refreshImportLists(); });
  ops.on<c::OpenReview>([this](const c::ImportOpenReviewArgs& a) {
    // Refused here because a review request without files would have nothing to show.
    if (a.fileIds.empty()) throw Error("Argument \"fileIds\" must name at least one file");
    // Opened from the list: the review shows even when it cannot be prepared.
    env_.events.reviewRequested.publish(ReviewRequested{a.fileIds});
  });
  ops.on<c::RemoveFile>([this](const c::ImportFileIdArgs& a) {
    cancelPdfRead(a.id);
    queue_.removeFile(a.id);
  });
  ops.on<c::CancelFile>([this](const c::ImportFileIdArgs& a) {
    const auto it = cancels_.find(a.id);
    if (it == cancels_.end()) return;  // no work of it runs
    log::line("[Import] Cancel requested");
    *it->second = true;
    // The flag is set before the read is stopped, so the read's callback sees the cancel first and
    // does not report the broken-off read as a PDF error. Work outside a PDF read ends when its
    // next step checks the flag.
    cancelPdfRead(a.id);
  });
  ops.on<c::ClearFiles>([this] {
    cancelPdfRead({});
    queue_.clearFiles();
    queue_.setIsProcessing(flowRunning_);  // work still running stays visible
  });
  ops.on<c::ResetFilesForRetry>(
      [this](const c::ImportFileIdsArgs& a) { queue_.resetFilesForRetry(a.ids); });
  ops.on<c::SetIsDragOver>(
      [this](const c::ImportDragOverArgs& a) { queue_.setIsDragOver(a.isDragOver); });
  ops.on<c::SetActiveReviewFileId>(
      [this](const c::ImportActiveReviewArgs& a) { queue_.setActiveReviewFileId(a.id); });
}

void ImportArea::registerHistoryOperations(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::SetAccountName>([this](const c::ImportAccountNameArgs& a) {
    const std::string name = trimWhiteSpace(a.customName);
    // A name of blanks only counts as no name and removes the stored one.
    if (name.empty()) {
      deleteAccountName(env_.database, a.accountKey);
      queue_.removeAccountName(a.accountKey);
    } else {
      // The database comes first: if saving throws, the queue goes on showing the name that is
      // really stored.
      saveAccountName(env_.database, a.accountKey, name);
      queue_.setAccountName(a.accountKey, name);
    }
  });
  ops.on<c::RemoveAccountName>([this](const c::ImportAccountKeyArgs& a) {
    deleteAccountName(env_.database, a.accountKey);
    queue_.removeAccountName(a.accountKey);
  });
  ops.on<c::OpenAccountTransactions>([this](const c::ImportAccountKeyArgs& a) {
    const std::string key = a.accountKey;
    // The filters are set before the page is opened. They start from the defaults, so a filter
    // left over from earlier cannot hide part of the account's transactions.
    env_.events.showTransactions.publish(
        {.fromDefaults = true, .narrow = [key](TransactionFilters& f) { f.account = key; }});
    env_.events.navigateTo.publish({PageId::Transactions});
  });
  ops.on<c::DeleteImportPeriod>([this](const c::ImportStatementArgs& a, Deleted done) {
    const std::string id = a.statementId;
    // Read before the question is asked, because the question names the count and the period. The
    // action keeps only the id.
    const std::optional<Statement> s = getStatement(env_.database, id);
    if (!s) {
      done.fail("Statement not found");
      return;
    }
    const int64_t n = s->transactionCount;
    const std::string message = "Delete this import and its " + std::to_string(n) +
                                (n == 1 ? " transaction" : " transactions") + " from " +
                                periodText(*s) + "? This cannot be undone.";
    confirmThen(
        message,
        [this, id] {
          try {
            // The rows go first. If that throws, forgetDeletedStatements does not run, so the kept
            // copy stays with its statement.
            deleteStatementWithTransactions(env_.database, id);
            forgetDeletedStatements({id});
          } catch (const std::exception& e) {
            log::error("Failed to delete period:", e.what());
            env_.toast(ToastType::Error, kSaveFailedToast);
            // The lists are refreshed on failure as well, so the page shows what is really stored,
            // and the rethrow makes confirmThen report the failure.
            refreshImportLists();
            throw;
          }
          refreshImportLists();
        },
        done);
  });
  ops.on<c::DeleteStatementTransactions>([this](const c::ImportStatementArgs& a, Deleted done) {
    const std::string id = a.statementId;
    confirmThen(
        "This will delete all transactions from this import but keep the import itself so you "
        "can re-import it. Are you sure?",
        [this, id] {
          try {
            clearStatementTransactions(env_.database, id);
            // Only the transactions are announced as gone. The kept copy is not removed, because
            // the statement stays and a re-import may need it.
            env_.events.transactionsChanged.publish(TransactionsChanged{StatementCleared{id}});
          } catch (const std::exception& e) {
            log::error("[Import] Failed to delete the import's transactions:", e.what());
            refreshImportLists();
            throw;
          }
          refreshImportLists();
        },
        done);
  });
  ops.on<c::DeleteStatement>([this](const c::ImportStatementArgs& a, Deleted done) {
    const std::string id = a.statementId;
    confirmThen(
        "This will delete the import and all its transactions. Are you sure?",
        [this, id] {
          try {
            deleteStatementWithTransactions(env_.database, id);
            forgetDeletedStatements({id});
          } catch (const std::exception& e) {
            log::error("[Import] Failed to delete the import:", e.what());
            refreshImportLists();
            throw;
          }
          refreshImportLists();
        },
        done);
  });
  ops.on<c::DeleteAllRecent>([this](Deleted done) {
    std::vector<std::string> ids;
    // The ids are fixed before the question is asked, so the number in it matches what is deleted,
    // and an import that finishes while the question is open is not swept along.
    for (const Statement& s : queue_.recentStatements()) ids.push_back(s.id);
    confirmThen(
        "This will delete all " + std::to_string(ids.size()) +
            " recent imports and their transactions. Are you sure?",
        [this, ids] {
          // One failure does not stop the rest. With three imports of which the second fails, the
          // first and third are deleted, the lists are refreshed, and the reply then fails with
          // the second one's error. Of several errors, the first is reported and all are logged.
          std::optional<std::string> failure;
          for (const std::string& id : ids) {
            try {
              deleteStatementWithTransactions(env_.database, id);
              forgetDeletedStatements({id});
            } catch (const std::exception& e) {
              log::error("[Import] Failed to delete an import:", e.what());
              if (!failure) failure = e.what();
            }
          }
          refreshImportLists();
          if (failure) throw Error(*failure);
        },
        done);
  });
}

}  // namespace kesto
