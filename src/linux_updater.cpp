#include "src/linux_updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "app/update_manifest.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/log.h"
#include "common/minisign.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// No bundle of this program comes near this; anything larger is refused, not buffered.
constexpr uint64_t kMaxBundleBytes = 1ull << 30;

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Download {
  const std::function<void(const DownloadEvent&)>* onEvent = nullptr;
  CURL* curl = nullptr;
  std::string bytes;
  bool started = false;
  bool tooLarge = false;

  void start() {
    if (started) return;
    started = true;
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Started;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      event.contentLength = static_cast<uint64_t>(length);
    }
    (*onEvent)(event);
  }
};

size_t onChunk(char* data, size_t size, size_t count, void* context) {
  auto* download = static_cast<Download*>(context);
  const size_t length = size * count;
  download->start();
  if (download->bytes.size() + length > kMaxBundleBytes) {
    download->tooLarge = true;
    return 0;  // stops the transfer
  }
  download->bytes.append(data, length);
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Progress;
  event.chunkLength = length;
  (*download->onEvent)(event);
  return length;
}

std::string fetchBundle(const std::string& url,
                        const std::function<void(const DownloadEvent&)>& onEvent) {
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) throw Error("Could not start the download");
  Download download;
  download.onEvent = &onEvent;
  download.curl = curl.get();
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer (under 1 byte/s for a minute) ends; a slow but moving one does not.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onChunk);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &download);
  const CURLcode rc = curl_easy_perform(curl.get());
  if (download.tooLarge) throw Error("The update bundle is too large");
  if (rc != CURLE_OK) {
    throw Error(std::string("The update could not be downloaded: ") +
                (errorText[0] ? errorText : curl_easy_strerror(rc)));
  }
  download.start();  // an empty body still starts before it finishes
  DownloadEvent finished;
  finished.kind = DownloadEvent::Kind::Finished;
  onEvent(finished);
  return std::move(download.bytes);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

[[noreturn]] void failWithErrno(const std::string& what) {
  throw Error(what + ": " + std::strerror(errno));
}

}  // namespace

LinuxUpdater::LinuxUpdater(LinuxUpdaterSettings settings) : settings_(std::move(settings)) {}

fs::path LinuxUpdater::runningExecutable() {
  return fs::canonical("/proc/self/exe");
}

std::optional<UpdateRelease> LinuxUpdater::check() {
  if (settings_.endpoint.empty()) throw Error("No update site is configured");
  HttpRequest request;
  request.url = settings_.endpoint;
  request.headers.emplace_back("Accept", "application/json");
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
  // The key is read before anything is downloaded: a bad key fails at once.
  const MinisignPublicKey key = parseMinisignPublicKey(settings_.publicKey);
  const std::string bundle = fetchBundle(release.url, onEvent);
  verifyMinisignSignature(key, release.signature, bundle);
  replaceExecutable(settings_.executable, bundle);
  log::line("[Updater] Installed version " + release.version);
}

void replaceExecutable(const fs::path& executable, const std::string& bytes) {
  const fs::path folder = executable.parent_path();
  std::string pattern =
      (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0) failWithErrno("Could not write beside the program");
  const fs::path temporary = pattern;
  try {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        failWithErrno("Could not write the new program");
      }
      written += static_cast<size_t>(n);
    }
    if (::fchmod(fd.get(), 0755) != 0) failWithErrno("Could not make the new program executable");
    if (::fsync(fd.get()) != 0) failWithErrno("Could not write the new program");
    if (::close(fd.release()) != 0) failWithErrno("Could not write the new program");
    if (::rename(temporary.c_str(), executable.c_str()) != 0) {
      failWithErrno("Could not put the new program in place");
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace kesto
