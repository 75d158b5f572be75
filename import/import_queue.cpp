/*
 * Builds the account history out of stored statements and carries out the changes to the import
 * queue's state. Entries come in through addFiles or addFileEntry, are then changed by id as their
 * processing moves on, and leave through eraseFiles, which tells the listener. The review queue is
 * a separate list of ids with its own total; clearFiles empties both lists.
 * groupStatementsByAccount touches no queue state: its result has to be handed to
 * setAccountStatementGroups to be kept.
 */
#include "import/import_queue.h"

#include <algorithm>

namespace kesto {
namespace {

// The dates are compared as text, so the order is by time only as far as their format sorts that
// way.
std::string periodSortDate(const AccountPeriod& period) {
  return period.periodStart.empty() ? period.importedAt : period.periodStart;
}

}  // namespace

std::string processingStateLabel(ProcessingState state) {
  switch (state) {
    case ProcessingState::Pending:
      return "Pending";
    case ProcessingState::Extracting:
      return "Extracting text\u2026";
    case ProcessingState::Parsing:
      return "Parsing with AI\u2026";
    case ProcessingState::Done:
      return "Done";
    case ProcessingState::Error:
      return "Error";
    case ProcessingState::Duplicate:
      return "Already imported";
    case ProcessingState::Question:
      return "Needs your answer";
    case ProcessingState::Cancelled:
      return "Cancelled";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new state lacks a label.
  return "";
}

std::vector<AccountStatementGroup> groupStatementsByAccount(
    const std::vector<Statement>& statements) {
  // A group in the making. The institution counts are needed only until the name is chosen, so
  // they stay out of the result.
  struct Building {
    AccountStatementGroup group;
    std::vector<std::pair<std::string, int>> institutions;  // in the order met, with counts
  };
  std::vector<Building> building;
  for (const Statement& s : statements) {
    // This also guarantees that each group has at least one institution counted, which the
    // dereference of the maximum below relies on.
    if (s.institution.empty() || s.accountLastFour.empty()) continue;
    auto it = std::find_if(building.begin(), building.end(), [&](const Building& b) {
      return b.group.accountLastFour == s.accountLastFour;
    });
    if (it == building.end()) {
      building.push_back({});
      // push_back may have moved the elements, so the iterator is taken again.
      it = std::prev(building.end());
      it->group.accountLastFour = s.accountLastFour;
    }
    auto seen = std::find_if(it->institutions.begin(), it->institutions.end(),
                             [&](const auto& entry) { return entry.first == s.institution; });
    if (seen == it->institutions.end()) {
      it->institutions.emplace_back(s.institution, 1);
    } else {
      ++seen->second;
    }
    it->group.periods.push_back({s.id, s.fileName, s.periodStart, s.periodEnd, s.transactionCount,
                                 s.importedAt, s.currency, s.closingBalance, s.balanceCheck,
                                 s.balanceDifference});
  }
  std::vector<AccountStatementGroup> groups;
  for (Building& b : building) {
    const auto most =
        std::max_element(b.institutions.begin(), b.institutions.end(),
                         // Strictly fewer: on a tie the earlier one stays the maximum.
                         [](const auto& a, const auto& c) { return a.second < c.second; });
    // Statements from "A", "B" and "B" with the same digits count 1 and 2, so the group is named
    // "B". The key is made from that name and so has to wait until the counting is done.
    b.group.institution = most->first;
    b.group.accountKey = accountKey(b.group.institution, b.group.accountLastFour);
    // Periods that start on the same date go by import time; if that is equal too, the stable sort
    // leaves them in the order they were read.
    std::stable_sort(b.group.periods.begin(), b.group.periods.end(),
                     [](const AccountPeriod& x, const AccountPeriod& y) {
                       const std::string dx = periodSortDate(x), dy = periodSortDate(y);
                       if (dx != dy) return dx < dy;
                       return x.importedAt < y.importedAt;
                     });
    groups.push_back(std::move(b.group));
  }
  return groups;
}

// The pointer leads into the vector of entries, so adding or removing files can make it dangle.
// Use it at once or look the entry up again.
const ImportFileEntry* ImportQueue::find(const std::string& id) const {
  auto it = std::find_if(files_.begin(), files_.end(),
                         [&](const ImportFileEntry& e) { return e.id == id; });
  return it == files_.end() ? nullptr : &*it;
}

AddedFiles ImportQueue::addFiles(const std::vector<ImportFile>& files) {
  // Marks where the entries from before this call end. With "/a" queued, a call naming "/a", "/b"
  // and "/b" reports the first as already queued, adds the second and drops the third without a
  // report.
  const std::size_t before = files_.size();
  const auto queuedAt = [this](const std::string& path, std::size_t end) {
    return std::any_of(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const ImportFileEntry& e) { return e.file.path == path; });
  };
  AddedFiles result;
  for (const ImportFile& file : files) {
    if (queuedAt(file.path, before)) {
      result.alreadyQueued.push_back(file.name);
      continue;
    }
    if (queuedAt(file.path, files_.size())) continue;  // named twice in this very call
    ImportFileEntry entry;
    entry.id = file.id;
    entry.file = file;
    files_.push_back(std::move(entry));
    result.ids.push_back(file.id);
  }
  return result;
}

// Takes the entry as it is, whatever its state or type, without the path check that addFiles
// makes.
void ImportQueue::addFileEntry(ImportFileEntry entry) {
  files_.push_back(std::move(entry));
}

// The paths are gathered first because the entries are gone once erased, and the listener is
// called last so that it sees the shortened queue. The predicate runs twice on the entries, so it
// must give the same answer both times. When nothing leaves, the listener is not called.
template <typename Predicate>
void ImportQueue::eraseFiles(Predicate leaves) {
  std::vector<std::string> paths;
  for (const ImportFileEntry& e : files_) {
    if (leaves(e)) paths.push_back(e.file.path);
  }
  std::erase_if(files_, leaves);
  if (onFilesLeft_ && !paths.empty()) onFilesLeft_(paths);
}

void ImportQueue::removeFile(const std::string& id) {
  eraseFiles([&](const ImportFileEntry& e) { return e.id == id; });
}

void ImportQueue::removeFiles(const std::vector<std::string>& ids) {
  eraseFiles([&](const ImportFileEntry& e) {
    return std::find(ids.begin(), ids.end(), e.id) != ids.end();
  });
}

void ImportQueue::clearFiles() {
  // The listener runs inside this call, while the processing flag and the review queue still have
  // their old values.
  eraseFiles([](const ImportFileEntry&) { return true; });
  isProcessing_ = false;
  clearReviewQueue();
}

void ImportQueue::setFileProcessingState(const FileStateChange& change) {
  auto it = std::find_if(files_.begin(), files_.end(),
                         [&](const ImportFileEntry& e) { return e.id == change.id; });
  if (it == files_.end()) return;
  it->processingState = change.processingState;
  // A bank file's reading belongs to the Question state and the progress to the Parsing state, so
  // each is dropped as soon as the entry is in another state.
  if (change.processingState != ProcessingState::Question) it->bankQuestion.reset();
  if (change.processingState != ProcessingState::Parsing) it->extraction.reset();
  // A field that is not given keeps its earlier value, so this method cannot clear one;
  // resetFilesForRetry clears the message.
  if (change.errorMessage) it->errorMessage = change.errorMessage;
  if (change.rawText) it->rawText = change.rawText;
  if (change.statementId) it->statementId = change.statementId;
  if (change.parsedStatement) it->parsedStatement = change.parsedStatement;
}

void ImportQueue::askBankQuestion(const std::string& id,
                                  std::shared_ptr<const BankFileReading> reading,
                                  std::optional<std::string> problem) {
  auto it = std::find_if(files_.begin(), files_.end(),
                         [&](const ImportFileEntry& e) { return e.id == id; });
  if (it == files_.end()) return;
  it->processingState = ProcessingState::Question;
  it->bankQuestion = std::move(reading);
  // Assigned even when there is no problem, which removes the message of an earlier answer.
  it->errorMessage = std::move(problem);
}

void ImportQueue::resetFilesForRetry(const std::vector<std::string>& ids) {
  for (ImportFileEntry& e : files_) {
    if (std::find(ids.begin(), ids.end(), e.id) == ids.end()) continue;
    e.processingState = ProcessingState::Pending;
    e.errorMessage.reset();
    e.bankQuestion.reset();
    e.extraction.reset();
  }
}

void ImportQueue::setFileExtraction(const std::string& id, const ExtractionProgress& progress) {
  for (ImportFileEntry& e : files_) {
    // The state check drops progress that arrives after the entry has finished, failed or been
    // cancelled, which would otherwise bring back what setFileProcessingState cleared.
    if (e.id == id && e.processingState == ProcessingState::Parsing) e.extraction = progress;
  }
}

void ImportQueue::setPendingReviewQueue(std::vector<std::string> fileIds, int64_t total) {
  // advanceReviewQueue shortens the list but leaves the total alone, so the two together show how
  // far the review has come.
  pendingReviewFileIds_ = std::move(fileIds);
  reviewQueueTotal_ = total;
}

std::optional<std::string> ImportQueue::advanceReviewQueue() {
  if (pendingReviewFileIds_.empty()) return std::nullopt;
  std::string first = pendingReviewFileIds_.front();
  pendingReviewFileIds_.erase(pendingReviewFileIds_.begin());
  return first;
}

void ImportQueue::clearReviewQueue() {
  pendingReviewFileIds_.clear();
  reviewQueueTotal_ = 0;
}

void ImportQueue::setRecentStatements(std::vector<Statement> statements) {
  recentStatements_ = std::move(statements);
}

void ImportQueue::setAccountStatementGroups(std::vector<AccountStatementGroup> groups) {
  accountGroups_ = std::move(groups);
}

void ImportQueue::setAccountNames(std::map<std::string, std::string> names) {
  accountNames_ = std::move(names);
}

void ImportQueue::setAccountName(const std::string& accountKey, const std::string& customName) {
  accountNames_[accountKey] = customName;
}

void ImportQueue::removeAccountName(const std::string& accountKey) {
  accountNames_.erase(accountKey);
}

}  // namespace kesto
