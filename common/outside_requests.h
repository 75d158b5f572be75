#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kesto {

// One exchange with a machine outside this one, as the Privacy list shows it: where it went
// and why, and how many bytes went each way. Never the content, a header or the address's
// path and query.
struct OutsideRequest {
  std::string host;     // "api.example.com", with ":port" when the address names one
  std::string purpose;  // "Statement extraction", "Exchange rates", …
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
};

// Told of every request the HTTP client makes, on the thread that made it; must not throw
// and must return quickly (hand the record to another thread to store it).
class OutsideRequestObserver {
 public:
  virtual ~OutsideRequestObserver() = default;
  virtual void requestMade(const OutsideRequest& request) noexcept = 0;
};

// Sets the one observer (none: nothing is told). The client keeps its own reference while it
// tells it, so an observer replaced during a request still sees that request out.
void setOutsideRequestObserver(std::shared_ptr<OutsideRequestObserver> observer);

// Removes the observer, only when it is still `observer` (another may have replaced it).
void clearOutsideRequestObserver(const OutsideRequestObserver* observer);

// Tells the observer, if there is one.
void reportOutsideRequest(const OutsideRequest& request);

// The host (and port) of an http(s) address, lower case, without user info, path, query or
// fragment; "" when the address has none.
std::string hostOfUrl(std::string_view url);

}  // namespace kesto
