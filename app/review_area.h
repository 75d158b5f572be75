#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/executor.h"
#include "import/review_state.h"

namespace kesto {

class AppCore;

// The `review` area: the rows of the statements under review, their editing, and the commit
// or the abandon. Operations "review/<name>" (see registerAll). The review queue itself lives
// in the `import` area.
class ReviewArea {
 public:
  static constexpr std::chrono::milliseconds kCleanupDelay{2000};

  explicit ReviewArea(AppCore& core);
  ~ReviewArea();  // cancels a pending clean-up
  ReviewArea(const ReviewArea&) = delete;
  ReviewArea& operator=(const ReviewArea&) = delete;

  void registerAll();
  ReviewState& state() { return state_; }
  // The clean-up after a save runs on these timers (the app thread unless a test lends its
  // own, driven on the app thread).
  void setTimers(Executor& timers) { timers_ = &timers; }

  // Prepares one review of the queue entries; false (logged, toast shown) when it failed or
  // none of them is parsed, and the review state is then unchanged.
  bool initializeReview(const std::vector<std::string>& fileIds);
  // Opens the next pending review of the queue, skipping (with a toast naming it) each file
  // whose review fails to prepare; false (and the queue cleared) when none opens.
  bool openNextReview();
  void saveImport();
  void cancelImport();
  // Escape / back: the review goes, nothing is saved or deleted.
  void leaveReview();

 private:
  void registerOperations();
  // initializeReview without the reporting: throws what the preparation threw.
  bool installReview(const std::vector<std::string>& fileIds);
  void afterSave(uint64_t generation, std::vector<std::string> fileIds);
  std::vector<std::string> reviewedFileIds() const;

  AppCore& core_;
  ReviewState state_;
  Executor* timers_;
  TimerId cleanupTimer_ = 0;
  // Bumped whenever another review is installed, so a late clean-up leaves a newer one alone.
  uint64_t generation_ = 0;
};

}  // namespace kesto
