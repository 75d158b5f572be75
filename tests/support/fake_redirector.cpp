#include "tests/support/fake_redirector.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace kesto::fixtures {
namespace {

// The hops already taken travel as a "/~<n>" prefix of the path.
int hopsTaken(std::string& path) {
  if (path.rfind("/~", 0) != 0) return 0;
  const size_t end = path.find('/', 2);
  const int taken = std::stoi(path.substr(2, end - 2));
  path = end == std::string::npos ? "/" : path.substr(end);
  return taken;
}

}  // namespace

FakeRedirector::FakeRedirector(std::string target, int hops, int status)
    : target_(std::move(target)),
      hops_(hops),
      status_(status),
      server_(std::make_unique<httplib::Server>()) {
  const auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
    std::string rest = req.target;
    const int taken = hopsTaken(rest);
    {
      std::lock_guard lock(mutex_);
      methods_.push_back(req.method);
    }
    const std::string next =
        taken + 1 < hops_ ? baseUrl_ + "/~" + std::to_string(taken + 1) + rest : target_ + rest;
    res.status = status_;
    res.set_header("Location", next);
    res.set_content("moved", "text/plain");
  };
  server_->Get(".*", redirect);
  server_->Post(".*", redirect);
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake redirector: cannot bind");
  baseUrl_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeRedirector::~FakeRedirector() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FakeRedirector::methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

}  // namespace kesto::fixtures
