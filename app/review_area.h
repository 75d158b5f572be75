#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "common/clock.h"
#include "common/executor.h"
#include "currency/foreign_amount.h"
#include "import/import_queue.h"
#include "import/review_state.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// What the review area needs from the rest of the core; tests lend their own.
struct ReviewEnvironment {
  DatabaseService& database;
  const Clock& clock;
  KeyValueStores& stores;  // the import settings
  // Tasks after an operation, and the clean-up after a save unless setTimers lends others.
  Executor& appThread;
  // The import queue, shared with the import area: the files under review and the queue of
  // reviews still to open.
  ImportQueue& queue;
  // Heard: review requests. Published: the outcome of a review, the rows it changed, and the
  // Transactions page once the last review of a queue is saved.
  AppEvents& events;
  std::function<void(const std::string&)> errorToast;
  // Rates for a change of the statements' currency: fetched by `fetchRate` on tasks handed
  // to `runOnWorker`. Without them only the cached rates serve.
  RateFetcher fetchRate;
  PostTask runOnWorker;
};

// The `review` area: the rows of the statements under review, their editing, and the commit
// or the abandon (app/contract/review.h). Reviews open when the import asks for them
// (ReviewRequested, ReviewsQueued); what a commit or an abandon leaves to the import goes back
// as StatementsCommitted and StatementsRemoved.
class ReviewArea {
 public:
  static constexpr std::chrono::milliseconds kCleanupDelay{2000};

  explicit ReviewArea(ReviewEnvironment env);
  ~ReviewArea();  // cancels a pending clean-up
  ReviewArea(const ReviewArea&) = delete;
  ReviewArea& operator=(const ReviewArea&) = delete;

  void registerWith(OperationRegistry& ops, StateHub& state);
  // The clean-up after a save runs on these timers (the app thread unless a test lends its
  // own, driven on the app thread).
  void setTimers(Executor& timers) { timers_ = &timers; }

  // Escape / back, or data that is gone: the review goes, nothing is saved or deleted.
  void leaveReview();

 private:
  // One review of the entries, shown even when it cannot be prepared (then empty).
  void openRequested(const std::vector<std::string>& fileIds);
  // Prepares one review of the queue entries; false (logged, toast shown) when it failed or
  // none of them is parsed, and the review state is then unchanged.
  bool initializeReview(const std::vector<std::string>& fileIds);
  // Opens the next pending review of the queue, skipping (with a toast naming it) each file
  // whose review fails to prepare; false (and the queue cleared) when none opens.
  bool openNextReview();
  void saveImport();
  void cancelImport();
  // initializeReview without the reporting: throws what the preparation threw.
  bool installReview(const std::vector<std::string>& fileIds);
  void afterSave(uint64_t generation, std::vector<std::string> fileIds);
  std::vector<std::string> reviewedFileIds() const;
  void resetReview();
  void updateField(const std::string& tempId, ReviewField field, const std::string& value);
  void answerCorrection(bool applyToAll);
  // Converts every row again from the statements' (new) currency; the result applies only
  // to the review it was started for.
  void setStatementCurrency(const std::string& code);

  ReviewEnvironment env_;
  ReviewState state_;
  Executor* timers_;
  TimerId cleanupTimer_ = 0;
  // Bumped whenever another review is installed, so a late clean-up leaves a newer one alone.
  uint64_t generation_ = 0;
  // Bumped by each change of currency: only the latest conversion's rows are taken.
  uint64_t conversion_ = 0;
  bool converting_ = false;
};

}  // namespace kesto
