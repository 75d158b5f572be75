/*
 * Answers exchange-rate lookups from a table that tests fill. One catch-all route logs the target,
 * then sends the fixed reply if one is set, else the rate stored for the exact pair and date, else
 * 404. Handlers and setters share the table, the reply and the log under one mutex, so rates can
 * change while the server runs.
 */
#include "tests/support/fake_frankfurter.h"

#include <httplib.h>

#include "common/json.h"

namespace kesto::fixtures {

FakeFrankfurter::FakeFrankfurter() {
  http_.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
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
    // The date is compared as text, and no inverse or neighbouring day is tried: a rate set from
    // EUR to USD does not answer USD to EUR.
    const auto it = rates_.find(Key{from, to, date});
    if (it == rates_.end()) {
      res.status = 404;
      res.set_content(R"({"message":"not found"})", "application/json");
      return;
    }
    const Json body = {
        {"amount", 1.0}, {"base", from}, {"date", date}, {"rates", {{to, it->second}}}};
    // The status is left alone, since httplib sends 200 when a handler sets none.
    res.set_content(body.dump(), "application/json");
  });
  http_.start("fake exchange-rate service");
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
  http_.stop();
}

}  // namespace kesto::fixtures
