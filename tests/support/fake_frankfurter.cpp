#include "tests/support/fake_frankfurter.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "common/json.h"

namespace kesto::fixtures {

FakeFrankfurter::FakeFrankfurter() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    targets_.push_back(req.target);
    if (reply_) {
      res.status = reply_->first;
      res.set_content(reply_->second, "application/json");
      return;
    }
    const std::string date = req.path.substr(1);
    const std::string from = req.get_param_value("from");
    const std::string to = req.get_param_value("to");
    const auto it = rates_.find(Key{from, to, date});
    if (it == rates_.end()) {
      res.status = 404;
      res.set_content(R"({"message":"not found"})", "application/json");
      return;
    }
    const Json body = {
        {"amount", 1.0}, {"base", from}, {"date", date}, {"rates", {{to, it->second}}}};
    res.set_content(body.dump(), "application/json");
  });
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake exchange-rate service: cannot bind");
  baseUrl_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // `stop` only ends a server that has started its loop; wait for it so a quick test
  // cannot stop it too early and then wait forever for the thread.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeFrankfurter::~FakeFrankfurter() {
  stop();
}

void FakeFrankfurter::setRate(const std::string& from, const std::string& to,
                              const std::string& date, double rate) {
  std::lock_guard lock(mutex_);
  rates_[Key{from, to, date}] = rate;
}

void FakeFrankfurter::setReply(int status, std::string body) {
  std::lock_guard lock(mutex_);
  reply_ = std::make_pair(status, std::move(body));
}

int FakeFrankfurter::requestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(targets_.size());
}

std::vector<std::string> FakeFrankfurter::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void FakeFrankfurter::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace kesto::fixtures
