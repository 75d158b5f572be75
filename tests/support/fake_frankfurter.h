#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/loopback_server.h"

namespace kesto::fixtures {

// A stand-in for the exchange-rate service on 127.0.0.1 (a free port), for tests. It
// answers GET /<date>?from=<code>&to=<code> with the rate set for that pair and day, as
// {"amount":1.0,"base":…,"date":…,"rates":{"<to>":rate}}, and 404 {"message":"not found"}
// for any other request. It counts and records every request.
class FakeFrankfurter {
 public:
  FakeFrankfurter();
  ~FakeFrankfurter();
  FakeFrankfurter(const FakeFrankfurter&) = delete;
  FakeFrankfurter& operator=(const FakeFrankfurter&) = delete;

  // "http://127.0.0.1:<port>"; stays the same after `stop`, which leaves nothing listening.
  const std::string& baseUrl() const { return http_.baseUrl(); }

  void setRate(const std::string& from, const std::string& to, const std::string& date,
               double rate);
  // From now on every request gets this status and body instead of a rate.
  void setReply(int status, std::string body);

  int requestCount() const;
  // The request targets as received (path and query, still encoded), in order.
  std::vector<std::string> targets() const;

  // Stops serving; later requests find the port closed.
  void stop();

 private:
  using Key = std::tuple<std::string, std::string, std::string>;

  LoopbackServer http_;
  mutable std::mutex mutex_;
  std::map<Key, double> rates_;
  std::optional<std::pair<int, std::string>> reply_;
  std::vector<std::string> targets_;
};

}  // namespace kesto::fixtures
