#include "app/review_area.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/app_core.h"
#include "app/import_area.h"
#include "app/shell_areas.h"
#include "app/transactions_area.h"
#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "categorization/rule_application.h"
#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "import/import_errors.h"
#include "import/statement_commit.h"
#include "storage/category_store.h"
#include "storage/settings_store.h"

namespace kesto {
namespace {

const Json& arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name)) {
    throw Error(std::string("Missing argument \"") + name + "\"");
  }
  return args.at(name);
}

double argNumber(const Json& args, const char* name) {
  const Json& value = arg(args, name);
  if (!value.is_number()) throw Error(std::string("Argument \"") + name + "\" must be a number");
  return value.get<double>();
}

// An amount typed into the cell: a number, or text that reads wholly as one; none otherwise.
std::optional<double> amountValue(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string text = trimWhiteSpace(value.get<std::string>());
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double number = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(number)) return std::nullopt;
    return number;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

ReviewArea::ReviewArea(AppCore& core) : core_(core), timers_(&core.executor()) {}

ReviewArea::~ReviewArea() {
  if (cleanupTimer_) timers_->cancel(cleanupTimer_);
}

void ReviewArea::registerAll() {
  core_.state().addArea("review", [this] {
    const ImportQueue& queue = core_.imports().queue();
    return state_.toJson(
        reviewQueueLabel(queue.reviewQueueTotal(), queue.pendingReviewFileIds().size()));
  });
  registerOperations();
}

std::vector<std::string> ReviewArea::reviewedFileIds() const {
  std::vector<std::string> ids;
  for (const ReviewStatement& s : state_.statements()) ids.push_back(s.fileId);
  return ids;
}

bool ReviewArea::installReview(const std::vector<std::string>& fileIds) {
  const ImportQueue& queue = core_.imports().queue();
  std::vector<ReviewSource> sources;
  for (const std::string& id : fileIds) {
    const ImportFileEntry* e = queue.find(id);
    if (!e || !e->parsedStatement || !e->statementId) continue;
    sources.push_back({e->id, *e->statementId, &*e->parsedStatement, e->reimport});
  }
  std::optional<PreparedReview> prepared = prepareReview(core_.database(), sources);
  if (!prepared) return false;
  ++generation_;
  state_.setReviewData(std::move(prepared->statements), std::move(prepared->rows),
                       std::move(prepared->categories), core_.clock().nowIso(),
                       prepared->parsedTransactionCount);
  state_.setAccountSelection(std::move(prepared->accountSelection));
  return true;
}

bool ReviewArea::initializeReview(const std::vector<std::string>& fileIds) {
  try {
    return installReview(fileIds);
  } catch (const std::exception& e) {
    log::error("[Review] Failed to initialize review:", e.what());
    core_.shell().toasts().show(ToastType::Error, kInitializeReviewFailedToast);
    return false;
  }
}

bool ReviewArea::openNextReview() {
  ImportQueue& queue = core_.imports().queue();
  // A file whose review cannot be prepared is skipped, and the user told which and why; the
  // files after it keep their turn.
  while (std::optional<std::string> next = queue.advanceReviewQueue()) {
    try {
      if (installReview({*next})) {
        queue.setActiveReviewFileId(*next);
        return true;
      }
    } catch (const std::exception& e) {
      log::error("[Review] Failed to initialize review:", e.what());
      const ImportFileEntry* entry = queue.find(*next);
      core_.shell().toasts().show(ToastType::Error,
                                  skippedReviewToast(entry ? entry->file.name : *next, e.what()));
    }
  }
  queue.clearReviewQueue();
  queue.setActiveReviewFileId(std::nullopt);
  return false;
}

void ReviewArea::saveImport() {
  if (state_.saveStatus() == "saving" || state_.saveStatus() == "success") {
    throw Error("This review is already being saved");
  }
  state_.setSaveStatus("saving");
  state_.setSaveProgress("saving_transactions");
  if (state_.statements().empty()) {
    state_.setSaveStatus("error");
    state_.setSaveError("No statement ID found.");
    return;
  }
  try {
    DatabaseService& db = core_.database();
    const bool excludeTransfers = loadSettings(core_.stores()).excludeCreditCardPaymentsOnImport;
    const CommitResult result =
        commitReview(db, state_, excludeTransfers, transferCategoryIds(listCategories(db)),
                     core_.clock().nowIso());
    state_.setSaveProgress("finalizing");
    state_.setSaveStatus("success");
    state_.setSuccessSummary(SuccessSummary{result.count, result.statementCount});
    // Not two seconds later: the commit may have replaced rows the Transactions page still
    // shows. A task of its own, so the success screen does not wait for it.
    core_.executor().post([this] {
      core_.appEvents().transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
    });
  } catch (const std::exception& e) {
    log::error("Failed to save import:", e.what());
    state_.setSaveStatus("error");
    state_.setSaveProgress(std::nullopt);
    state_.setSaveError(std::string(e.what()));
    core_.shell().toasts().show(ToastType::Error, kSaveFailedToast);
    return;
  }
  const uint64_t generation = generation_;
  std::vector<std::string> fileIds = reviewedFileIds();
  if (cleanupTimer_) timers_->cancel(cleanupTimer_);
  cleanupTimer_ = timers_->postDelayed(kCleanupDelay, [this, generation, fileIds] {
    cleanupTimer_ = 0;
    afterSave(generation, fileIds);
  });
}

void ReviewArea::afterSave(uint64_t generation, std::vector<std::string> fileIds) {
  ImportArea& imports = core_.imports();
  // The saved review may already have been left and another one opened: that one stays.
  const bool stillShown = generation == generation_;
  if (stillShown) {
    state_.resetReview();
    ++generation_;
  }
  imports.queue().removeFiles(fileIds);
  imports.refreshImportLists();
  if (!stillShown) return;
  if (!openNextReview()) {
    core_.shell().navigation().navigateWithoutHistory(PageId::Transactions);
  }
}

void ReviewArea::cancelImport() {
  // Until the clean-up clears it, a saved review is still shown: cancelling it would delete
  // what was just stored.
  if (state_.saveStatus() == "saving" || state_.saveStatus() == "success") {
    throw Error("This review has already been saved and can no longer be cancelled");
  }
  // A statement read again stays as it was, with its transactions.
  std::vector<std::string> statementIds;
  for (const ReviewStatement& s : state_.statements()) {
    if (!s.reimport) statementIds.push_back(s.statementId);
  }
  const std::vector<std::string> fileIds = reviewedFileIds();
  try {
    discardStatements(core_.database(), statementIds);
  } catch (const std::exception& e) {
    log::error("[Review] Failed to cancel import:", e.what());
    throw;
  }
  core_.imports().forgetDeletedStatements(statementIds);
  state_.resetReview();
  ++generation_;
  ImportArea& imports = core_.imports();
  imports.queue().removeFiles(fileIds);
  if (!openNextReview()) {
    const bool working = imports.queue().isProcessing();
    imports.queue().clearFiles();
    imports.queue().setIsProcessing(working);  // work still running stays visible
  }
  imports.refreshImportLists();
}

void ReviewArea::leaveReview() {
  state_.resetReview();
  ++generation_;
  core_.imports().queue().setActiveReviewFileId(std::nullopt);
}

void ReviewArea::registerOperations() {
  OperationRegistry& ops = core_.registry();
  const auto add = [&ops](const std::string& name, std::function<void(const Json&)> fn) {
    ops.addSync(name, [fn](const Json& args) {
      fn(args);
      return Json(nullptr);
    });
  };
  add("review/toggleTransactionSelected",
      [this](const Json& a) { state_.toggleTransactionSelected(argString(a, "tempId")); });
  add("review/toggleAllSelected", [this](const Json&) { state_.toggleAllSelected(); });
  add("review/selectLowConfidence", [this](const Json&) { state_.selectLowConfidence(); });
  add("review/selectNonDuplicates", [this](const Json&) { state_.selectNonDuplicates(); });
  add("review/selectByPaymentType",
      [this](const Json& a) { state_.selectByPaymentType(argBool(a, "payments")); });
  add("review/updateTransactionField", [this](const Json& a) {
    const std::string tempId = argString(a, "tempId");
    const std::string field = argString(a, "field");
    const Json& value = arg(a, "value");
    if (field == "amount") {
      // Text that is not a number is ignored; the cell just closes.
      if (auto amount = amountValue(value)) {
        state_.updateTransactionField(tempId, field, *amount);
      } else {
        state_.setEditingField(tempId, std::nullopt);
      }
      return;
    }
    state_.updateTransactionField(tempId, field, value);
    if (field == "merchant") {
      state_.updateMerchantNormalized(tempId, normalizeMerchant(value.get<std::string>()));
    }
  });
  add("review/changeCategory", [this](const Json& a) {
    const std::string tempId = argString(a, "tempId");
    const std::string categoryId = argString(a, "categoryId");
    ReviewRow* row = state_.row(tempId);
    if (!row) return;
    const bool changed = row->categoryId != categoryId;
    state_.updateTransactionField(tempId, "category", categoryId);
    if (changed) {
      state_.setCorrectionPrompt(
          CorrectionPrompt{row->merchantNormalized, row->merchant, categoryId, tempId});
    }
  });
  add("review/answerCorrection", [this](const Json& a) {
    const bool applyToAll = argBool(a, "applyToAll");
    const auto prompt = state_.correctionPrompt();
    if (!prompt) return;
    if (applyToAll) {
      // The rows take the category first; a failure to store the rule leaves them so and the
      // question open for another try.
      state_.applyCorrectionToAll(prompt->merchantNormalized, prompt->newCategoryId);
      if (!trimWhiteSpace(prompt->merchantNormalized).empty()) {
        try {
          const MerchantRule rule = learnRuleFromCorrection(
              core_.database(), core_.clock(), prompt->merchantNormalized, prompt->newCategoryId);
          state_.applyLearnedRule(rule.id, prompt->merchantNormalized, rule.categoryId);
        } catch (const std::exception& e) {
          log::error("[Review] Failed to learn rule from correction:", e.what());
          throw;
        }
      }
    }
    state_.setCorrectionPrompt(std::nullopt);
  });
  add("review/applyCorrectionToAll", [this](const Json& a) {
    state_.applyCorrectionToAll(argString(a, "merchantNormalized"), argString(a, "categoryId"));
  });
  add("review/setCorrectionPrompt", [this](const Json& a) {
    const Json& value = arg(a, "correctionPrompt");
    state_.setCorrectionPrompt(value.is_null() ? std::nullopt
                                               : std::optional(CorrectionPrompt::fromJson(value)));
  });
  add("review/bulkUpdateCategory",
      [this](const Json& a) { state_.bulkUpdateCategory(argString(a, "categoryId")); });
  add("review/removeSelectedTransactions",
      [this](const Json&) { state_.removeSelectedTransactions(); });
  add("review/setDuplicateResolution", [this](const Json& a) {
    state_.setDuplicateResolution(argString(a, "tempId"), argString(a, "resolution"));
  });
  add("review/setEditingField", [this](const Json& a) {
    const Json& field = arg(a, "field");
    state_.setEditingField(
        argString(a, "tempId"),
        field.is_null() ? std::nullopt : std::optional<std::string>(argString(a, "field")));
  });
  add("review/updateMerchantNormalized", [this](const Json& a) {
    state_.updateMerchantNormalized(argString(a, "tempId"), argString(a, "merchantNormalized"));
  });
  add("review/setTransactionReimbursedAmount", [this](const Json& a) {
    state_.setTransactionReimbursedAmount(argString(a, "tempId"), argNumber(a, "amount"));
  });
  add("review/bulkSetReimbursed", [this](const Json&) { state_.bulkSetReimbursed(); });
  add("review/selectExistingAccount",
      [this](const Json& a) { state_.selectExistingAccount(argString(a, "accountKey")); });
  add("review/switchToNewAccount", [this](const Json&) { state_.switchToNewAccount(); });
  add("review/updateNewAccountField", [this](const Json& a) {
    state_.updateNewAccountField(argString(a, "field"), argString(a, "value"));
  });
  add("review/setAccountSelection", [this](const Json& a) {
    const Json& value = arg(a, "accountSelection");
    state_.setAccountSelection(value.is_null() ? std::nullopt
                                               : std::optional(AccountSelection::fromJson(value)));
  });
  add("review/saveImport", [this](const Json&) { saveImport(); });
  add("review/cancelImport", [this](const Json&) { cancelImport(); });
  add("review/leaveReview", [this](const Json&) { leaveReview(); });
  add("review/resetReview", [this](const Json&) {
    state_.resetReview();
    ++generation_;
  });
}

}  // namespace kesto
