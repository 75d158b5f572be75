#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/updater.h"

namespace kesto {

struct LinuxUpdaterSettings {
  std::string endpoint;              // the release manifest's URL
  std::string publicKey;             // minisign public key: base64 of the key file, or the file
  std::string runningVersion;        // the version this program is
  std::string target;                // platform key in the manifest: "linux-x86_64"
  std::filesystem::path executable;  // the file a verified bundle replaces
};

// The updater on Linux: the bundle is the new executable. It is downloaded into memory,
// verified against the configured minisign key, written beside the running executable and
// renamed over it, so the next start (a re-exec of that path) runs the new version.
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

// Writes `bytes` beside `executable` as an executable file and renames it over it, so the
// program is replaced whole or not at all. Throws kesto::Error with the reason.
void replaceExecutable(const std::filesystem::path& executable, const std::string& bytes);

}  // namespace kesto
