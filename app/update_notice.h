#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/contract/update_notice.h"
#include "app/updater.h"

namespace kesto {

// Asks the notice service at `serviceUrl` (GET, with `app_version` and `platform` in the
// query) for the notice about this version. Blocking; throws kesto::Error on any failure.
UpdateNotice fetchUpdateNotice(const std::string& serviceUrl, const std::string& appVersion,
                               const std::string& platform);

// What the banner and the overlay show for a notice and the install state.
UpdateNoticeView presentUpdateNotice(const std::optional<UpdateNotice>& notice,
                                     const std::optional<std::string>& dismissedVersion,
                                     UpdateStage installStage, int64_t percentComplete,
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
