#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"

namespace kesto {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::seconds connectTimeout{30};
  std::chrono::seconds totalTimeout{60};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The failure of a request that could not be made. Its text is the code "NETWORK_ERROR";
// `reason` is libcurl's short description ("Couldn't connect to server", "Timeout was
// reached"), for the few places that show the user why. Neither ever holds a header.
class NetworkError : public Error {
 public:
  explicit NetworkError(std::string reason) : Error("NETWORK_ERROR"), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// One blocking HTTP(S) exchange with libcurl; call it from a worker, never the app thread.
// A request that cannot be made (bad address, refused, timed out, TLS failure) throws
// NetworkError, a kesto::Error("NETWORK_ERROR"); any HTTP status is a response. The reason
// for a network failure goes to the log, never the request's headers (they may hold a key).
HttpResponse httpSend(const HttpRequest& request);

}  // namespace kesto
