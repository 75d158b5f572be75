/*
 * Runs the notice request and the updater's calls on a worker, then posts each result to the app
 * thread, where the fields are updated and the callbacks run. Startup asks for the notice first
 * and turns to the updater only when its severity is None. The button's path is to check, keep the
 * release found, download and install it, and restart on the next press. A download works only on
 * a release that an earlier check has kept.
 */
#include "app/update_notice_area.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/operations.h"
#include "app/state_hub.h"
#include "common/config.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/cache_store.h"

namespace kesto {
namespace {

constexpr std::chrono::milliseconds kUpdateToastDuration{15000};

bool isWebUrl(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0;
}

// Leaves out the bundle's url and signature: the caller gets only the version, notes and date.
std::optional<UpdateInfo> updateInfo(const std::optional<UpdateRelease>& release) {
  if (!release) return std::nullopt;
  return UpdateInfo{release->version, release->notes, release->date};
}

}  // namespace

UpdateNoticeArea::UpdateNoticeArea(UpdateNoticeEnvironment env) : env_(std::move(env)) {}

void UpdateNoticeArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  // The hub receives a function instead of a snapshot, so each call reads the current fields. It
  // holds `this`, so the area must outlive its use.
  hub.publish<contract::UpdateNoticeArea>([this] { return state(); });
  registerOperations(ops);
}

bool UpdateNoticeArea::canInstallByItself() const {
  return env_.updater != nullptr;
}

std::string UpdateNoticeArea::runningVersion() const {
  return kAppVersion;
}

// The view is worked out anew on each call from the same fields that are returned beside it, so
// the two cannot disagree.
UpdateNoticeState UpdateNoticeArea::state() const {
  return {notice_,
          dismissedVersion_,
          installStage_,
          percentComplete_,
          canInstallByItself(),
          presentUpdateNotice(notice_, dismissedVersion_, installStage_, percentComplete_,
                              canInstallByItself(), runningVersion())};
}

void UpdateNoticeArea::registerOperations(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::LoadUpdateNotice>([this](Reply<NoticeSeverity> done) {
    loadUpdateNotice([done](NoticeSeverity severity) { done.ok(severity); });
  });
  ops.on<c::DismissUpdateNotice>([this] { dismissUpdateNotice(); });
  ops.on<c::RunUpdateAction>(
      [this](Reply<c::Empty> done) { runUpdateAction([done] { done.ok(); }); });
  ops.on<c::FinishUpdate>([this] { restartApp(); });
  ops.on<c::CheckForUpdate>([this](Reply<std::optional<UpdateInfo>> done) {
    checkForUpdate([done](std::optional<UpdateRelease> release) { done.ok(updateInfo(release)); });
  });
  // Only the percentage is tracked on this path; installStage_ stays as it is, unlike in
  // runUpdateAction.
  ops.on<c::DownloadAndInstallUpdate>([this](Reply<bool> done) {
    downloadAndInstallUpdate([this](int percent) { percentComplete_ = percent; },
                             [done](bool installed) { done.ok(installed); });
  });
  ops.on<c::RestartApp>([this] { restartApp(); });
  ops.on<c::OpenUpdatePage>([this](const c::UpdatePageArgs& args) { openUpdatePage(args.url); });

  ops.on<c::SetUpdateNotice>([this](const c::UpdateNoticeArgs& args) { notice_ = args.notice; });
  ops.on<c::SetDismissedUpdateVersion>(
      [this](const c::DismissedVersionArgs& args) { dismissedVersion_ = args.dismissedVersion; });
  ops.on<c::SetUpdateInstallStage>(
      [this](const c::InstallStageArgs& args) { installStage_ = args.installStage; });
  ops.on<c::SetUpdatePercentComplete>([this](const c::PercentCompleteArgs& args) {
    // Keeps the stored value within 0 to 100: 150 becomes 100 and -5 becomes 0.
    percentComplete_ = std::clamp<int64_t>(args.percentComplete, 0, 100);
  });
}

// A failed request and an empty service address also report None, so the updater is still asked
// when no notice could be had.
void UpdateNoticeArea::startUpCheck() {
  loadUpdateNotice([this](NoticeSeverity severity) {
    if (severity != NoticeSeverity::None) return;  // the notice itself informs the user
    checkForUpdate([this](std::optional<UpdateRelease> release) {
      if (!release) return;
      env_.toasts.show(ToastType::Info, "Version " + release->version + " is available.",
                       kUpdateToastDuration, ToastAction{"Open Settings", PageId::Settings});
    });
  });
}

// With no service address `done` runs before this returns; otherwise it runs later on the app
// thread. A failed request leaves notice_ and dismissedVersion_ as they were.
void UpdateNoticeArea::loadUpdateNotice(std::function<void(NoticeSeverity)> done) {
  const std::string url = env_.noticeUrl;
  if (url.empty()) {
    done(NoticeSeverity::None);
    return;
  }
  const std::string platform = env_.platform;
  // The task works on copies of the address and platform, but holds a bare `this`, so the area has
  // to outlive it.
  env_.workers.run([this, url, platform, done = std::move(done)] {
    std::optional<UpdateNotice> notice;
    std::string failure;
    try {
      notice = fetchUpdateNotice(url, kAppVersion, platform);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    env_.appThread.post([this, notice = std::move(notice), failure, done] {
      // Failure is told by the missing notice, not by the text, so an exception with an empty
      // message still counts as one.
      if (!notice) {
        log::error("[UpdateNotice] Check failed:", failure);
        done(NoticeSeverity::None);
        return;
      }
      // Read on the app thread when the answer is applied, so a dismissal made while the
      // request was running is not undone by a value read before it.
      const std::optional<CacheEntry> dismissed =
          readCacheEntry(env_.stores, kCacheKeyDismissedUpdateNotice);
      notice_ = notice;
      // Cleared first, so that a missing entry or one that is not a string leaves no dismissed
      // version instead of an old one.
      dismissedVersion_.reset();
      if (dismissed && dismissed->value.is_string()) {
        dismissedVersion_ = dismissed->value.get<std::string>();
      }
      done(notice->severity);
    });
  });
}

// The key comes from both the notice and the running version. The field is set before the cache is
// written, so state() already carries the dismissal even if the write throws.
void UpdateNoticeArea::dismissUpdateNotice() {
  if (!notice_) return;
  const std::string key = notice_->versionKey(runningVersion());
  dismissedVersion_ = key;
  writeCacheEntry(env_.stores, env_.clock, kCacheKeyDismissedUpdateNotice, key);
}

// Every outcome replaces heldUpdate_: a find is kept, while no updater, no newer release or an
// exception empties it. Without an updater `done` runs before this returns.
void UpdateNoticeArea::checkForUpdate(std::function<void(std::optional<UpdateRelease>)> done) {
  Updater* updater = env_.updater;
  if (!updater) {
    heldUpdate_.reset();
    done(std::nullopt);
    return;
  }
  env_.workers.run([this, updater, done = std::move(done)] {
    std::optional<UpdateRelease> release;
    std::string failure;
    try {
      release = updater->check();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    env_.appThread.post([this, release, failure, done] {
      if (!failure.empty()) log::error("[Updater] Check failed:", failure);
      heldUpdate_ = release;
      done(release);
    });
  });
}

// heldUpdate_ survives the download, so a failed one can be tried again without another check.
void UpdateNoticeArea::downloadAndInstallUpdate(std::function<void(int)> progress,
                                                std::function<void(bool)> done) {
  Updater* updater = env_.updater;
  if (!heldUpdate_ || !updater || downloading_) {
    done(false);
    return;
  }
  // Set before the work is queued and cleared by the closing task on the app thread, so a second
  // call in between is answered with false.
  downloading_ = true;
  // Percentages reach the app thread only when they change: one task per chunk would flood it.
  auto lastSent = std::make_shared<int>(-1);
  // The release is copied into the task, so a check that replaces heldUpdate_ meanwhile does not
  // change what is being installed.
  env_.workers.run([this, updater, release = *heldUpdate_, progress, lastSent, done] {
    DownloadPercentages percentages;
    auto onEvent = [&](const DownloadEvent& event) {
      const std::optional<int> percent = percentages.next(event);
      // lastSent starts at -1, so the 0 of "Started" passes. With a total of 1000 and chunks of 4,
      // the first chunk rounds 0.4 to 0 and is dropped; the second rounds 0.8 to 1 and is posted.
      if (!percent || *percent == *lastSent) return;
      *lastSent = *percent;
      env_.appThread.post([progress, value = *percent] { progress(value); });
    };
    std::string failure;
    try {
      updater->downloadAndInstall(release, onEvent);
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "unknown failure";
    }
    env_.appThread.post([this, failure, done] {
      downloading_ = false;
      if (!failure.empty()) log::error("[Updater] Download and install failed:", failure);
      done(failure.empty());
    });
  });
}

// Each path through here calls `done` once, whether the press restarts, opens the page, installs
// or does nothing.
void UpdateNoticeArea::runUpdateAction(std::function<void()> done) {
  // Tested before the notice, so a finished install can be restarted into even when notice_ is
  // empty.
  if (installStage_ == UpdateStage::Installed) {
    try {
      restartApp();
    } catch (const std::exception& e) {
      log::error("[UpdateNotice] Could not restart:", e.what());
    }
    done();
    return;
  }
  if (!notice_) {
    done();
    return;
  }
  if (!canInstallByItself()) {
    openUpdatePage(notice_->url);
    done();
    return;
  }
  installStage_ = UpdateStage::Checking;
  checkForUpdate([this, done](std::optional<UpdateRelease> release) {
    if (!release) {
      installStage_ = UpdateStage::Idle;
      // Looked at again because SetUpdateNotice may have emptied notice_ while the check was
      // running.
      if (notice_) openUpdatePage(notice_->url);
      done();
      return;
    }
    installStage_ = UpdateStage::Downloading;
    percentComplete_ = 0;
    downloadAndInstallUpdate([this](int percent) { percentComplete_ = percent; },
                             [this, done](bool installed) {
                               installStage_ =
                                   installed ? UpdateStage::Installed : UpdateStage::Failed;
                               done();
                             });
  });
}

// The two refusals are thrown into the same catch that handles a failing opener, so all of them
// end in the log and none reaches the caller.
void UpdateNoticeArea::openUpdatePage(const std::optional<std::string>& url) {
  if (!url) return;
  try {
    if (!isWebUrl(*url)) throw Error("only http and https pages are opened");
    if (!env_.opener) throw Error("no browser can be opened here");
    env_.opener->openUrl(*url);
  } catch (const std::exception& e) {
    log::error("[UpdateNotice] Could not open update page:", e.what());
  }
}

// Throws when the host offers no process control. runUpdateAction catches that and logs it; the
// registered operations let it pass to their caller.
void UpdateNoticeArea::restartApp() {
  ProcessControl* process = env_.process;
  if (!process) throw Error("The program cannot restart itself here");
  process->restart();
}

}  // namespace kesto
