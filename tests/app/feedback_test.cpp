#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "app/feedback.h"
#include "common/json.h"
#include "tests/support/fake_redirector.h"
#include "tests/support/loopback_server.h"

namespace kesto {
namespace {

// A feedback service on a free loopback port that answers with the status it is told to.
class FakeFeedbackService {
 public:
  FakeFeedbackService() {
    http_.routes().Post("/reports", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_ = Json::parse(req.body, nullptr, false);
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    http_.start("fake feedback service");
  }
  ~FakeFeedbackService() { http_.stop(); }
  void reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string url() const { return http_.url("/reports"); }
  Json received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{}";
  Json received_;
  fixtures::LoopbackServer http_;  // last: stops before the members its handler uses
};

FeedbackReport sampleReport() {
  FeedbackReport r;
  r.kind = "bug";
  r.message = "The chart is empty";
  r.email = "me@example.com";
  r.platform = "linux";
  r.version = "0.2.6";
  r.installationId = "install-1";
  r.activePage = "dashboard";
  return r;
}

TEST(FeedbackService, SendsTheReportOnToWhereTheServiceMoved) {
  FakeFeedbackService service;
  const std::string base = service.url().substr(0, service.url().rfind('/'));
  fixtures::FakeRedirector moved(base, 1, 308);
  EXPECT_EQ(sendFeedbackReport(moved.baseUrl() + "/reports", sampleReport()), std::nullopt);
  EXPECT_EQ(service.received()["message"], "The chart is empty");
}

TEST(FeedbackService, SendsTheReportAndTellsFailuresApart) {
  FakeFeedbackService service;
  EXPECT_EQ(sendFeedbackReport(service.url(), sampleReport()), std::nullopt);
  EXPECT_EQ(service.received()["kind"], "bug");
  EXPECT_EQ(service.received()["email"], "me@example.com");
  EXPECT_EQ(service.received()["metadata"]["activePage"], "dashboard");

  const struct {
    int status;
    const char* body;
    const char* message;
  } cases[] = {
      {404, "", kFeedbackNotEnabled},
      {403, R"({"error":"feedback_disabled"})", kFeedbackNotEnabled},
      {500, "oops", kFeedbackFailed},
      {400, R"({"error":"bad"})", kFeedbackFailed},
  };
  for (const auto& c : cases) {
    service.reply(c.status, c.body);
    EXPECT_EQ(sendFeedbackReport(service.url(), sampleReport()),
              std::optional<std::string>(c.message))
        << c.status;
  }
  EXPECT_EQ(sendFeedbackReport("", sampleReport()),
            std::optional<std::string>(kFeedbackNotEnabled));
}

TEST(FeedbackService, AnUnreachableServiceSaysSo) {
  // A port that was free a moment ago and has nobody listening now.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  EXPECT_EQ(sendFeedbackReport("http://127.0.0.1:" + std::to_string(port) + "/r", sampleReport()),
            std::optional<std::string>(kFeedbackUnreachable));
}

}  // namespace
}  // namespace kesto
