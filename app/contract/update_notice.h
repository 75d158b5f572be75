#pragma once

// The `updateNotice` area: the notice service's word about this version, the install state
// of an update, and what the banner and the overlay show for them.

#include <optional>
#include <string>
#include <string_view>

#include "app/contract/record.h"

namespace kesto {

enum class NoticeSeverity { None = 1, Optional = 2, Required = 3 };
KESTO_NUMBER_ENUM(NoticeSeverity, (None, 1), (Optional, 2), (Required, 3))

// One reply of the update-notice service.
struct UpdateNotice {
  NoticeSeverity severity = NoticeSeverity::None;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> latestVersion;
  std::optional<std::string> minimumVersion;
  std::optional<std::string> url;
  std::optional<std::string> ctaLabel;
  bool dismissible = false;

  // `latestVersion`, else `minimumVersion`, else the running version.
  std::string versionKey(const std::string& runningVersion) const;
  // Reads the service's record; `severity` is 1–3 or its name. Throws kesto::Error for
  // anything else.
  static UpdateNotice fromJson(const Json& json);
};
KESTO_RECORD(UpdateNotice, severity, title, message, latestVersion, minimumVersion, url, ctaLabel,
             dismissible)

// The install state shared by the banner, the overlay and the Settings section.
enum class UpdateStage { Idle, Checking, UpToDate, Available, Downloading, Installed, Failed };
KESTO_ENUM(UpdateStage, (Idle, "idle"), (Checking, "checking"), (UpToDate, "upToDate"),
           (Available, "available"), (Downloading, "downloading"), (Installed, "installed"),
           (Failed, "failed"))

// What the banner and the overlay show for a notice and the install state.
struct UpdateNoticeView {
  bool showBanner = false;
  bool showOverlay = false;
  std::string title;
  std::optional<std::string> message;
  std::string actionLabel;
  bool showAction = false;
  bool actionDisabled = false;
  bool showDismiss = false;
  std::optional<std::string> statusLine;
};
KESTO_RECORD(UpdateNoticeView, showBanner, showOverlay, title, message, actionLabel, showAction,
             actionDisabled, showDismiss, statusLine)

struct UpdateNoticeState {
  std::optional<UpdateNotice> notice;
  std::optional<std::string> dismissedVersion;
  UpdateStage installStage = UpdateStage::Idle;
  int64_t percentComplete = 0;
  // Whether the host can download and install an update by itself.
  bool canInstall = false;
  UpdateNoticeView view;
};
KESTO_RECORD(UpdateNoticeState, notice, dismissedVersion, installStage, percentComplete, canInstall,
             view)

// An update the updater found.
struct UpdateInfo {
  std::string version;
  std::string notes;  // empty when the manifest has none
  std::string date;   // empty when the manifest has none
};
KESTO_RECORD(UpdateInfo, version, notes, date)

namespace contract {

struct UpdateNoticeArea {
  static constexpr std::string_view name = "updateNotice";
  using State = UpdateNoticeState;
};

// Asks the notice service again; answers the severity of what it said.
struct LoadUpdateNotice {
  static constexpr std::string_view name = "updateNotice/loadUpdateNotice";
  using Args = Empty;
  using Result = NoticeSeverity;
};
struct DismissUpdateNotice {
  static constexpr std::string_view name = "updateNotice/dismissUpdateNotice";
  using Args = Empty;
  using Result = Empty;
};
// The banner's or the overlay's button: install, restart, or open the notice's page.
struct RunUpdateAction {
  static constexpr std::string_view name = "updateNotice/runUpdateAction";
  using Args = Empty;
  using Result = Empty;
};
struct FinishUpdate {
  static constexpr std::string_view name = "updateNotice/finishUpdate";
  using Args = Empty;
  using Result = Empty;
};
// None when there is no update or the check failed.
struct CheckForUpdate {
  static constexpr std::string_view name = "updateNotice/checkForUpdate";
  using Args = Empty;
  using Result = std::optional<UpdateInfo>;
};
// Whether the update was installed; progress lands in the area's `percentComplete`.
struct DownloadAndInstallUpdate {
  static constexpr std::string_view name = "updateNotice/downloadAndInstallUpdate";
  using Args = Empty;
  using Result = bool;
};
struct RestartApp {
  static constexpr std::string_view name = "updateNotice/restartApp";
  using Args = Empty;
  using Result = Empty;
};

struct UpdatePageArgs {
  std::optional<std::string> url;  // none: the product's download page
};
KESTO_RECORD(UpdatePageArgs, url)

struct OpenUpdatePage {
  static constexpr std::string_view name = "updateNotice/openUpdatePage";
  using Args = UpdatePageArgs;
  using Result = Empty;
};

struct UpdateNoticeArgs {
  std::optional<UpdateNotice> notice;
};
KESTO_RECORD(UpdateNoticeArgs, notice)

struct SetUpdateNotice {
  static constexpr std::string_view name = "updateNotice/setUpdateNotice";
  using Args = UpdateNoticeArgs;
  using Result = Empty;
};

struct DismissedVersionArgs {
  std::optional<std::string> dismissedVersion;
};
KESTO_RECORD(DismissedVersionArgs, dismissedVersion)

struct SetDismissedUpdateVersion {
  static constexpr std::string_view name = "updateNotice/setDismissedUpdateVersion";
  using Args = DismissedVersionArgs;
  using Result = Empty;
};

struct InstallStageArgs {
  UpdateStage installStage = UpdateStage::Idle;
};
KESTO_RECORD(InstallStageArgs, installStage)

struct SetUpdateInstallStage {
  static constexpr std::string_view name = "updateNotice/setUpdateInstallStage";
  using Args = InstallStageArgs;
  using Result = Empty;
};

struct PercentCompleteArgs {
  int64_t percentComplete = 0;  // kept within 0–100
};
KESTO_RECORD(PercentCompleteArgs, percentComplete)

struct SetUpdatePercentComplete {
  static constexpr std::string_view name = "updateNotice/setUpdatePercentComplete";
  using Args = PercentCompleteArgs;
  using Result = Empty;
};

using UpdateNoticeAreaList = List<UpdateNoticeArea>;
using UpdateNoticeOperationList =
    List<LoadUpdateNotice, DismissUpdateNotice, RunUpdateAction, FinishUpdate, CheckForUpdate,
         DownloadAndInstallUpdate, RestartApp, OpenUpdatePage, SetUpdateNotice,
         SetDismissedUpdateVersion, SetUpdateInstallStage, SetUpdatePercentComplete>;

}  // namespace contract
}  // namespace kesto
