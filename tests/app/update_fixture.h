/*
 * Runs a loopback HTTP server with one catch-all GET handler that looks the path up in a table
 * tests fill through serve(), so answers can change while the server runs. The handler works on
 * the server's threads while the test thread calls serve() and requests(), so one mutex guards
 * both the table and the request log.
 */
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"

namespace kesto::fixtures {

// A stand-in for the update site and the notice service on 127.0.0.1: each path answers
// with the body set for it (404 otherwise). A path set as chunked is sent without a
// Content-Length. Requests are recorded with their query.
class FakeUpdateServer {
 public:
  FakeUpdateServer() {
    http_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      std::string target = req.path;
      if (!req.params.empty()) {
        target += "?";
        // Adds the decoded pairs, giving for example "/notice?app_version=0.2.6&platform=linux";
        // the "&" after the last pair is popped below.
        for (const auto& [name, value] : req.params) target += name + "=" + value + "&";
        target.pop_back();
      }
      requests_.push_back(target);
      const auto it = routes_.find(req.path);
      if (it == routes_.end()) {
        res.status = 404;
        return;
      }
      const Route route = it->second;
      res.status = route.status;
      if (route.chunked) {
        // The provider is called after this handler has returned and released the lock, so it
        // shares ownership of its own copy of the body.
        auto body = std::make_shared<std::string>(route.body);
        res.set_chunked_content_provider(
            "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
              if (offset < body->size()) {
                // At most seven bytes go out per call, so a 211-byte body arrives in 31 pieces.
                sink.write(body->data() + offset, std::min<size_t>(7, body->size() - offset));
              } else {
                sink.done();
              }
              return true;
            });
      } else {
        res.set_content(route.body, "application/octet-stream");
      }
    });
    http_.start("fake update site");
  }
  ~FakeUpdateServer() { http_.stop(); }
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  std::string url(const std::string& path) const { return http_.url(path); }
  void serve(const std::string& path, std::string body, int status = 200, bool chunked = false) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{status, std::move(body), chunked};
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  struct Route {
    int status = 200;
    std::string body;
    bool chunked = false;
  };
  LoopbackServer http_;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

}  // namespace kesto::fixtures
