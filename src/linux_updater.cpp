#include "src/linux_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/update_manifest.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/log.h"
#include "common/minisign.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The transfer ends when the site sends nothing for this long; a slow one may take its time.
constexpr std::chrono::seconds kDownloadStallTimeout{60};

[[noreturn]] void failWithErrno(const std::string& what) {
  throw Error(what + ": " + std::strerror(errno));
}

// The new program while it arrives: a file only its owner may read (mode 0600) beside the
// executable, so the final rename stays within one file system. It is removed unless
// `install` put it in place.
class StagedExecutable {
 public:
  explicit StagedExecutable(const fs::path& executable) : executable_(executable) {
    std::string pattern =
        (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX"))
            .string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) failWithErrno("Could not write beside the program");
    path_ = pattern;
  }
  ~StagedExecutable() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(path_.c_str());
  }
  StagedExecutable(const StagedExecutable&) = delete;
  StagedExecutable& operator=(const StagedExecutable&) = delete;

  int fd() const { return fd_; }

  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        failWithErrno("Could not write the new program");
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Only a verified file becomes executable and takes the program's place.
  void install() {
    if (::fchmod(fd_, 0755) != 0) failWithErrno("Could not make the new program executable");
    if (::fsync(fd_) != 0) failWithErrno("Could not write the new program");
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) failWithErrno("Could not write the new program");
    if (::rename(path_.c_str(), executable_.c_str()) != 0) {
      failWithErrno("Could not put the new program in place");
    }
    installed_ = true;
    const int dir = ::open(executable_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);  // best effort: the rename itself already happened
      ::close(dir);
    }
  }

 private:
  fs::path executable_;
  fs::path path_;
  int fd_ = -1;
  bool installed_ = false;
};

// Streams the bundle into the staged file, refusing it as soon as it passes the size limit
// or the length the site announced, and reports the download's progress.
class BundleSink final : public HttpBodySink {
 public:
  BundleSink(StagedExecutable& file, uint64_t limit,
             const std::function<void(const DownloadEvent&)>& onEvent)
      : file_(file), limit_(limit), onEvent_(onEvent) {}

  void begin(long status, std::optional<uint64_t> contentLength) override {
    if (status < 200 || status > 299) {
      throw Error("The update could not be downloaded: the site answered HTTP " +
                  std::to_string(status));
    }
    if (contentLength && *contentLength > limit_) throw Error("The update bundle is too large");
    announced_ = contentLength;
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Started;
    event.contentLength = contentLength;
    onEvent_(event);
  }

  void write(std::string_view bytes) override {
    if (received_ + bytes.size() > limit_) throw Error("The update bundle is too large");
    if (announced_ && received_ + bytes.size() > *announced_) {
      throw Error("The update bundle is longer than the site announced");
    }
    file_.append(bytes);
    received_ += bytes.size();
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Progress;
    event.chunkLength = bytes.size();
    onEvent_(event);
  }

 private:
  StagedExecutable& file_;
  uint64_t limit_;
  const std::function<void(const DownloadEvent&)>& onEvent_;
  std::optional<uint64_t> announced_;
  uint64_t received_ = 0;
};

}  // namespace

std::string expectedTrustedComment(const std::string& version, const std::string& target) {
  return "kesto " + version + " " + target;
}

LinuxUpdater::LinuxUpdater(LinuxUpdaterSettings settings) : settings_(std::move(settings)) {}

fs::path LinuxUpdater::runningExecutable() {
  return fs::canonical("/proc/self/exe");
}

std::optional<UpdateRelease> LinuxUpdater::check() {
  if (settings_.endpoint.empty()) throw Error("No update site is configured");
  HttpRequest request;
  request.url = settings_.endpoint;
  request.headers.emplace_back("Accept", "application/json");
  request.followRedirects = true;
  request.purpose = "Update check";
  HttpResponse response;
  try {
    response = httpSend(request);
  } catch (const Error&) {
    throw Error(kManifestInvalid);
  }
  if (response.status != 200) throw Error(kManifestInvalid);
  UpdateRelease release = parseReleaseManifest(response.body, settings_.target);
  const std::optional<int> order = compareVersions(release.version, settings_.runningVersion);
  if (!order) throw Error(kManifestInvalid);
  if (*order <= 0) return std::nullopt;
  return release;
}

void LinuxUpdater::downloadAndInstall(const UpdateRelease& release,
                                      const std::function<void(const DownloadEvent&)>& onEvent) {
  if (settings_.publicKey.empty()) throw Error("No update signing key is configured");
  // The key and the signature's trusted comment are checked before anything is downloaded:
  // a bundle signed for another version or platform is never fetched.
  const MinisignPublicKey key = parseMinisignPublicKey(settings_.publicKey);
  const MinisignSignature signature = readMinisignSignature(key, release.signature);
  const std::string expected = expectedTrustedComment(release.version, settings_.target);
  if (signature.trustedComment != expected) {
    throw Error("The update's signature is for \"" + signature.trustedComment + "\", not \"" +
                expected + "\"");
  }

  StagedExecutable staged(settings_.executable);
  BundleSink sink(staged, settings_.maxBundleBytes, onEvent);
  HttpRequest request;
  request.url = release.url;
  request.followRedirects = true;
  request.totalTimeout = std::chrono::seconds::zero();
  request.stallTimeout = kDownloadStallTimeout;
  request.purpose = "Update download";
  try {
    httpSend(request, sink);
  } catch (const NetworkError& e) {
    throw Error("The update could not be downloaded: " + e.reason());
  }
  DownloadEvent finished;
  finished.kind = DownloadEvent::Kind::Finished;
  onEvent(finished);

  verifyMinisignFile(key, signature, staged.fd());
  staged.install();
  log::line("[Updater] Installed version " + release.version);
}

}  // namespace kesto
