/*
 * Keeps one process-wide observer behind a mutex and passes request records to it; a separate
 * helper extracts the host from an address.
 */
#include "common/outside_requests.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace kesto {
namespace {

std::mutex& observerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<OutsideRequestObserver>& currentObserver() {
  static std::shared_ptr<OutsideRequestObserver> observer;
  return observer;
}

}  // namespace

void setOutsideRequestObserver(std::shared_ptr<OutsideRequestObserver> observer) {
  std::lock_guard lock(observerMutex());
  currentObserver() = std::move(observer);
}

void clearOutsideRequestObserver(const OutsideRequestObserver* observer) {
  std::lock_guard lock(observerMutex());
  if (currentObserver().get() == observer) currentObserver().reset();
}

void reportOutsideRequest(const OutsideRequest& request) {
  std::shared_ptr<OutsideRequestObserver> observer;
  {
    // The lock covers only the copy, so a slow observer does not hold up other threads, and it may
    // itself replace the observer without a deadlock.
    std::lock_guard lock(observerMutex());
    observer = currentObserver();
  }
  if (observer) observer->requestMade(request);
}

std::string hostOfUrl(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view rest = url.substr(scheme + 3);
  // Cutting the path off first keeps an "@" in it from being taken for user info: "me@Host:81/a@b"
  // becomes "me@Host:81", then "Host:81", and at last "host:81".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // User info ("name:secret@") is never part of what is shown.
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

}  // namespace kesto
