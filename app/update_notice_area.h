#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/host.h"
#include "app/toasts.h"
#include "app/update_notice.h"
#include "app/updater.h"
#include "common/clock.h"
#include "common/executor.h"
#include "storage/kv_store.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// What the update notice needs from the rest of the core; the host's services it uses are
// null where the host offers none.
struct UpdateNoticeEnvironment {
  std::string noticeUrl;  // the notice service; empty when there is none
  std::string platform;   // the host's system, sent to the notice service
  Updater* updater = nullptr;
  Opener* opener = nullptr;
  ProcessControl* process = nullptr;
  KeyValueStores& stores;  // the dismissed version, in the cache
  const Clock& clock;
  Executor& appThread;
  WorkerPool& workers;
  Toasts& toasts;
};

// The `updateNotice` area and the update operations over the host's updater:
// the notice, its dismissal and the button of the banner and the overlay; checking for,
// installing and restarting into an update; one setter per field (app/contract/update_notice.h).
class UpdateNoticeArea {
 public:
  explicit UpdateNoticeArea(UpdateNoticeEnvironment env);

  void registerWith(OperationRegistry& ops, StateHub& state);
  UpdateNoticeState state() const;

  // Once per run, after the database is ready: the notice first; when it brings nothing to
  // show, the updater, whose find is announced with a toast.
  void startUpCheck();

  void loadUpdateNotice(std::function<void(NoticeSeverity)> done);
  void dismissUpdateNotice();
  // Any failure gives none and forgets a kept update.
  void checkForUpdate(std::function<void(std::optional<UpdateRelease>)> done);
  // False at once when no update is kept or a download already runs.
  void downloadAndInstallUpdate(std::function<void(int percent)> progress,
                                std::function<void(bool)> done);
  void runUpdateAction(std::function<void()> done);
  void openUpdatePage(const std::optional<std::string>& url);
  void restartApp();

 private:
  void registerOperations(OperationRegistry& ops);
  bool canInstallByItself() const;
  std::string runningVersion() const;

  UpdateNoticeEnvironment env_;
  std::optional<UpdateNotice> notice_;
  std::optional<std::string> dismissedVersion_;
  UpdateStage installStage_ = UpdateStage::Idle;
  int64_t percentComplete_ = 0;
  std::optional<UpdateRelease> heldUpdate_;
  bool downloading_ = false;
};

}  // namespace kesto
