#include "tests/support/loopback_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace kesto::fixtures {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::~LoopbackServer() {
  stop();
}

void LoopbackServer::start(const std::string& what) {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error(what + ": cannot bind to 127.0.0.1");
  baseUrl_ = "http://127.0.0.1:" + std::to_string(port_);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // `stop` only ends a server that has started its loop; wait for it so a quick test cannot
  // stop it too early and then wait forever for the thread.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace kesto::fixtures
