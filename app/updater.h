#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kesto {

// A newer release found by a check.
struct UpdateRelease {
  std::string version;
  std::string notes;  // empty when the manifest has none
  std::string date;   // the manifest's pub_date; empty when absent
  std::string url;    // the bundle for this platform
  std::string signature;
};

// One step of a bundle download: "Started" (with the length when the server gave one),
// "Progress" (the bytes of one chunk) or "Finished".
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<uint64_t> contentLength;
  uint64_t chunkLength = 0;
};

// The host's updater: reads the release manifest, downloads the bundle for this platform,
// verifies its signature and installs it in place of the running program. Both calls block:
// run them on a worker. Each throws kesto::Error with the reason on failure.
class Updater {
 public:
  virtual ~Updater() = default;
  // The release offered when it is newer than the running version; none when it is not.
  virtual std::optional<UpdateRelease> check() = 0;
  // Downloads, verifies and installs; a bundle whose signature does not verify is never
  // installed. `onEvent` is called on the calling thread.
  virtual void downloadAndInstall(const UpdateRelease& release,
                                  const std::function<void(const DownloadEvent&)>& onEvent) = 0;
};

}  // namespace kesto
