#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

// One blocking HTTP(S) exchange with libcurl; call it from a worker, never the app thread.
// A request that cannot be made (bad address, refused, timed out, TLS failure) throws
// kesto::Error("NETWORK_ERROR"); any HTTP status is a response. The reason for a network
// failure goes to the log, never the request's headers (they may hold a key).
HttpResponse httpSend(const HttpRequest& request);

}  // namespace kesto
