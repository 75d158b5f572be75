// Bank export files (CSV, OFX/QFX, QIF, CAMT.053) go through the same queue and review as a
// PDF, read by their own readers instead of the model: no key is needed and nothing leaves the
// machine.
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "app/bank_question_view.h"
#include "app/import_area.h"
#include "app/import_file_job.h"
#include "categorization/rule_application.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "currency/frankfurter_client.h"
#include "import/bank/bank_category_suggestions.h"
#include "import/bank/bank_file_format.h"
#include "import/bank/bank_statement_rows.h"
#include "import/bank/remembered_layouts.h"
#include "import/import_errors.h"
#include "storage/category_store.h"
#include "storage/database_settings_store.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

using Layouts = std::map<std::string, RememberedLayout>;

// Below the review's low-confidence mark, so a category the model suggested gets a look.
constexpr double kSuggestedCategoryConfidence = 0.6;

// Both readers of bank files call this before handing work to a worker. A failed load gives an
// empty map, not null, so callers can dereference the result; a known bank's CSV is then read as
// if no mapping were remembered. The map is const and shared, so worker and app thread read the
// same one without a lock.
std::shared_ptr<const Layouts> loadLayouts(DatabaseService& database) {
  try {
    return std::make_shared<const Layouts>(loadRememberedLayouts(database));
  } catch (const std::exception& e) {
    log::error("[Import] Failed to load the remembered CSV layouts:", e.what());
    return std::make_shared<const Layouts>();
  }
}

// The returned function holds its own share of the map, so it stays valid on a worker after the
// caller has returned. An unknown layout gives nullopt.
RememberedCsvMapping mappingsOf(std::shared_ptr<const Layouts> layouts) {
  return [layouts](const std::string& layout) -> std::optional<CsvMapping> {
    const auto found = layouts->find(layout);
    if (found == layouts->end()) return std::nullopt;
    return found->second.mapping;
  };
}

// What a bank file's read gives the app thread: the reading (statements or a question), the
// kept copy once there are statements, or the message of a file that does not read.
struct BankRead {
  std::shared_ptr<const BankFileReading> reading;
  bool asks = false;  // the reading waits for the user's answer
  std::vector<BankStatement> statements;
  std::string keptPath;
  // Only answerBankFile fills this; after a direct read the job keeps the hash it already has.
  std::string hash;
  // When set, the app thread looks at this first and leaves the statements alone.
  std::optional<std::string> error;
};

// The message for a failure while reading: a bank file's own fault is told as it is; anything
// else is unexpected.
std::string readFailureMessage(const std::exception& e) {
  // The pointer form of the cast gives null for another type instead of throwing. An Error's text
  // reaches the user word for word; another exception's text goes to the log only.
  if (dynamic_cast<const Error*>(&e)) return e.what();
  log::error("[Import] Unexpected error reading a bank file:", e.what());
  return kUnexpectedErrorMessage;
}

// "Checking ••1234" style names for the entries of a file with several accounts.
std::string accountEntryName(const std::string& fileName, const ParsedStatement& statement) {
  // With last four 1234 and currency USD, "a.csv" becomes "a.csv (••1234 USD)"; with the currency
  // alone, "a.csv (USD)"; with neither, the plain file name.
  std::string label =
      statement.accountLastFour.empty() ? "" : "\u2022\u2022" + statement.accountLastFour;
  if (!statement.currency.empty()) label += (label.empty() ? "" : " ") + statement.currency;
  return label.empty() ? fileName : fileName + " (" + label + ")";
}

// A bank statement as review rows; a CSV's keeps the layout its account is remembered by.
ParsedStatement reviewStatementOf(const BankStatement& statement, const std::string& layout) {
  ParsedStatement parsed = parsedStatementOf(statement);
  if (statement.format == BankFileFormat::Csv) parsed.bankLayout = layout;
  return parsed;
}

}  // namespace

// Loads the layouts on the calling thread, reads the bytes on a worker and posts a BankRead back.
// The app thread then takes one of three ways: fail the file, ask the question, or pass the
// statements to startBankStatements.
void ImportArea::readBankStatements(std::shared_ptr<FileJob> job,
                                    std::shared_ptr<const std::string> bytes) {
  const auto layouts = loadLayouts(env_.database);
  // Drawn before the read because the kept copy is filed under this id; reviewBankStatements later
  // inserts the first statement's row with the same one.
  job->statementId = randomUuid();
  const KeptCopyFiles io = keptCopyFiles();
  const std::filesystem::path dataDir = env_.dataDir;
  env_.workers.run([this, job, bytes, layouts, io, dataDir] {
    BankRead read;
    try {
      // Not const yet, so that the statements can be moved out of it below.
      auto reading = std::make_shared<BankFileReading>(readBankFile(*bytes, mappingsOf(layouts)));
      read.asks = reading->needsAnswer();
      // No copy is kept while a question is open; answerBankFile makes it once the answer has read
      // the file.
      if (!read.asks) {
        read.statements = std::move(reading->statements);
        read.keptPath =
            keepStatementCopy(io, dataDir, job->statementId, job->name, *bytes, job->path);
      }
      // After the move above, the reading still serves for its csvLayout, or whole when it asks.
      read.reading = std::move(reading);
    } catch (const std::exception& e) {
      read.error = readFailureMessage(e);
    }
    env_.appThread.post([this, job, layouts, read = std::move(read)]() mutable {
      // An exception here would otherwise leave the job without an outcome, so it ends the file
      // through failUnexpectedly.
      try {
        if (read.error) {
          failFile(job, *read.error);
          return;
        }
        if (read.asks) {
          afterBankRead(job, read.reading);
          return;
        }
        job->keptPath = read.keptPath;
        std::string layout = read.reading->csvLayout;
        // A known bank's file goes to the account its last statement went to.
        if (const auto known = layouts->find(layout); known != layouts->end()) {
          for (BankStatement& s : read.statements) {
            if (s.institution.empty()) s.institution = known->second.institution;
            if (s.accountLastFour.empty()) s.accountLastFour = known->second.accountLastFour;
            if (s.currency.empty()) s.currency = known->second.currency;
          }
        }
        startBankStatements(job, std::move(read.statements), layout);
      } catch (const std::exception& e) {
        failUnexpectedly(job, e);
      }
    });
  });
}

// The job ends here with NeedsAnswer while the question stays in the queue, so nothing waits on
// the user; answerBankFile starts a new job for the same entry. The nullopt means there is no
// complaint about an earlier answer to show.
void ImportArea::afterBankRead(const std::shared_ptr<FileJob>& job,
                               std::shared_ptr<const BankFileReading> reading) {
  log::line("[Import] The bank file " + job->name + " needs the user's answer");
  queue_.askBankQuestion(job->id, std::move(reading), std::nullopt);
  finishFile(job, FileOutcome::NeedsAnswer);
}

// Direct reads and answered questions meet here. The job's kept path, hash and statement id must
// be set by now, since reviewBankStatements writes them to the statement rows.
void ImportArea::startBankStatements(const std::shared_ptr<FileJob>& job,
                                     std::vector<BankStatement> statements,
                                     const std::string& layout) {
  // An empty list must stop here: reviewBankStatements finishes the job when its last statement
  // ends, and with none that moment would not come.
  if (statements.empty()) {
    failFile(job, "The file holds no statement.");
    return;
  }
  std::vector<ParsedStatement> parsed;
  for (const BankStatement& statement : statements) {
    ParsedStatement p = reviewStatementOf(statement, layout);
    log::line("[Import] Read " + std::to_string(p.transactions.size()) + " rows from the " +
              p.sourceFormat + " file " + job->name);
    parsed.push_back(std::move(p));
  }
  if (!bankCategorySuggestionsOn(env_.database)) {
    reviewBankStatements(job, std::move(parsed));
    return;
  }
  suggestBankCategories(job, std::move(parsed));
}

// Runs the rules on the calling thread, asks the model on a worker, then fills the gaps back on
// the app thread. Every way through leads to reviewBankStatements or a failed job; trouble with
// the model costs only the suggestions.
void ImportArea::suggestBankCategories(const std::shared_ptr<FileJob>& job,
                                       std::vector<ParsedStatement> statements) {
  // The rules come first: only the merchants no rule places are sent, and only their names.
  std::set<std::string> unplaced;
  for (ParsedStatement& s : statements) {
    applyRulesToParsedTransactions(env_.database, s.transactions);
    for (const ParsedTransaction& t : s.transactions) {
      if (t.category.empty()) unplaced.insert(t.merchant);
    }
  }
  std::vector<std::string> categoryNames;
  for (const Category& c : listCategories(env_.database)) categoryNames.push_back(c.name);
  // Shared so the two nested tasks pass the statements along without copying them. The worker only
  // carries the pointer; the rows change on the app thread.
  auto held = std::make_shared<std::vector<ParsedStatement>>(std::move(statements));
  // With every row placed by a rule, no key is loaded and no request is made.
  if (unplaced.empty()) {
    reviewBankStatements(job, std::move(*held));
    return;
  }
  const std::optional<std::string> model = getSetting(env_.database, kDbSettingLlmModel);
  const std::vector<std::string> merchants(unplaced.begin(), unplaced.end());
  env_.workers.run([this, job, held, merchants, categoryNames, model] {
    std::map<std::string, std::string> placed;
    std::optional<std::string> problem;
    try {
      const std::optional<std::string> key = env_.loadApiKey();
      // Having no key is not a problem to report: nothing is placed, no message is shown, and the
      // review opens with the rows as the rules left them.
      if (key && !key->empty()) {
        placed = suggestCategories(merchants, categoryNames, categorySuggestionConfig(*key, model),
                                   messagesApiSender(env_.anthropicBaseUrl));
      }
    } catch (const std::exception& e) {
      log::error("[Import] Category suggestions failed:", e.what());
      problem = e.what();
    }
    env_.appThread.post([this, job, held, placed = std::move(placed), problem] {
      try {
        if (problem) {
          env_.toast(ToastType::Info,
                     "The model could not suggest categories; rows no rule places stay "
                     "Uncategorized.");
        }
        for (ParsedStatement& s : *held) {
          for (ParsedTransaction& t : s.transactions) {
            // A category from the rules or the file stays, with its confidence; suggestions fill
            // only empty ones.
            if (!t.category.empty()) continue;
            if (const auto p = placed.find(t.merchant); p != placed.end()) {
              t.category = p->second;
              // A suggestion, not the bank's word: the review marks it for a look.
              t.confidence = kSuggestedCategoryConfidence;
            }
          }
        }
        reviewBankStatements(job, std::move(*held));
      } catch (const std::exception& e) {
        failUnexpectedly(job, e);
      }
    });
  });
}

// The first statement takes the file's own entry and the job's statement id; each further one gets
// a new entry and id. For three statements, entryIds and statementIds hold three items each,
// matched by index, and splitEntries_ holds the two new entries.
void ImportArea::reviewBankStatements(const std::shared_ptr<FileJob>& job,
                                      std::vector<ParsedStatement> statements) {
  // Every entry and statement row first: the reviews the file opens are known before any
  // statement can end.
  std::vector<std::string> entryIds{job->id};
  std::vector<std::string> statementIds{job->statementId};
  for (std::size_t i = 1; i < statements.size(); ++i) {
    // Another account of the same file: an entry and a statement of its own.
    ImportFileEntry entry;
    entry.id = randomUuid();
    // The new entry shares the file's path and size; only its id and shown name differ.
    entry.file = {entry.id, accountEntryName(job->name, statements[i]), job->size, job->path};
    entry.processingState = ProcessingState::Parsing;
    entryIds.push_back(entry.id);
    statementIds.push_back(randomUuid());
    queue_.addFileEntry(std::move(entry));
  }
  // entriesOfFile reads this to find the reviews a file opens. The file's own entry is skipped,
  // being the key.
  if (entryIds.size() > 1) splitEntries_[job->id] = {entryIds.begin() + 1, entryIds.end()};
  struct Pending {
    std::size_t left = 0;
    bool anyDone = false;
  };
  auto pending = std::make_shared<Pending>();
  // Set to the full count before the first statement starts, so one that ends early cannot finish
  // the job while others are still to come.
  pending->left = statements.size();
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // All statements of the file point at the same kept copy and hash. The row goes in before the
    // queue entry names its id.
    insertNewStatementRow(env_.database, statementIds[i], job->name, job->keptPath, "", job->hash,
                          env_.clock);
    queue_.setFileProcessingState(
        {entryIds[i], ProcessingState::Parsing, {}, {}, statementIds[i], {}});
    prepareBankStatement(
        std::move(statements[i]), entryIds[i], statementIds[i], [this, job, pending](bool done) {
          // One prepared statement is enough for Completed. With three that end as done, failed,
          // done, left goes 2, 1, 0 and the last call finishes the job as Completed; only if all
          // fail is it Failed.
          pending->anyDone = pending->anyDone || done;
          if (--pending->left > 0) return;
          finishFile(job, pending->anyDone ? FileOutcome::Completed : FileOutcome::Failed);
        });
  }
}

// Used by both a new import and a reimport. The entry's state is set before after runs, because
// requestReviews picks only entries that are already Done.
void ImportArea::prepareBankStatement(ParsedStatement statement, const std::string& entryId,
                                      const std::string& statementId,
                                      std::function<void(bool done)> after) {
  // The file's own currency code is the only text that shows it.
  const std::string currencyText = statement.currency;
  finishStatementInBackground(
      env_.database, std::move(statement), currencyText,
      frankfurterFetcher(env_.frankfurterBaseUrl),
      [this](std::function<void()> task) { env_.workers.run(std::move(task)); },
      [this](std::function<void()> task) { env_.appThread.post(std::move(task)); },
      [this, entryId, statementId, after](StatementParseOutcome outcome) {
        const bool done = outcome.statement.has_value();
        if (done) {
          queue_.setFileProcessingState(
              {entryId, ProcessingState::Done, {}, {}, statementId, std::move(*outcome.statement)});
        } else {
          log::error("[Import] A bank statement could not be prepared:", outcome.error);
          queue_.setFileProcessingState(
              {entryId, ProcessingState::Error, outcome.error, {}, statementId, {}});
        }
        after(done);
      });
}

// Checks the answer at once, then reads the file by it in a flow of its own. The callback gets
// nullopt when the id names no entry waiting on a question, NeedsAnswer when the question is put
// again, and otherwise the job's outcome.
void ImportArea::answerBankFile(const contract::ImportBankAnswerArgs& answer,
                                std::function<void(std::optional<FileOutcome>)> done) {
  const ImportFileEntry* entry = queue_.find(answer.id);
  if (!entry || entry->processingState != ProcessingState::Question || !entry->bankQuestion) {
    done(std::nullopt);
    return;
  }
  // Holds the reading in its own right, since the queue entry changes state below while the worker
  // still needs it.
  std::shared_ptr<const BankFileReading> reading = entry->bankQuestion;
  auto job = std::make_shared<FileJob>();
  job->id = entry->id;
  job->name = entry->file.name;
  job->path = entry->file.path;
  job->size = entry->file.size;
  job->statementId = randomUuid();

  // Checked now: a mapping naming a column the file lacks is the user's to fix at once.
  std::optional<CsvMapping> mapping;
  std::optional<DateOrder> order;
  try {
    // A table means the question was about columns, otherwise about date order. Past this block
    // exactly one of mapping and order is set, which is why the worker can test mapping alone and
    // dereference order without a check.
    if (reading->csvTable) {
      if (!answer.mapping) throw Error("Choose which column holds what.");
      mapping = csvMappingOf(*answer.mapping, reading->csvTable->columnCount,
                             reading->csvTable->records.size());
    } else {
      order = answer.dateOrder ? dateOrderFromName(*answer.dateOrder) : std::nullopt;
      if (!order) throw Error("Choose the order of day and month in the file's dates.");
    }
  } catch (const Error& e) {
    // The same question goes back with the reason. No flow has started yet, so the callback is
    // called directly.
    queue_.askBankQuestion(job->id, reading, e.what());
    done(FileOutcome::NeedsAnswer);
    return;
  }

  // Leaving the Question state makes a second answer to the same entry end at the check above.
  queue_.setFileProcessingState({job->id, ProcessingState::Extracting, {}, {}, {}, {}});
  runFlow([this, job, reading, mapping, order, done](std::function<void()> finished) {
    // The flow's finished is called only from here, so the flow lasts until the job reports an
    // outcome. Reviews are requested first, and only for a completed file.
    job->done = [this, job, done, finished](FileOutcome outcome) {
      if (outcome == FileOutcome::Completed) requestReviews(job->id);
      finished();
      done(outcome);
    };
    Files* files = env_.files;
    const KeptCopyFiles io = keptCopyFiles();
    const std::filesystem::path dataDir = env_.dataDir;
    env_.workers.run([this, job, reading, mapping, order, files, io, dataDir] {
      BankRead read;
      // Kept apart from read.error because the two end differently: a file that cannot be read
      // again or copied fails, while an answer that does not fit brings the question back.
      std::optional<std::string> unreadable;
      try {
        read.statements =
            mapping ? answerCsvMapping(*reading, *mapping) : answerDateOrder(*reading, *order);
        // The file is read again for its kept copy: the reading holds its cells, not its bytes.
        try {
          if (!files) throw Error("No file access is available");
          const std::string bytes = files->readFile(job->path);
          // Taken from the same bytes as the kept copy, so the hash stored with the statement
          // belongs to that copy.
          read.hash = sha256Hex(bytes);
          read.keptPath =
              keepStatementCopy(io, dataDir, job->statementId, job->name, bytes, job->path);
        } catch (const std::exception& e) {
          log::error("[Import] Failed to read the bank file again: " + job->path, e.what());
          unreadable = kUnreadableFileMessage;
        }
      } catch (const std::exception& e) {
        read.error = readFailureMessage(e);
      }
      env_.appThread.post(
          [this, job, reading, mapping, unreadable, read = std::move(read)]() mutable {
            try {
              if (unreadable) {
                failFile(job, *unreadable);
                return;
              }
              if (read.error) {
                // The answer leaves a row unread: the question stays, saying which row.
                queue_.askBankQuestion(job->id, reading, *read.error);
                finishFile(job, FileOutcome::NeedsAnswer);
                return;
              }
              // Remembered only now that the mapping has read the whole file, so a wrong choice is
              // not applied to the next import. A date order is not remembered here.
              if (mapping) rememberLayoutMapping(env_.database, reading->csvLayout, *mapping);
              job->hash = read.hash;
              job->keptPath = read.keptPath;
              startBankStatements(job, std::move(read.statements), reading->csvLayout);
            } catch (const std::exception& e) {
              failUnexpectedly(job, e);
            }
          });
    });
  });
}

// Reads the kept copy again and prepares one statement under its existing id. It goes straight to
// prepareBankStatement, so no statement row is inserted and neither rules nor the model are asked
// for categories here.
void ImportArea::reimportBankStatement(const Statement& statement, const std::string& entryId,
                                       std::function<void()> finished) {
  const auto layouts = loadLayouts(env_.database);
  Files* files = env_.files;
  // Copied because the worker runs on after this call, when the caller's statement may be gone.
  const std::string path = statement.filePath;
  const std::string lastFour = statement.accountLastFour;
  const std::string currency = statement.currency;
  env_.workers.run([this, files, path, lastFour, currency, layouts, entryId, finished,
                    statementId = statement.id] {
    std::optional<BankStatement> chosen;
    std::string layout;
    std::string error;
    try {
      if (!files) throw Error("No file access is available");
      const BankFileReading reading = readBankFile(files->readFile(path), mappingsOf(layouts));
      if (reading.needsAnswer()) {
        throw Error(
            "The kept copy of this file needs its columns chosen again: import the file "
            "anew.");
      }
      layout = reading.csvLayout;
      // The statement of the same account and currency; a file of one account has just one.
      for (const BankStatement& s : reading.statements) {
        // The last four digits must be equal, while an empty stored currency accepts any. For 1234
        // in EUR, a file with 1234 USD and 1234 EUR gives the second; with no stored currency, the
        // first.
        if (s.accountLastFour == lastFour && (currency.empty() || s.currency == currency)) {
          chosen = s;
          break;
        }
      }
      // Covers an account that the file itself does not name: a CSV statement may have got its
      // 1234 from the remembered layout, so the fresh reading has no digits to match.
      if (!chosen && reading.statements.size() == 1) chosen = reading.statements.front();
      if (!chosen) throw Error("The kept copy holds no statement of this account.");
    } catch (const std::exception& e) {
      error = readFailureMessage(e);
    }
    env_.appThread.post([this, entryId, finished, statementId, chosen = std::move(chosen), layout,
                         error]() mutable {
      if (!chosen) {
        queue_.setFileProcessingState({entryId, ProcessingState::Error, error, {}, {}, {}});
        finished();
        return;
      }
      prepareBankStatement(reviewStatementOf(*chosen, layout), entryId, statementId,
                           [this, finished](bool done) {
                             // The lists are refreshed only after a success, but finished is
                             // called either way.
                             if (done) refreshImportLists();
                             finished();
                           });
    });
  });
}

// The file's own entry comes first, then those added for its other accounts in file order. A file
// that was not split gives just its own id.
std::vector<std::string> ImportArea::entriesOfFile(const std::string& fileId) const {
  std::vector<std::string> ids{fileId};
  if (const auto split = splitEntries_.find(fileId); split != splitEntries_.end()) {
    ids.insert(ids.end(), split->second.begin(), split->second.end());
  }
  return ids;
}

// Entries that failed or are no longer in the queue are left out. One ready entry asks for its
// review directly, several are queued together, and none publishes nothing: of three entries with
// one in Error, the other two are queued.
void ImportArea::requestReviews(const std::string& fileId) {
  std::vector<std::string> ids;
  for (const std::string& id : entriesOfFile(fileId)) {
    const ImportFileEntry* e = queue_.find(id);
    if (e && e->processingState == ProcessingState::Done) ids.push_back(id);
  }
  if (ids.size() == 1) {
    env_.events.reviewRequested.publish(ReviewRequested{ids});
  } else if (!ids.empty()) {
    env_.events.reviewsQueued.publish(ReviewsQueued{ids});
  }
}

}  // namespace kesto
