#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace kesto::fixtures {

// A service's old address on 127.0.0.1 (a free port), for tests: every request, whatever
// its method, is answered with a redirect (`status`, 301 unless told) to the same path and
// query under `target`, after `hops - 1` redirects to itself first. It records the method of
// every request it received.
class FakeRedirector {
 public:
  explicit FakeRedirector(std::string target, int hops = 1, int status = 301);
  ~FakeRedirector();
  FakeRedirector(const FakeRedirector&) = delete;
  FakeRedirector& operator=(const FakeRedirector&) = delete;

  // "http://127.0.0.1:<port>".
  const std::string& baseUrl() const { return http_.baseUrl(); }
  std::vector<std::string> methods() const;

 private:
  std::string target_;
  int hops_;
  int status_;
  LoopbackServer http_;
  mutable std::mutex mutex_;
  std::vector<std::string> methods_;
};

}  // namespace kesto::fixtures
