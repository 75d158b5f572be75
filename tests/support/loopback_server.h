#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kesto::fixtures {

// The HTTP server under a test's stand-in for an outside service: it listens on 127.0.0.1
// (a free port) on a thread of its own from `start` until `stop` or its end. Routes go on
// `routes()` before `start`.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return *server_; }

  // Binds and returns once the server answers; throws naming `what` when it cannot bind.
  void start(const std::string& what);
  // Ends serving and waits for the thread; later requests find the port closed. A handler
  // that is still busy must be released first, or this waits for it.
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"; stays the same after `stop`.
  const std::string& baseUrl() const { return baseUrl_; }
  std::string url(const std::string& path) const { return baseUrl_ + path; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string baseUrl_;
};

}  // namespace kesto::fixtures
