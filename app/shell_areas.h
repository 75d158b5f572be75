#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/contract/shell.h"
#include "app/feedback.h"
#include "app/navigation.h"
#include "app/operations.h"
#include "app/toasts.h"
#include "app/window_state.h"

namespace kesto {

class AppCore;

// The areas and operations of the shell: `app`, `navigation`, `toast`, `feedback`, the
// window-state persistence and the host operations the page calls (opening links, logging).
class ShellAreas {
 public:
  explicit ShellAreas(AppCore& core);
  ~ShellAreas();

  void registerAll();
  // Start-up of the application layer, on the app thread.
  void startUp();

  Navigation& navigation() { return navigation_; }
  Toasts& toasts() { return toasts_; }
  FeedbackState& feedback() { return feedback_; }
  StartStatus status() const { return status_; }

 private:
  void registerOperations();
  void submitFeedback(const contract::SubmitFeedbackArgs& args,
                      Reply<contract::SubmitFeedbackResult> done);
  std::string installationId();
  AppCore& core_;
  StartStatus status_ = StartStatus::Starting;
  std::optional<std::string> startError_;
  Navigation navigation_;
  Toasts toasts_;
  FeedbackState feedback_;
  std::unique_ptr<WindowStatePersistence> windowState_;
};

}  // namespace kesto
