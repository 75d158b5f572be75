#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/updater.h"
#include "common/json.h"

namespace kesto {

enum class NoticeSeverity { None = 1, Optional = 2, Required = 3 };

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
  Json toJson() const;
  // Reads the service's record; `severity` is 1–3 or its name. Throws kesto::Error for
  // anything else.
  static UpdateNotice fromJson(const Json& json);
};

// Asks the notice service at `serviceUrl` (GET, with `app_version` and `platform` in the
// query) for the notice about this version. Blocking; throws kesto::Error on any failure.
UpdateNotice fetchUpdateNotice(const std::string& serviceUrl, const std::string& appVersion,
                               const std::string& platform);

// The install state shared by the banner, the overlay and the Settings section.
inline constexpr const char* kUpdateStages[] = {"idle",        "checking",  "upToDate", "available",
                                                "downloading", "installed", "failed"};

// What the banner and the overlay show for a notice and the install state.
struct UpdatePresentation {
  bool showBanner = false;
  bool showOverlay = false;
  std::string title;
  std::optional<std::string> message;
  std::string actionLabel;
  bool showAction = false;
  bool actionDisabled = false;
  bool showDismiss = false;
  std::optional<std::string> statusLine;
  Json toJson() const;
};

UpdatePresentation presentUpdateNotice(const std::optional<UpdateNotice>& notice,
                                       const std::optional<std::string>& dismissedVersion,
                                       const std::string& installStage, int percentComplete,
                                       bool canInstallByItself, const std::string& runningVersion);

// Turns download events into the percentages the user sees: "Started" gives 0 and sets the
// total (0 when unknown), each "Progress" gives round(received ÷ total × 100) when the total
// is known, "Finished" gives 100.
class DownloadPercentages {
 public:
  std::optional<int> next(const DownloadEvent& event);

 private:
  uint64_t total_ = 0;
  uint64_t received_ = 0;
};

}  // namespace kesto
