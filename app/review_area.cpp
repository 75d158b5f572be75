/*
 * Leads imported statements through review, from opening to saving, cancelling or leaving. Events
 * bring in files, either asked for together or queued to be opened one at a time. installReview
 * loads them into state_, the operations edit that state, and saveImport commits it, with
 * afterSave following after a delay to clear up and open the next. installReview and resetReview
 * raise generation_, and delayed work compares the number it started with to learn whether its
 * review is still the current one.
 */
#include "app/review_area.h"

#include <exception>
#include <utility>

#include "app/contract/review.h"
#include "app/operations.h"
#include "app/review_view.h"
#include "app/state_hub.h"
#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "categorization/rule_application.h"
#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "currency/statement_currency.h"
#include "import/import_errors.h"
#include "import/parse_statement.h"
#include "import/statement_commit.h"
#include "storage/category_store.h"
#include "storage/settings_store.h"

namespace kesto {

// timers_ is built from env_, so env_ has to be declared before it in the class.
ReviewArea::ReviewArea(ReviewEnvironment env) : env_(std::move(env)), timers_(&env_.appThread) {
  env_.events.reviewRequested.listen(
      [this](const ReviewRequested& e) { openRequested(e.fileIds); });
  env_.events.reviewsQueued.listen([this](const ReviewsQueued& e) {
    // The total is set once to the full count, because the published label needs it beside the
    // number still pending.
    env_.queue.setPendingReviewQueue(e.fileIds, static_cast<int64_t>(e.fileIds.size()));
    openNextReview();
  });
}

ReviewArea::~ReviewArea() {
  // The waiting task holds `this` and must not run once the object is gone.
  if (cleanupTimer_) timers_->cancel(cleanupTimer_);
}

void ReviewArea::registerWith(OperationRegistry& ops, StateHub& state) {
  namespace c = contract;
  state.publish<c::ReviewArea>([this] {
    const ImportQueue& queue = env_.queue;
    return reviewView(
        state_, reviewQueueLabel(queue.reviewQueueTotal(), queue.pendingReviewFileIds().size()),
        converting_);
  });

  ops.on<c::ToggleTransactionSelected>(
      [this](const c::ReviewRowArgs& a) { state_.toggleTransactionSelected(a.tempId); });
  ops.on<c::ToggleAllSelected>([this] { state_.toggleAllSelected(); });
  ops.on<c::SelectLowConfidence>([this] { state_.selectLowConfidence(); });
  ops.on<c::SelectNonDuplicates>([this] { state_.selectNonDuplicates(); });
  ops.on<c::SelectByPaymentType>(
      [this](const c::ReviewPaymentTypeArgs& a) { state_.selectByPaymentType(a.payments); });
  ops.on<c::UpdateTransactionField>(
      [this](const c::ReviewFieldArgs& a) { updateField(a.tempId, a.field, a.value); });
  ops.on<c::ChangeCategory>([this](const c::ReviewCategoryArgs& a) {
    ReviewRow* row = state_.row(a.tempId);
    if (!row) return;
    // Compared before the update, which may write to the very row `row` points to. Choosing the
    // category a row already has raises no question.
    const bool changed = row->categoryId != a.categoryId;
    state_.updateTransactionField(a.tempId, ReviewField::Category, a.categoryId);
    if (changed) {
      state_.setCorrectionPrompt(
          CorrectionPrompt{row->merchantNormalized, row->merchant, a.categoryId, a.tempId});
    }
  });
  ops.on<c::AnswerCorrection>(
      [this](const c::ReviewAnswerArgs& a) { answerCorrection(a.applyToAll); });
  ops.on<c::ApplyCorrectionToAll>([this](const c::ReviewMerchantCategoryArgs& a) {
    state_.applyCorrectionToAll(a.merchantNormalized, a.categoryId);
  });
  ops.on<c::SetCorrectionPrompt>(
      [this](const c::ReviewPromptArgs& a) { state_.setCorrectionPrompt(a.correctionPrompt); });
  ops.on<c::BulkUpdateCategory>(
      [this](const c::ReviewBulkCategoryArgs& a) { state_.bulkUpdateCategory(a.categoryId); });
  ops.on<c::RemoveSelectedTransactions>([this] { state_.removeSelectedTransactions(); });
  ops.on<c::SetDuplicateResolution>([this](const c::ReviewDuplicateArgs& a) {
    state_.setDuplicateResolution(a.tempId, a.resolution);
  });
  ops.on<c::SetEditingField>(
      [this](const c::ReviewEditingArgs& a) { state_.setEditingField(a.tempId, a.field); });
  ops.on<c::UpdateMerchantNormalized>([this](const c::ReviewMerchantArgs& a) {
    state_.updateMerchantNormalized(a.tempId, a.merchantNormalized);
  });
  ops.on<c::SetTransactionReimbursedAmount>([this](const c::ReviewReimbursedArgs& a) {
    state_.setTransactionReimbursedAmount(a.tempId, a.amount);
  });
  ops.on<c::BulkSetReimbursed>([this] { state_.bulkSetReimbursed(); });
  ops.on<c::SelectExistingAccount>(
      [this](const c::ReviewAccountKeyArgs& a) { state_.selectExistingAccount(a.accountKey); });
  ops.on<c::SwitchToNewAccount>([this] { state_.switchToNewAccount(); });
  ops.on<c::UpdateNewAccountField>(
      [this](const c::ReviewNewAccountArgs& a) { state_.updateNewAccountField(a.field, a.value); });
  ops.on<c::SetAccountSelection>([this](const c::ReviewAccountSelectionArgs& a) {
    state_.setAccountSelection(a.accountSelection);
  });
  ops.on<c::SetStatementCurrency>(
      [this](const c::ReviewCurrencyArgs& a) { setStatementCurrency(a.currency); });
  ops.on<c::SaveImport>([this] { saveImport(); });
  ops.on<c::CancelImport>([this] { cancelImport(); });
  ops.on<c::LeaveReview>([this] { leaveReview(); });
  ops.on<c::ResetReview>([this] { resetReview(); });
}

void ReviewArea::updateField(const std::string& tempId, ReviewField field,
                             const std::string& value) {
  state_.updateTransactionField(tempId, field, value);
  // Corrections and learned rules go by the normalized name. Without this step an edited merchant
  // would still be matched under its old one.
  if (field == ReviewField::Merchant) {
    state_.updateMerchantNormalized(tempId, normalizeMerchant(value));
  }
}

void ReviewArea::answerCorrection(bool applyToAll) {
  const auto prompt = state_.correctionPrompt();
  // An answer with no open question is ignored, such as a second click after the first one closed
  // it.
  if (!prompt) return;
  if (applyToAll) {
    // The rows take the category first; a failure to store the rule leaves them so and the
    // question open for another try.
    state_.applyCorrectionToAll(prompt->merchantNormalized, prompt->newCategoryId);
    // A blank merchant name gives a rule nothing to match, so the rows change and no rule is
    // stored.
    if (!trimWhiteSpace(prompt->merchantNormalized).empty()) {
      try {
        const MerchantRule rule = learnRuleFromCorrection(
            env_.database, env_.clock, prompt->merchantNormalized, prompt->newCategoryId);
        state_.applyLearnedRule(rule.id, prompt->merchantNormalized, rule.categoryId);
      } catch (const std::exception& e) {
        log::error("[Review] Failed to learn rule from correction:", e.what());
        throw;
      }
    }
  }
  state_.setCorrectionPrompt(std::nullopt);
}

// Changes the currency in state_ at once and converts the amounts in the background, with
// converting_ set until the results are in. A saved review is refused, because its amounts have
// already been committed.
void ReviewArea::setStatementCurrency(const std::string& code) {
  if (!isCurrencyCode(code)) throw Error("Not a currency code: " + code);
  if (state_.statements().empty()) return;
  if (state_.saveStatus() == SaveStatus::Saving || state_.saveStatus() == SaveStatus::Success) {
    throw Error("This review has already been saved");
  }
  const std::string base = baseCurrencySetting(env_.database);
  state_.setStatementCurrency(code);
  std::vector<ForeignAmount> rows;
  // Fills `rows` with the amounts and returns the ids they belong to. The amounts go out to be
  // converted while the ids wait in the callback, where applyConversion brings the two together
  // again.
  std::vector<std::string> ids = state_.rowsToConvert(rows);
  const uint64_t generation = generation_;
  // The generation tells reviews apart, this number the currency choices within one. If EUR starts
  // run 1 and GBP then starts run 2, the late result of run 1 no longer matches and is dropped.
  const uint64_t conversion = ++conversion_;
  converting_ = true;
  // Without a worker the conversion still runs as a task of its own, but on the app thread.
  // Without a rate service, asking for a rate throws.
  const PostTask toWorker =
      env_.runOnWorker ? env_.runOnWorker
                       : PostTask([this](auto task) { env_.appThread.post(std::move(task)); });
  const RateFetcher fetch =
      env_.fetchRate ? env_.fetchRate
                     : RateFetcher([](const std::string& from, const std::string& to,
                                      const std::string& date) -> double {
                         throw Error("No rate service for " + from + " → " + to + " on " + date);
                       });
  resolveStatementAmountsInBackground(
      [this]() -> Database& { return env_.database.getDatabase(); }, fetch, code, base,
      std::move(rows), toWorker,
      [this](std::function<void()> task) { env_.appThread.post(std::move(task)); },
      [this, ids = std::move(ids), generation, conversion](std::vector<ForeignAmount> converted) {
        // A stale run leaves converting_ alone too: a newer conversion may still be under way and
        // clears the flag itself.
        if (generation != generation_ || conversion != conversion_) return;
        converting_ = false;
        state_.applyConversion(ids, converted);
      });
}

std::vector<std::string> ReviewArea::reviewedFileIds() const {
  std::vector<std::string> ids;
  for (const ReviewStatement& s : state_.statements()) ids.push_back(s.fileId);
  return ids;
}

void ReviewArea::resetReview() {
  state_.resetReview();
  ++generation_;
  // Has to be cleared here, since a conversion from the old generation returns before it reaches
  // the flag.
  converting_ = false;
}

// Returns false when there is nothing to review and lets errors from the preparation through. In
// both cases the review on show is left as it was, because state_ is not touched until the new one
// is ready.
bool ReviewArea::installReview(const std::vector<std::string>& fileIds) {
  std::vector<ReviewSource> sources;
  for (const std::string& id : fileIds) {
    const ImportFileEntry* e = env_.queue.find(id);
    // A file without a parsed statement or a statement id is left out, and the others are still
    // reviewed.
    if (!e || !e->parsedStatement || !e->statementId) continue;
    // Holds a pointer into the queue's entry, so the queue must not change before prepareReview
    // has read the sources.
    sources.push_back({e->id, *e->statementId, &*e->parsedStatement, e->reimport});
  }
  std::optional<PreparedReview> prepared = prepareReview(env_.database, sources);
  if (!prepared) return false;
  // Raised after the preparation has succeeded. Any earlier, a failed attempt would discard a
  // conversion still running for the review that stays.
  ++generation_;
  converting_ = false;
  state_.setReviewData(std::move(prepared->statements), std::move(prepared->rows),
                       std::move(prepared->categories), env_.clock.nowIso(),
                       prepared->parsedTransactionCount);
  state_.setAccountSelection(std::move(prepared->accountSelection));
  return true;
}

// Turns an exception into a general toast and false. openNextReview calls installReview directly
// instead, because its own toast needs the file and the error text.
bool ReviewArea::initializeReview(const std::vector<std::string>& fileIds) {
  try {
    return installReview(fileIds);
  } catch (const std::exception& e) {
    log::error("[Review] Failed to initialize review:", e.what());
    env_.errorToast(kInitializeReviewFailedToast);
    return false;
  }
}

void ReviewArea::openRequested(const std::vector<std::string>& fileIds) {
  if (fileIds.empty()) return;
  // A review of several files is known to the queue by the first of them.
  env_.queue.setActiveReviewFileId(fileIds.front());
  // Asked for: the review shows even when it could not be prepared, empty rather than with
  // the rows of another one.
  if (!initializeReview(fileIds)) state_.resetReview();
}

bool ReviewArea::openNextReview() {
  ImportQueue& queue = env_.queue;
  // A file whose review cannot be prepared is skipped, and the user told which and why; the
  // files after it keep their turn.
  while (std::optional<std::string> next = queue.advanceReviewQueue()) {
    try {
      // False moves on without a word, an exception moves on with a toast. With A, B and C queued,
      // where A throws and B has no statement, the user is told about A and sees C.
      if (installReview({*next})) {
        queue.setActiveReviewFileId(*next);
        return true;
      }
    } catch (const std::exception& e) {
      log::error("[Review] Failed to initialize review:", e.what());
      const ImportFileEntry* entry = queue.find(*next);
      env_.errorToast(skippedReviewToast(entry ? entry->file.name : *next, e.what()));
    }
  }
  queue.clearReviewQueue();
  queue.setActiveReviewFileId(std::nullopt);
  // Tells the caller that no review is open: afterSave then goes to the Transactions page, and
  // cancelImport clears the file list.
  return false;
}

void ReviewArea::saveImport() {
  // The Error status passes, so a failed save can be tried again. Saving and Success do not, which
  // keeps the same rows from being committed twice.
  if (state_.saveStatus() == SaveStatus::Saving || state_.saveStatus() == SaveStatus::Success) {
    throw Error("This review is already being saved");
  }
  state_.setSaveStatus(SaveStatus::Saving);
  state_.setSaveProgress(SaveProgress::SavingTransactions);
  // This failure and the one caught below are reported through state_ and not thrown, so the
  // operation itself succeeds and the page learns of the error from the published review.
  if (state_.statements().empty()) {
    state_.setSaveStatus(SaveStatus::Error);
    state_.setSaveError("No statement ID found.");
    return;
  }
  try {
    DatabaseService& db = env_.database;
    // Read at the moment of saving, so a change made to the setting during the review still
    // counts.
    const bool excludeTransfers = loadSettings(env_.stores).excludeCreditCardPaymentsOnImport;
    const CommitResult result = commitReview(
        db, state_, excludeTransfers, transferCategoryIds(listCategories(db)), env_.clock.nowIso());
    state_.setSaveProgress(SaveProgress::Finalizing);
    state_.setSaveStatus(SaveStatus::Success);
    state_.setSuccessSummary(SuccessSummary{result.count, result.statementCount});
    // Not two seconds later: the commit may have replaced rows the Transactions page still
    // shows. A task of its own, so the success screen does not wait for it.
    env_.appThread.post([this] {
      env_.events.transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
    });
  } catch (const std::exception& e) {
    log::error("Failed to save import:", e.what());
    state_.setSaveStatus(SaveStatus::Error);
    state_.setSaveProgress(std::nullopt);
    state_.setSaveError(std::string(e.what()));
    env_.errorToast(kSaveFailedToast);
    return;
  }
  // Both are taken now, because state_ may hold another review when the timer fires.
  const uint64_t generation = generation_;
  std::vector<std::string> fileIds = reviewedFileIds();
  if (cleanupTimer_) timers_->cancel(cleanupTimer_);
  cleanupTimer_ = timers_->postDelayed(kCleanupDelay, [this, generation, fileIds] {
    // Zero means that no timer is waiting; the destructor then has nothing to cancel.
    cleanupTimer_ = 0;
    afterSave(generation, fileIds);
  });
}

void ReviewArea::afterSave(uint64_t generation, std::vector<std::string> fileIds) {
  // The saved review may already have been left and another one opened: that one stays.
  const bool stillShown = generation == generation_;
  // stillShown is worked out before this call, which raises generation_ and would make the
  // comparison fail.
  if (stillShown) resetReview();
  // Announced even when the review has been left, since its rows are stored either way. A review
  // saved at generation 4 and then left is at 5: listeners hear of the commit, but nothing is
  // reset or opened.
  env_.events.statementsCommitted.publish(StatementsCommitted{std::move(fileIds)});
  if (!stillShown) return;
  if (!openNextReview()) {
    env_.events.navigateTo.publish(NavigateTo{PageId::Transactions, false});
  }
}

void ReviewArea::cancelImport() {
  // Until the clean-up clears it, a saved review is still shown: cancelling it would delete
  // what was just stored.
  if (state_.saveStatus() == SaveStatus::Saving || state_.saveStatus() == SaveStatus::Success) {
    throw Error("This review has already been saved and can no longer be cancelled");
  }
  // A statement read again stays as it was, with its transactions.
  std::vector<std::string> statementIds;
  for (const ReviewStatement& s : state_.statements()) {
    if (!s.reimport) statementIds.push_back(s.statementId);
  }
  try {
    // Deleting comes first. If it throws, the review stays as it was and nothing has been
    // announced, so the user can cancel again.
    discardStatements(env_.database, statementIds);
  } catch (const std::exception& e) {
    log::error("[Review] Failed to cancel import:", e.what());
    throw;
  }
  // reviewedFileIds reads state_, so this has to come before the reset. It names every file of the
  // review, while the statement ids leave out those read again.
  env_.events.statementsRemoved.publish(
      StatementsRemoved{std::move(statementIds), reviewedFileIds()});
  resetReview();
  if (!openNextReview()) {
    ImportQueue& queue = env_.queue;
    // Taken before clearFiles so that it can be put back afterwards.
    const bool working = queue.isProcessing();
    queue.clearFiles();
    queue.setIsProcessing(working);  // work still running stays visible
  }
}

// Closes the review without deleting its statements or opening the next file. After a save it also
// raises the generation, so the clean-up still to come leaves the screen alone.
void ReviewArea::leaveReview() {
  resetReview();
  env_.queue.setActiveReviewFileId(std::nullopt);
}

}  // namespace kesto
