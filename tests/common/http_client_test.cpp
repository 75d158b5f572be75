#include "common/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/outside_requests.h"
#include "tests/support/fake_redirector.h"
#include "tests/support/loopback_server.h"

namespace kesto {
namespace {

using namespace std::chrono_literals;
using fixtures::FakeRedirector;

// The far end of a redirect chain on 127.0.0.1: "/echo" answers with the method and body it
// received; "/late" answers after 2.5 s of silence; "/trickle" sends its body a few bytes
// at a time, 200 ms apart, for about 2 s.
class FakeService {
 public:
  FakeService() {
    const auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_.push_back(req.method + " " + req.target + " " + req.body);
      res.set_content(req.method + ":" + req.body, "text/plain");
    };
    http_.routes().Get("/echo", echo);
    http_.routes().Post("/echo", echo);
    http_.routes().Get("/late", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(2500ms);
      res.set_content("at last", "text/plain");
    });
    http_.routes().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      // Not a text type, which the server would compress and so hold back until the end.
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 20) {
                                           sink.done();
                                           return true;
                                         }
                                         if (offset > 0) std::this_thread::sleep_for(200ms);
                                         return sink.write("ab", 2);
                                       });
    });
    http_.start("fake service");
  }
  ~FakeService() { http_.stop(); }
  std::string baseUrl() const { return http_.baseUrl(); }
  std::vector<std::string> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  fixtures::LoopbackServer http_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
};

std::string networkReason(const HttpRequest& request) {
  try {
    httpSend(request);
  } catch (const NetworkError& e) {
    return e.reason();
  }
  return "(no network error)";
}

TEST(RedirectPolicy, NeverLeadsFromHttpsDownToHttpOrAwayFromTheWeb) {
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://old.test/a", "http://new.test/a", true},
      {"http://old.test/a", "https://new.test/a", true},
      {"https://old.test/a", "https://new.test/a", true},
      {"https://old.test/a", "HTTPS://new.test/a", true},
      {"https://old.test/a", "http://new.test/a", false},
      {"HTTPS://old.test/a", "Http://new.test/a", false},
      {"http://old.test/a", "ftp://new.test/a", false},
      {"http://old.test/a", "file:///etc/passwd", false},
      {"http://old.test/a", "new.test/a", false},
      {"http://old.test/a", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
}

TEST(HttpRedirects, FollowsUpToFiveHopsAndRefusesTheSixth) {
  FakeService service;
  for (const int hops : {1, 5, 6}) {
    FakeRedirector old(service.baseUrl(), hops);
    HttpRequest request;
    request.url = old.baseUrl() + "/echo?q=1";
    request.followRedirects = true;
    if (hops <= kMaxRedirects) {
      const HttpResponse response = httpSend(request);
      EXPECT_EQ(response.status, 200) << hops;
      EXPECT_EQ(response.body, "GET:") << hops;
      EXPECT_EQ(service.received().back(), "GET /echo?q=1 ") << hops;
    } else {
      const size_t before = service.received().size();
      EXPECT_EQ(networkReason(request), "Too many redirects (more than 5)");
      EXPECT_EQ(service.received().size(), before);  // the end of the chain was never asked
    }
  }
}

TEST(HttpRedirects, AreTheAnswerWhenNotFollowed) {
  FakeService service;
  FakeRedirector old(service.baseUrl());
  HttpRequest request;
  request.url = old.baseUrl() + "/echo";
  const HttpResponse response = httpSend(request);
  EXPECT_EQ(response.status, 301);
  EXPECT_TRUE(service.received().empty());
}

TEST(HttpRedirects, KeepThePostAndItsBodyExceptAfterASeeOther) {
  FakeService service;
  const struct {
    int status;
    const char* arrived;
  } cases[] = {
      {301, "POST /echo report"}, {302, "POST /echo report"}, {307, "POST /echo report"},
      {308, "POST /echo report"}, {303, "GET /echo "},
  };
  for (const auto& c : cases) {
    FakeRedirector old(service.baseUrl(), 2, c.status);
    HttpRequest request;
    request.method = "POST";
    request.url = old.baseUrl() + "/echo";
    request.body = "report";
    request.followRedirects = true;
    EXPECT_EQ(httpSend(request).status, 200) << c.status;
    EXPECT_EQ(service.received().back(), c.arrived) << c.status;
    EXPECT_EQ(old.methods().front(), "POST") << c.status;
  }
}

TEST(HttpRedirects, RefuseATargetThatIsNotTheWeb) {
  FakeRedirector old("ftp://127.0.0.1:1");
  HttpRequest request;
  request.url = old.baseUrl() + "/file";
  request.followRedirects = true;
  EXPECT_EQ(networkReason(request), "Refused a redirect from http to ftp");
}

// Collects what the client reports, while it lives.
class ReportedRequests final : public OutsideRequestObserver {
 public:
  void requestMade(const OutsideRequest& request) noexcept override {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
  }
  std::vector<OutsideRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OutsideRequest> seen_;
};

struct ObserverScope {
  std::shared_ptr<ReportedRequests> reported = std::make_shared<ReportedRequests>();
  ObserverScope() { setOutsideRequestObserver(reported); }
  ~ObserverScope() { clearOutsideRequestObserver(reported.get()); }
};

TEST(OutsideRequests, EachHopIsReportedWithHostPurposeAndBytesNeverTheAddressOrContent) {
  FakeService service;
  FakeRedirector old(service.baseUrl());
  ObserverScope scope;
  HttpRequest request;
  request.method = "POST";
  request.url = old.baseUrl() + "/echo?token=secret";
  request.headers = {{"x-api-key", "key-123"}};
  request.body = std::string(1000, 'x');
  request.followRedirects = true;
  request.purpose = "Feedback";
  ASSERT_EQ(httpSend(request).status, 200);

  const std::vector<OutsideRequest> seen = scope.reported->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ("http://" + seen[0].host, old.baseUrl());
  EXPECT_EQ("http://" + seen[1].host, service.baseUrl());
  for (const OutsideRequest& r : seen) {
    EXPECT_EQ(r.purpose, "Feedback");
    EXPECT_GT(r.bytesSent, 1000u);  // headers and body
    EXPECT_LT(r.bytesSent, 1400u);
    EXPECT_GT(r.bytesReceived, 0u);
    EXPECT_EQ(r.host.find("secret"), std::string::npos);
  }

  // A body too large to go out with the headers is counted once too.
  request.url = service.baseUrl() + "/echo";
  request.body = std::string(200'000, 'x');
  request.headers.emplace_back("Content-Type", "text/plain");  // not a form, which has a limit
  ASSERT_EQ(httpSend(request).status, 200);
  ASSERT_EQ(scope.reported->seen().size(), 3u);
  EXPECT_GT(scope.reported->seen()[2].bytesSent, 200'000u);
  EXPECT_LT(scope.reported->seen()[2].bytesSent, 200'400u);

  // A request that cannot be made is reported too, with what moved.
  request.url = "http://127.0.0.1:1/refused";
  request.followRedirects = false;
  EXPECT_FALSE(networkReason(request).empty());
  ASSERT_EQ(scope.reported->seen().size(), 4u);
  EXPECT_EQ(scope.reported->seen()[3].host, "127.0.0.1:1");
  EXPECT_EQ(scope.reported->seen()[3].bytesReceived, 0u);
}

TEST(OutsideRequests, HostOfAnAddressLeavesOutUserInfoPathAndQuery) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://API.Example.com/v1/messages?x=1", "api.example.com"},
      {"https://user:pass@rates.example:8443/latest#f", "rates.example:8443"},
      {"http://127.0.0.1:5173?q", "127.0.0.1:5173"},
      {"not an address", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hostOfUrl(c.url), c.host) << c.url;
}

// Collects what a sink is given.
struct RecordingSink final : HttpBodySink {
  void begin(long s, std::optional<uint64_t> length) override {
    calls.push_back("begin " + std::to_string(s) + " " +
                    (length ? std::to_string(*length) : std::string("?")));
  }
  void write(std::string_view bytes) override { body.append(bytes); }
  std::vector<std::string> calls;
  std::string body;
};

TEST(HttpBodySink, GetsOnlyTheFinalReplyOfAChain) {
  FakeService service;
  FakeRedirector old(service.baseUrl(), 2);
  HttpRequest request;
  request.url = old.baseUrl() + "/echo";
  request.followRedirects = true;
  RecordingSink sink;
  const HttpResponse response = httpSend(request, sink);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(sink.calls, std::vector<std::string>{"begin 200 4"});
  EXPECT_EQ(sink.body, "GET:");  // not the redirects' own "moved"
}

TEST(HttpStall, EndsSilenceButNeverABodyThatKeepsMoving) {
  FakeService service;
  HttpRequest request;
  request.totalTimeout = 0s;
  request.stallTimeout = 1s;

  request.url = service.baseUrl() + "/trickle";
  EXPECT_EQ(httpSend(request).body, "abababababababababab");

  request.url = service.baseUrl() + "/late";
  EXPECT_EQ(networkReason(request), "The connection stalled (no data for 1 s)");

  // A reply the server must first work out may take longer than the stall limit.
  request.replyMayBeSlow = true;
  EXPECT_EQ(httpSend(request).body, "at last");
}

}  // namespace
}  // namespace kesto
