#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/update_notice.h"
#include "app/updater.h"
#include "common/json.h"

namespace kesto {

class AppCore;

// The `updateNotice` area and the update operations over the host's updater:
//  - "updateNotice/loadUpdateNotice", "dismissUpdateNotice", "runUpdateAction",
//    "finishUpdate", and one setter per field ("setUpdateNotice" { notice }, …);
//  - "updateNotice/checkForUpdate" (UpdateInfo or null), "downloadAndInstallUpdate"
//    (true or false; progress lands in `percentComplete`), "restartApp",
//    "openUpdatePage" { url }.
// The snapshot also carries `canInstall` and `view`, what the banner and the overlay show.
class UpdateNoticeArea {
 public:
  explicit UpdateNoticeArea(AppCore& core);

  void registerAll();
  Json toJson() const;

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
  void registerOperations();
  bool canInstallByItself() const;
  std::string runningVersion() const;

  AppCore& core_;
  std::optional<UpdateNotice> notice_;
  std::optional<std::string> dismissedVersion_;
  std::string installStage_ = "idle";
  int percentComplete_ = 0;
  std::optional<UpdateRelease> heldUpdate_;
  bool downloading_ = false;
};

}  // namespace kesto
