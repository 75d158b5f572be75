#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/updater.h"

namespace kesto {

// No bundle of this program comes near this; a larger one is refused as it arrives.
inline constexpr uint64_t kMaxBundleBytes = 1ull << 30;

struct LinuxUpdaterSettings {
  std::string endpoint;              // the release manifest's URL
  std::string publicKey;             // minisign public key: base64 of the key file, or the file
  std::string runningVersion;        // the version this program is
  std::string target;                // platform key in the manifest: "linux-x86_64"
  std::filesystem::path executable;  // the file a verified bundle replaces
  uint64_t maxBundleBytes = kMaxBundleBytes;
};

// The trusted comment a release's signature must carry: "kesto <version> <target>", so an
// older bundle signed with the same key cannot pass for a newer release or another platform.
std::string expectedTrustedComment(const std::string& version, const std::string& target);

// The updater on Linux: the bundle is the new executable. Its signature's trusted comment is
// checked first; the bundle is then streamed into a private temporary file beside the
// running executable, verified against the configured minisign key there, made executable
// and renamed over it, so the next start (a re-exec of that path) runs the new version.
// On any failure the temporary file is removed and the executable is left as it was.
class LinuxUpdater final : public Updater {
 public:
  explicit LinuxUpdater(LinuxUpdaterSettings settings);

  std::optional<UpdateRelease> check() override;
  void downloadAndInstall(const UpdateRelease& release,
                          const std::function<void(const DownloadEvent&)>& onEvent) override;

  // The real path of the running executable.
  static std::filesystem::path runningExecutable();

 private:
  LinuxUpdaterSettings settings_;
};

}  // namespace kesto
