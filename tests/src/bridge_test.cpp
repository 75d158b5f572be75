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

TEST_F(BridgeTest, OnlyTheBearerTokenOpensTheApi) {
  const std::string port = std::to_string(bridge_->port());
  const std::pair<std::string, std::string> handoff = {"Authorization",
                                                       "Bearer " + bridge_->handoffSecret()};
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"bearer token", {bearer_}, 200},
      {"no token", {}, 401},
      {"wrong token", {{"Authorization", "Bearer " + std::string(64, '0')}}, 401},
      // A cookie reaches every port of 127.0.0.1, so the right token in one opens nothing.
      {"the token as a cookie", {{"Cookie", "kesto_token=" + bridge_->token()}}, 401},
      {"the token in a cookie of another name", {{"Cookie", "token=" + bridge_->token()}}, 401},
      {"the hand-over secret", {handoff}, 401},
      {"foreign host", {{"Host", "evil.example:80"}, bearer_}, 403},
      {"rebinding host", {{"Host", "attacker.test:" + port}, bearer_}, 403},
      {"another port's origin", {{"Origin", "http://127.0.0.1:1"}, bearer_}, 403},
  };
  for (const auto& c : cases) {
    for (const char* path : {"/api/state", "/api/state/navigation"}) {
      auto res = client_->Get(path, c.headers);
      ASSERT_TRUE(res) << c.what;
      EXPECT_EQ(res->status, c.status) << c.what << " on " << path;
      EXPECT_FALSE(res->has_header("Set-Cookie")) << c.what;
    }
  }
  auto cross = op(R"({"op":"navigation/goBack"})", {bearer_, {"Origin", "http://evil.example"}});
  ASSERT_TRUE(cross);
  EXPECT_EQ(cross->status, 403);
  auto handoffOp = op(R"({"op":"navigation/setActivePage","args":{"page":"import"}})", {handoff});
  ASSERT_TRUE(handoffOp);
  EXPECT_EQ(handoffOp->status, 401);
  auto handoffUpload = client_->Post("/api/files", {handoff, {"X-File-Name", "x.pdf"}},
                                     std::string("%PDF-1.4"), "application/pdf");
  ASSERT_TRUE(handoffUpload);
  EXPECT_EQ(handoffUpload->status, 401);
  EXPECT_EQ(core_->call([this] { return core_->state().area("navigation")["activePage"]; }),
            "dashboard");
}

TEST_F(BridgeTest, ServesThePageWithoutATokenAndSetsNoCookie) {
  for (const std::string& path :
       std::vector<std::string>{"/", "/?token=" + bridge_->token(), "/?token=abc"}) {
    auto page = client_->Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_FALSE(page->has_header("Set-Cookie")) << path;
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(page->body.find("id=\"boot\""), std::string::npos);
    EXPECT_TRUE(page->get_header_value("Access-Control-Allow-Origin").empty());
    EXPECT_EQ(page->body.find(bridge_->token()), std::string::npos) << "the page holds no secret";
  }
  EXPECT_EQ(bridge_->startUrl(),
            "http://127.0.0.1:" + std::to_string(bridge_->port()) + "/#token=" + bridge_->token());
  auto foreign = client_->Get("/", {{"Host", "evil.example:80"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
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
