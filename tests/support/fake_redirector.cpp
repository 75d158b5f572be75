/*
 * Redirects GET and POST requests through a chain of its own addresses and then to the target. The
 * count of hops taken travels in the path, so the handler keeps no state per client and only the
 * method log needs the mutex.
 */
#include "tests/support/fake_redirector.h"

#include <httplib.h>

namespace kesto::fixtures {
namespace {

// The hops already taken travel as a "/~<n>" prefix of the path.
int hopsTaken(std::string& path) {
  // "/~2/v1?x=1" returns 2 and leaves "/v1?x=1" in path; a path without the prefix is a first
  // request and counts as 0.
  if (path.rfind("/~", 0) != 0) return 0;
  const size_t end = path.find('/', 2);
  const int taken = std::stoi(path.substr(2, end - 2));
  path = end == std::string::npos ? "/" : path.substr(end);
  return taken;
}

}  // namespace

FakeRedirector::FakeRedirector(std::string target, int hops, int status)
    : target_(std::move(target)), hops_(hops), status_(status) {
  const auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
    std::string rest = req.target;
    const int taken = hopsTaken(rest);
    {
      std::lock_guard lock(mutex_);
      methods_.push_back(req.method);
    }
    // With hops_ 3, the first request goes to "/~1", that one to "/~2", and the third to the
    // target: three redirects in all.
    const std::string next = taken + 1 < hops_
                                 ? http_.baseUrl() + "/~" + std::to_string(taken + 1) + rest
                                 : target_ + rest;
    res.status = status_;
    res.set_header("Location", next);
    res.set_content("moved", "text/plain");
  };
  http_.routes().Get(".*", redirect);
  http_.routes().Post(".*", redirect);
  http_.start("fake redirector");
}

FakeRedirector::~FakeRedirector() {
  http_.stop();  // before the members its handler reads
}

std::vector<std::string> FakeRedirector::methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

}  // namespace kesto::fixtures
