/*
 * Sends HTTP requests through libcurl and follows redirects itself, one transfer per hop.
 * Exchange::run sets up the handle, performs the hop, reports its traffic, and then returns the
 * reply or moves on to the redirect target. While a hop runs, libcurl's callbacks record progress
 * in a Hop, which lives for that round only. They cannot throw through libcurl's C code, so they
 * note why they stopped the transfer and run turns that into an exception afterwards.
 */
#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "common/log.h"
#include "common/outside_requests.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

// While the server works out a slow reply, keep-alive probes start after this much silence
// and repeat this often; a dead line ends after the kernel's count of unanswered probes.
constexpr long kKeepAliveIdleSeconds = 60;
constexpr long kKeepAliveIntervalSeconds = 10;

// libcurl's global set-up must happen once before any handle is made; call_once also makes threads
// that arrive meanwhile wait for it.
void ensureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string schemeOf(std::string_view url) {
  const size_t end = url.find("://");
  if (end == std::string_view::npos) return "";
  std::string scheme(url.substr(0, end));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void failNetwork(const std::string& reason) {
  log::error("HTTP request failed:", reason);
  throw NetworkError(reason);
}

// The state of one hop of an exchange, shared with libcurl's callbacks.
struct Hop {
  CURL* curl = nullptr;
  bool followRedirects = false;
  // With a sink the body is streamed to it; without one it is gathered in `body`, which points
  // into the response of the current round.
  HttpBodySink* sink = nullptr;
  std::string* body = nullptr;

  // The body of a reply that may be a redirect: libcurl names the target only once the
  // hop ends, so it is held back until then.
  std::string heldBack;
  bool begun = false;
  // An exception thrown by the sink, kept until the transfer has ended and then rethrown
  // unchanged.
  std::exception_ptr sinkFailure;

  std::chrono::seconds stallTimeout{0};
  bool replyMayBeSlow = false;
  bool replyStarted = false;
  // No real count is -1, so the first progress call registers as movement and starts the stall
  // clock.
  curl_off_t lastUploaded = -1;
  Clock::time_point lastMove = Clock::now();
  bool stalled = false;
  const std::function<bool()>* cancelled = nullptr;
  bool wasCancelled = false;

  long status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  // libcurl gives the target as an absolute URL even when the server sent a relative one. The text
  // belongs to the handle, so it is copied.
  std::optional<std::string> redirectTarget() const {
    char* target = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) {
      return std::nullopt;
    }
    return std::string(target);
  }
  // Judged by the status alone, so it can be asked while the body arrives; redirects() also needs
  // the target, known at the end of the hop.
  bool mayRedirect() const { return followRedirects && isRedirectStatus(status()); }
  bool redirects() const { return mayRedirect() && redirectTarget().has_value(); }
  // Tells the sink about the final reply, once.
  void beginSink() {
    if (begun || !sink) return;
    begun = true;
    // A length still below zero means the server announced none, and the sink then gets an empty
    // optional.
    curl_off_t length = -1;
    std::optional<uint64_t> announced;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      announced = static_cast<uint64_t>(length);
    }
    sink->begin(status(), announced);
  }
};

size_t onHeader(char*, size_t size, size_t count, void* context) {
  auto* hop = static_cast<Hop*>(context);
  // Ends the wait for a slow reply: from the first header line on, silence counts towards the
  // stall timeout again.
  hop->replyStarted = true;
  hop->lastMove = Clock::now();
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
  auto* hop = static_cast<Hop*>(context);
  const size_t length = size * count;
  hop->lastMove = Clock::now();
  if (hop->mayRedirect()) {
    hop->heldBack.append(data, length);
    return length;
  }
  if (!hop->sink) {
    hop->body->append(data, length);
    return length;
  }
  try {
    hop->beginSink();
    hop->sink->write(std::string_view(data, length));
  } catch (...) {
    hop->sinkFailure = std::current_exception();
    // Any count other than the one received makes libcurl end with a write error; run() looks at
    // sinkFailure before that code.
    return 0;  // stops the transfer
  }
  return length;
}

// libcurl also calls this while nothing moves, which is what lets a silent connection be noticed
// or cancelled.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
  auto* hop = static_cast<Hop*>(context);
  if (hop->cancelled && *hop->cancelled && (*hop->cancelled)()) {
    hop->wasCancelled = true;
    return 1;  // aborts the transfer
  }
  if (hop->stallTimeout.count() == 0) return 0;
  const Clock::time_point now = Clock::now();
  // Upload progress is seen here, whereas received data updates lastMove in onHeader and onBody.
  if (uploaded != hop->lastUploaded) {
    hop->lastUploaded = uploaded;
    hop->lastMove = now;
    return 0;
  }
  // The request is fully sent but no header has come. Without a body both figures are 0, so this
  // holds from the start.
  const bool awaitingReply = !hop->replyStarted && uploaded >= uploadTotal;
  if (hop->replyMayBeSlow && awaitingReply) {
    // Keeps moving the clock forward, so the full stall timeout is available once the reply
    // begins.
    hop->lastMove = now;
    return 0;
  }
  // With a timeout of 30 s and the last movement at second 100, the first call at or after second
  // 130 aborts.
  if (now - hop->lastMove >= hop->stallTimeout) {
    hop->stalled = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

// One request with all its redirects. The same curl handle serves every hop, so options set for
// one hop stay in force in the next unless setUp sets them again.
class Exchange {
 public:
  Exchange(const HttpRequest& request, HttpBodySink* sink)
      : request_(request), sink_(sink), method_(request.method), url_(request.url) {
    ensureCurl();
    curl_.reset(curl_easy_init());
    if (!curl_) throw NetworkError("Cannot start a network request");
    for (const auto& [name, value] : request.headers) {
      const std::string line = name + ": " + value;
      curl_slist* next = curl_slist_append(headers_.get(), line.c_str());
      if (!next) throw NetworkError("Cannot start a network request");
      // The returned head is the old list with a line added. Releasing first keeps reset from
      // freeing the list that `next` still points to; if appending failed, headers_ still owns the
      // old one.
      headers_.release();
      headers_.reset(next);
    }
  }

  HttpResponse run() {
    // One deadline for the whole exchange: hops share the total timeout instead of each getting it
    // anew.
    const Clock::time_point deadline = Clock::now() + request_.totalTimeout;
    for (int redirects = 0;; ++redirects) {
      HttpResponse response;
      // Fresh for each round, so the stall clock, the flags and any held-back body do not carry
      // over.
      Hop hop;
      hop.curl = curl_.get();
      hop.followRedirects = request_.followRedirects;
      hop.sink = sink_;
      hop.body = &response.body;
      hop.stallTimeout = request_.stallTimeout;
      hop.replyMayBeSlow = request_.replyMayBeSlow;
      hop.cancelled = &request_.cancelled;
      setUp(hop, deadline);

      const CURLcode rc = curl_easy_perform(curl_.get());
      // Comes before the checks that throw, so that a failed hop is counted too.
      reportHop();
      // The callbacks' own reasons are checked before rc, which in these cases only says that a
      // callback stopped the transfer.
      if (hop.sinkFailure) std::rethrow_exception(hop.sinkFailure);
      // A cancellation carries its own fixed text and is not logged as a network failure.
      if (hop.wasCancelled) throw Error(std::string(kRequestCancelled));
      if (hop.stalled) {
        failNetwork("The connection stalled (no data for " +
                    std::to_string(request_.stallTimeout.count()) + " s)");
      }
      if (rc != CURLE_OK) failNetwork(curl_easy_strerror(rc));
      response.status = hop.status();
      if (!hop.redirects()) {
        // A reply without a body never reaches onBody, so the sink learns the status here; if it
        // has already begun, nothing happens.
        hop.beginSink();
        // A redirect status without a target is an answer like any other.
        if (!hop.heldBack.empty()) {
          if (sink_) {
            sink_->write(hop.heldBack);
          } else {
            response.body = std::move(hop.heldBack);
          }
        }
        return response;
      }

      const std::string target = *hop.redirectTarget();
      // `redirects` counts those already followed, so exactly kMaxRedirects are followed and the
      // next one fails.
      if (redirects == kMaxRedirects) {
        failNetwork("Too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
      }
      if (!redirectAllowed(url_, target)) {
        failNetwork("Refused a redirect from " + schemeOf(url_) + " to " +
                    (schemeOf(target).empty() ? "another kind of address" : schemeOf(target)));
      }
      // A POST answered with 303 goes on as a GET without the body; after the other redirect
      // statuses it is sent again in full.
      if (response.status == 303) method_ = "GET";
      url_ = target;
    }
  }

 private:
  // Each hop is a request of its own, to its own host; a failed one counts what moved.
  void reportHop() const {
    CURL* c = curl_.get();
    long requestHeaders = 0;
    long replyHeaders = 0;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestHeaders);
    curl_easy_getinfo(c, CURLINFO_HEADER_SIZE, &replyHeaders);
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    const auto count = [](auto value) {
      return value > 0 ? static_cast<uint64_t>(value) : uint64_t{0};
    };
    // A small body goes out with the headers and is counted in both figures; a larger one
    // only in the upload.
    const uint64_t sent = count(requestHeaders) > count(uploaded)
                              ? count(requestHeaders)
                              : count(requestHeaders) + count(uploaded);
    // A request size of 350 with 50 uploaded reports 350 sent; 300 with 10000 uploaded reports
    // 10300. url_ still names this hop's host, as run() changes it only later.
    reportOutsideRequest(OutsideRequest{hostOfUrl(url_), request_.purpose, sent,
                                        count(replyHeaders) + count(downloaded)});
  }

  void setUp(Hop& hop, Clock::time_point deadline) {
    CURL* c = curl_.get();
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, under our own policy
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request_.connectTimeout.count() * 1000));
    if (request_.totalTimeout.count() > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // libcurl reads a timeout of 0 as no limit, so a used-up deadline has to fail here.
      if (left.count() <= 0) failNetwork("Timeout was reached");
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    if (request_.stallTimeout.count() > 0 || request_.cancelled) {
      // Progress calls are off by default and are needed only to detect stalls or cancellation.
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hop);
      curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
      curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds);
      curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    // A streamed body is taken as sent, so its announced length counts the bytes received.
    if (!sink_) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (headers_) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_.get());
    if (method_ == "GET") {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method_ == "POST") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // libcurl keeps this pointer without copying, so the request must outlive the transfer. The
      // explicit size lets the body contain zero bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request_.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
    } else {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
  }

  const HttpRequest& request_;
  HttpBodySink* sink_;
  std::unique_ptr<CURL, CurlDeleter> curl_;
  // libcurl does not copy the header list either, so it stays owned here until the exchange is
  // over.
  std::unique_ptr<curl_slist, SlistDeleter> headers_;
  std::string method_;
  std::string url_;
};

}  // namespace

bool redirectAllowed(std::string_view fromUrl, std::string_view toUrl) {
  const std::string to = schemeOf(toUrl);
  if (to != "http" && to != "https") return false;
  return !(schemeOf(fromUrl) == "https" && to == "http");
}

HttpResponse httpSend(const HttpRequest& request) {
  return Exchange(request, nullptr).run();
}

// The body goes to the sink alone, so the returned response has an empty one; an exception from
// the sink reaches the caller.
HttpResponse httpSend(const HttpRequest& request, HttpBodySink& sink) {
  return Exchange(request, &sink).run();
}

}  // namespace kesto
