#include "src/bridge_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/app_core.h"
#include "src/bridge_gate.h"
#include "src/browser_dialogs.h"
#include "tests/src/bridge_fixture.h"

namespace kesto {
namespace {

TEST_F(BridgeTest, RefusesWhatTheGateDoesNotLetThrough) {
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", {}, 401},
      {"wrong token", {{"Authorization", "Bearer " + std::string(64, '0')}}, 401},
      {"wrong cookie", {{"Cookie", "kesto_token=nope"}}, 401},
      {"foreign host", {{"Host", "evil.example:80"}, bearer_}, 403},
      {"rebinding host", {{"Host", "attacker.test:" + std::to_string(bridge_->port())}}, 403},
  };
  for (auto& c : cases) {
    httplib::Headers h = c.headers;
    auto res = client_->Get("/api/state", h);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  auto cross = op(R"({"op":"navigation/goBack"})", {bearer_, {"Origin", "http://evil.example"}});
  ASSERT_TRUE(cross);
  EXPECT_EQ(cross->status, 403);
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 401);
}

TEST_F(BridgeTest, AnswersBadRequestsClearly) {
  struct Case {
    const char* body;
    int status;
  } cases[] = {
      {"{not json", 400},
      {"[1,2]", 400},
      {R"({"args":{}})", 400},
      {R"({"op":"navigation/setActivePage","args":[1]})", 400},
      {R"({"op":"nothing/here"})", 404},
  };
  for (const auto& c : cases) {
    auto res = op(c.body);
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body;
    EXPECT_EQ(Json::parse(res->body)["ok"], false) << c.body;
  }
  auto failing = op(R"({"op":"navigation/setActivePage","args":{"page":"nowhere"}})");
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status, 200);
  EXPECT_EQ(Json::parse(failing->body), (Json{{"ok", false}, {"error", "Unknown page: nowhere"}}));
  // The core still serves after all of that.
  auto ok = op(R"({"op":"navigation/setActivePage","args":{"page":"import"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(Json::parse(ok->body)["ok"], true);
  auto nav = client_->Get("/api/state/navigation", auth_);
  ASSERT_TRUE(nav);
  EXPECT_EQ(Json::parse(nav->body)["activePage"], "import");
  auto unknown = client_->Get("/api/state/nope", auth_);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(BridgeTest, FirstVisitMovesTheTokenIntoACookieAndServesThePage) {
  auto first = client_->Get("/?token=" + bridge_->token());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const std::string cookie = first->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  httplib::Headers withCookie = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  auto page = client_->Get("/", withCookie);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_NE(page->body.find("id=\"boot\""), std::string::npos);
  EXPECT_TRUE(page->get_header_value("Access-Control-Allow-Origin").empty());

  auto wrong = client_->Get("/?token=abc");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
}

TEST_F(BridgeTest, EventsCarryStateChangesAfterAnOperation) {
  std::string received;
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", bridge_->port());
    c.set_read_timeout(5, 0);
    c.Get("/api/events", auth_, [&](const char* data, size_t n) {
      received.append(data, n);
      return received.find("\"activePage\":\"settings\"") == std::string::npos;
    });
  });
  // Give the stream a moment to subscribe, then change the state until the event shows up.
  for (int i = 0; i < 50 && received.find("connected") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto res = op(R"({"op":"navigation/setActivePage","args":{"page":"settings"}})");
  ASSERT_TRUE(res);
  reader.join();
  EXPECT_NE(received.find("event: state"), std::string::npos);
  EXPECT_NE(received.find("\"area\":\"navigation\""), std::string::npos);
}

TEST_F(BridgeTest, InPageDialogsOnlyAcceptUploadedFilesAndAnswersOfTheirKind) {
  auto upload = client_->Post("/api/files", {bearer_, {"X-File-Name", "../../etc/statement.pdf"}},
                              std::string("%PDF-1.4"), "application/pdf");
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->status, 200);
  const std::string path = Json::parse(upload->body)["path"];
  EXPECT_NE(path.find("/inbox/"), std::string::npos);
  EXPECT_EQ(std::filesystem::path(path).filename(), "statement.pdf");

  std::promise<std::vector<std::string>> picked;
  core_->executor().post(
      [&] { dialogs_->open(true, {}, [&](std::vector<std::string> p) { picked.set_value(p); }); });
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    auto pending = dialogs_->pending();
    if (!pending.empty()) id = pending[0]["id"];
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(id.empty());
  auto answer = [&](const Json& value) {
    return client_->Post("/api/dialog/" + id, auth_, Json{{"value", value}}.dump(),
                         "application/json");
  };
  EXPECT_EQ(answer(Json::array({"/etc/passwd"}))->status, 404);
  EXPECT_EQ(answer(true)->status, 404);
  EXPECT_EQ(answer(Json::array({path}))->status, 200);
  EXPECT_EQ(picked.get_future().get(), std::vector<std::string>{path});
}

TEST(SafeFileName, KeepsOnlyAPlainName) {
  EXPECT_EQ(safeFileName("../../x.pdf"), "x.pdf");
  EXPECT_EQ(safeFileName("a\\b\\c.pdf"), "c.pdf");
  EXPECT_EQ(safeFileName(".."), "file");
  EXPECT_EQ(safeFileName(""), "file");
  EXPECT_EQ(safeFileName(std::string("a\nb\0c", 5)), "abc");
  EXPECT_EQ(safeFileName(percentDecode("Kontoauszug%20M%C3%A4rz.pdf")), "Kontoauszug März.pdf");
  EXPECT_EQ(safeFileName(percentDecode("..%2F..%2Fx.pdf")), "x.pdf");
  EXPECT_EQ(percentDecode("100%"), "100%");
}

}  // namespace
}  // namespace kesto
