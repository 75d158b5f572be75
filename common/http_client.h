#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace kesto {

// The most redirects one exchange follows; the next one fails it.
inline constexpr int kMaxRedirects = 5;

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::seconds connectTimeout{30};
  // The whole exchange, redirects included; zero sets no overall limit (then set a stall
  // limit instead).
  std::chrono::seconds totalTimeout{60};
  // Zero: none. Otherwise the exchange fails once no byte has moved either way for this
  // long. With `replyMayBeSlow`, the wait between the request's last byte and the reply's
  // first is exempt: a service that answers in one piece sends nothing while it works, so
  // there TCP keep-alive probes end a connection that died instead.
  std::chrono::seconds stallTimeout{0};
  bool replyMayBeSlow = false;
  // Follows up to kMaxRedirects redirects that `redirectAllowed` permits (a 303 turns the
  // request into a GET; the others keep method and body). Off, a redirect is the response.
  // The headers go to every address of the chain, so a request that carries a secret in
  // them must leave this off.
  bool followRedirects = false;
  // Why the request is made, as the Privacy list names it ("Exchange rates"); every request
  // is reported there with its host and byte counts.
  std::string purpose;
  // Asked while the exchange runs (about once a second, and as bytes move); true ends it
  // with kesto::Error(kRequestCancelled). None: it runs to its end.
  std::function<bool()> cancelled;
};

// The text of the error a request ends with when its `cancelled` said so.
inline constexpr std::string_view kRequestCancelled = "CANCELLED";

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The failure of a request that could not be made. Its text is the code "NETWORK_ERROR";
// `reason` is libcurl's short description ("Couldn't connect to server", "Timeout was
// reached") or the client's own ("Too many redirects (more than 5)"), for the few places
// that show the user why. Neither ever holds a header.
class NetworkError : public Error {
 public:
  explicit NetworkError(std::string reason) : Error("NETWORK_ERROR"), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Takes a reply's body as it arrives instead of collecting it in HttpResponse::body. An
// exception thrown by either call stops the transfer and leaves `httpSend` unchanged.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // The final reply's status and announced length (none when not given), before its body;
  // also called for a reply without one.
  virtual void begin(long status, std::optional<uint64_t> contentLength) = 0;
  virtual void write(std::string_view bytes) = 0;
};

// Whether a redirect from `fromUrl` to `toUrl` may be followed: the target is http or
// https, and a redirect never leads from https down to http.
bool redirectAllowed(std::string_view fromUrl, std::string_view toUrl);

// One blocking HTTP(S) exchange with libcurl; call it from a worker, never the app thread.
// A request that cannot be made (bad address, refused, timed out, stalled, TLS failure, a
// redirect refused or one too many) throws NetworkError, a kesto::Error("NETWORK_ERROR");
// any other HTTP status is a response. The reason for a network failure goes to the log,
// never the request's headers (they may hold a key).
HttpResponse httpSend(const HttpRequest& request);

// The same, with the body handed to `sink` (the response's `body` stays empty). The body
// is asked for uncompressed, so the announced length is the number of bytes `sink` gets.
HttpResponse httpSend(const HttpRequest& request, HttpBodySink& sink);

}  // namespace kesto
