#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_events.h"
#include "app/contract/shell.h"
#include "app/feedback.h"
#include "app/host.h"
#include "app/navigation.h"
#include "app/operations.h"
#include "app/toasts.h"
#include "app/window_state.h"
#include "common/clock.h"
#include "common/executor.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"

namespace kesto {

class StateHub;

// What the shell needs from the rest of the core and from the host.
struct ShellEnvironment {
  std::string osType;
  bool browserMode = false;
  Opener* opener = nullptr;      // null where links cannot be opened
  HostWindow* window = nullptr;  // null in browser mode
  std::filesystem::path dataDir;
  std::string feedbackUrl;  // empty when feedback is not switched on
  const Clock& clock;
  Executor& appThread;
  WorkerPool& workers;
  DatabaseService& database;
  KeyValueStores& stores;
  // The page changes other areas ask for.
  AppEvents& events;
  // Reads the user's settings; runs beside the database's start-up.
  std::function<void()> loadSettings;
  // Brings the database copies of the settings up to date once the database is open.
  std::function<void()> repairSettingsCopies;
};

// The areas and operations of the shell: `app`, `navigation`, `toast`, `feedback`, the
// window-state persistence and the host operations the page calls (opening links, logging).
class ShellAreas {
 public:
  explicit ShellAreas(ShellEnvironment env);
  ~ShellAreas();

  void registerWith(OperationRegistry& ops, StateHub& state);
  // Start-up of the application layer, on the app thread.
  void startUp();

  Navigation& navigation() { return navigation_; }
  Toasts& toasts() { return toasts_; }
  FeedbackState& feedback() { return feedback_; }
  StartStatus status() const { return status_; }

 private:
  void registerOperations(OperationRegistry& ops);
  void submitFeedback(const contract::SubmitFeedbackArgs& args,
                      Reply<contract::SubmitFeedbackResult> done);
  std::string installationId();
  ShellEnvironment env_;
  StartStatus status_ = StartStatus::Starting;
  std::optional<std::string> startError_;
  Navigation navigation_;
  Toasts toasts_;
  FeedbackState feedback_;
  std::unique_ptr<WindowStatePersistence> windowState_;
};

}  // namespace kesto
