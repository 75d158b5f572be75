/*
 * Runs a real core and bridge on a loopback port and checks them from outside over HTTP. Ordinary
 * requests go through the fixture's client, while RawClient holds connections open, half sent or
 * streaming. Operations that wait for a dialog block their caller, so they run on threads of their
 * own while the test answers the dialog through the API. Limits and file access are read when the
 * stack is built, so they have to be set before SetUp, or the stack has to be built again.
 */
#include "src/bridge_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <list>
#include <thread>

#include "app/app_core.h"
#include "src/bridge_gate.h"
#include "src/browser_dialogs.h"
#include "src/linux_files.h"
#include "tests/src/bridge_fixture.h"
#include "tests/support/raw_http.h"

namespace kesto {
namespace {

using namespace std::chrono_literals;
using fixtures::RawClient;

// What the test process (client and server alike) holds in memory now.
long residentMb() {
  // The kernel gives these figures in pages. The first field, the total size, is read only to get
  // to the second: 512 resident pages of 4096 bytes make 2 MB. If the file can't be read, the
  // result is 0.
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Waits (without a time limit that matters) until `ready` holds.
template <typename F>
bool eventually(F ready) {
  // 3000 rounds of 20 ms allow about a minute, and the condition is tried once more after the last
  // sleep.
  for (int i = 0; i < 3000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ready();
}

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
  // A wrong host or origin is answered with 403 although the token is right; 401 means that only
  // the credential is missing or wrong.
  for (const auto& c : cases) {
    for (const char* path : {"/api/state", "/api/state/navigation"}) {
      auto res = client_->Get(path, c.headers);
      ASSERT_TRUE(res) << c.what;
      EXPECT_EQ(res->status, c.status) << c.what << " on " << path;
      EXPECT_FALSE(res->has_header("Set-Cookie")) << c.what;
    }
  }
  // Headers passed to op replace the default ones, so the token has to be given again here. That
  // leaves the origin as the reason for the refusal.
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
  // The refused operation asked for the "import" page. Still finding "dashboard" shows that it
  // never took effect in the core, not merely that the answer was an error.
  EXPECT_EQ(core_->call([this] { return core_->state().area("navigation")["activePage"]; }),
            "dashboard");
}

TEST_F(BridgeTest, ServesThePageWithoutATokenAndSetsNoCookie) {
  // A token in the query, right or wrong, changes nothing about the answer.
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
  // The token stands after the "#". Browsers keep that part to themselves, so it is not sent with
  // the request for the page; the page's script has to read it and send it as a header.
  EXPECT_EQ(bridge_->startUrl(),
            "http://127.0.0.1:" + std::to_string(bridge_->port()) + "/#token=" + bridge_->token());
  // The page needs no token, but the host is checked for it too.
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
  // An operation that was found but failed is answered with 200, and "ok" carries the outcome. A
  // client that looks at the status alone would take this for success.
  auto failing = op(R"({"op":"navigation/setActivePage","args":{"page":"nowhere"}})");
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status, 200);
  EXPECT_EQ(Json::parse(failing->body),
            (Json{{"ok", false},
                  {"error",
                   "Bad argument \"page\" for navigation/setActivePage: expected one of "
                   "\"dashboard\", \"transactions\", \"import\", \"categories\", \"settings\""}}));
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
      // Returning false makes the client drop the connection. The stream has no end of its own, so
      // this is what lets Get return once the awaited event is in.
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
  // Only the last part of the sent name is used, so "../../etc/" can't move the file out of the
  // inbox.
  auto upload = client_->Post("/api/files", {bearer_, {"X-File-Name", "../../etc/statement.pdf"}},
                              std::string("%PDF-1.4"), "application/pdf");
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->status, 200);
  const std::string path = Json::parse(upload->body)["path"];
  EXPECT_NE(path.find("/inbox/"), std::string::npos);
  EXPECT_EQ(std::filesystem::path(path).filename(), "statement.pdf");

  std::promise<std::vector<std::string>> picked;
  // The dialog is opened on the core's executor and not on the test thread. `picked` lives on the
  // test's stack, and waiting for its future at the end keeps it alive until the callback has run.
  core_->executor().post(
      [&] { dialogs_->open(true, {}, [&](std::vector<std::string> p) { picked.set_value(p); }); });
  std::string id;
  // The post returns before the dialog is open, so its id has to be polled for.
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
  // A path that was never uploaded and a value of the wrong kind are both refused, and neither
  // closes the dialog: the same id still accepts the uploaded path afterwards.
  EXPECT_EQ(answer(Json::array({"/etc/passwd"}))->status, 404);
  EXPECT_EQ(answer(true)->status, 404);
  EXPECT_EQ(answer(Json::array({path}))->status, 200);
  EXPECT_EQ(picked.get_future().get(), std::vector<std::string>{path});
}

// The core writes its exports through the real file service.
class DownloadBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which copies this pointer into the host services the core
    // is built with.
    files_ = &files;
    BridgeTest::SetUp();
  }
  // Declared before `files`, which is built from it, since members are constructed in the order of
  // their declaration. This list is separate from the bridge stack's own, `allow_`.
  AllowList filesAllow{tmp_ / "data"};
  LinuxFiles files{filesAllow};
};

// An export in browser mode: the page names the file, the core writes it, and the page
// fetches it once with its token through the link the "download" event gives.
TEST_F(DownloadBridgeTest, AnExportIsDownloadedOnceThroughItsLinkWithTheToken) {
  // Subscribed before the export starts, so its "download" event can't slip by unseen.
  const auto events = core_->events().subscribe();
  // The export is answered only after the dialog is, so it waits on another thread with a client
  // of its own while this one plays the page.
  auto exported = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", bridge_->port());
    c.set_read_timeout(10, 0);
    auto res = c.Post("/api/op", auth_,
                      R"({"op":"transactions/exportTransactionsCsv","args":{"all":true}})",
                      "application/json");
    return res ? res->body : std::string();
  });
  ASSERT_TRUE(eventually([&] { return !dialogs_->pending().empty(); }));
  const std::string id = dialogs_->pending()[0]["id"];
  EXPECT_EQ(dialogs_->pending()[0]["defaultName"], "kesto-transactions.csv");
  ASSERT_EQ(
      client_
          ->Post("/api/dialog/" + id, auth_, R"({"value":"Mes dépenses.csv"})", "application/json")
          ->status,
      200);
  // get() waits for the export's answer, so the file is written before the link is looked for.
  EXPECT_EQ(Json::parse(exported.get())["result"]["saved"], true);

  std::string url;
  ASSERT_TRUE(eventually([&] {
    // Takes every event queued so far and passes over the other types, then eventually polls again
    // if no link has come.
    while (auto e = events->tryNext()) {
      if (e->type == "download") url = e->data["url"];
    }
    return !url.empty();
  }));
  // The link alone is not enough. A refused attempt doesn't use up the single download either,
  // since the next request with the token succeeds.
  EXPECT_EQ(client_->Get(url)->status, 401);
  auto res = client_->Get(url, auth_);
  ASSERT_TRUE(res);
  // In the plain file name below, "é" turns into two underscores because it takes two bytes in
  // UTF-8; the second form is the one that can carry the real name.
  EXPECT_EQ(res->status, 200);
  // The whole header is checked in browser_downloads_test; the client decodes the UTF-8 name.
  EXPECT_EQ(res->get_header_value("Content-Disposition")
                .rfind("attachment; filename=\"Mes d__penses.csv\"; filename*=UTF-8''", 0),
            0u);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res->body.rfind("Date,Merchant,Description", 0), 0u);
  // The first fetch used the link up, and its file is gone from the downloads directory as well.
  EXPECT_EQ(client_->Get(url, auth_)->status, 404);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "data" / "exports"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "data" / "downloads"));
  // No path reaches a file through the link.
  EXPECT_EQ(client_->Get("/api/download/kesto.db", auth_)->status, 404);
  // Only fixes that the encoded "../" doesn't lead to the file, whatever status the refusal has.
  EXPECT_NE(client_->Get("/api/download/..%2Fkesto.db", auth_)->status, 200);
}

TEST_F(BridgeTest, RefusesDeepNestingBeforeBuildingIt) {
  // A parser that calls itself for each level could run out of stack at 150000 levels, so the
  // depth has to be found out before the value is built.
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  const std::string dialog = "/api/dialog/00000000-0000-0000-0000-000000000000";
  struct Case {
    std::string path;
    std::string body;
  } cases[] = {
      {"/api/op", deep},
      {"/api/op", R"({"op":"navigation/setActivePage","args":{"page":)" + deep + "}}"},
      {dialog, R"({"value":)" + deep + "}"},
      {"/api/open-files", R"({"paths":)" + deep + "}"},
      {"/api/op", std::string(65, '[') + std::string(65, ']')},
  };
  for (const auto& c : cases) {
    // The hand-over route needs its own secret; with the page token it would answer 401 and the
    // depth would not be tested.
    auto res = client_->Post(c.path, authFor(c.path), c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 400) << c.path;
    EXPECT_EQ(Json::parse(res->body)["ok"], false) << c.path;
  }
  // Nesting within the bound is read as usual.
  auto shallow =
      client_->Post(dialog, auth_, std::string(60, '[') + std::string(60, ']'), "application/json");
  ASSERT_TRUE(shallow);
  EXPECT_EQ(Json::parse(shallow->body)["error"], "Malformed JSON");
  auto ok = op(R"({"op":"navigation/setActivePage","args":{"page":"import"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(Json::parse(ok->body)["ok"], true);
}

TEST_F(BridgeTest, AppliesEachRouteLimitWhileTheBodyArrives) {
  // 64 MB sent in chunks, with no length announced: refused, and never held in memory.
  const std::string piece(1 << 20, 'x');
  const long before = residentMb();
  long most = before;
  size_t sent = 0;
  // Without a length the client sends chunks, so the server can't know the size in advance and has
  // to count what arrives. The provider is called once per piece and notes the memory in use
  // before sending it.
  auto chunked = client_->Post(
      "/api/op", auth_,
      [&](size_t, httplib::DataSink& sink) {
        most = std::max(most, residentMb());
        if (sent == 64) {
          sink.done();
          return true;
        }
        ++sent;
        return sink.write(piece.data(), piece.size());
      },
      "application/json");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 413);
  EXPECT_EQ(Json::parse(chunked->body)["error"], "Request too large");
  // Client and server share this process, so the figure covers both. Holding the whole body would
  // add about 64 MB, far above the 24 allowed here.
  EXPECT_LT(most - before, 24) << "MB held while the body arrived";

  // An announced length over the limit is refused from the headers.
  const std::string nine(9 * 1024 * 1024, ' ');
  for (const char* path : {"/api/op", "/api/open-files"}) {
    auto res = client_->Post(path, authFor(path), nine, "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 413) << path;
  }
  // Uploads have their own, larger bound.
  auto upload =
      client_->Post("/api/files", {bearer_, {"X-File-Name", "big.pdf"}}, nine, "application/pdf");
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 200);
  EXPECT_EQ(std::filesystem::file_size(Json::parse(upload->body)["path"].get<std::string>()),
            nine.size());
}

TEST_F(BridgeTest, CutsClientsThatTrickleTheirRequests) {
  // The framework has already run SetUp with the default limits, so the stack is taken down and
  // built again with the new one. The port is read only afterwards, as it belongs to the new
  // bridge.
  limits_.readDeadline = 300ms;
  TearDown();
  SetUp();
  const int port = bridge_->port();
  std::list<RawClient> slow;
  for (int i = 0; i < 30; ++i) {
    // The blank line that ends the headers is never sent, so none of these requests becomes
    // complete.
    slow.emplace_back(port).send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\n");
  }
  RawClient silent(port);
  // The page is served while they trickle.
  for (int round = 0; round < 5; ++round) {
    for (auto& c : slow) c.send("X-Slow: " + std::to_string(round) + "\r\n");
    auto res = op(R"({"op":"navigation/setActivePage","args":{"page":"settings"}})");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["ok"], true);
    std::this_thread::sleep_for(100ms);
  }
  // Past the deadline each connection is closed, none answered.
  for (auto& c : slow) {
    EXPECT_FALSE(c.readUntil("\r\n\r\n", 5s));
    EXPECT_EQ(c.received(), "");
  }
  // A client that connected and sent nothing at all is cut as well.
  EXPECT_FALSE(silent.read(5s));
}

TEST_F(BridgeTest, PageStaysServedUnderHostileLoad) {
  const int port = bridge_->port();
  const std::string token = bridge_->token();
  // A list never moves its elements, so the references taken while it grows stay valid.
  std::list<RawClient> hostile;
  for (int i = 0; i < 200; ++i) {
    RawClient& c = hostile.emplace_back(port);
    // Half never say a word; half never finish their headers.
    if (i % 2) c.send("POST /api/op HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
  }
  // 50 event streams, from as many client addresses as the per-client bound asks for.
  std::list<RawClient> streams;
  for (int i = 0; i < 50; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i / 8);
    RawClient& s = streams.emplace_back(port, from.c_str());
    s.send(fixtures::rawGet("/api/events", port, token));
  }
  // Every stream has to be connected before the page changes below, or it could miss the event it
  // is checked for.
  for (auto& s : streams) ASSERT_TRUE(s.readUntil(": connected", 60s));
  // 30 operations waiting for a dialog answer the page has not given yet.
  std::vector<std::future<httplib::Result>> waiting;
  for (int i = 0; i < 30; ++i) {
    // Each call blocks until its dialog is answered, hence one thread and one client for each.
    waiting.push_back(std::async(std::launch::async, [&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(60, 0);
      return c.Post("/api/op", auth_, R"({"op":"import/browseFiles"})", "application/json");
    }));
  }
  // Makes sure all 30 operations are really waiting before the ordinary ones are tried beside
  // them.
  ASSERT_TRUE(eventually([&] { return dialogs_->pending().size() == 30; }));

  for (int i = 0; i < 20; ++i) {
    auto res = op(R"({"op":"navigation/setActivePage","args":{"page":"settings"}})");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["ok"], true);
  }
  // Every stream still carries events, and a dialog answer still reaches its operation.
  for (auto& s : streams) EXPECT_TRUE(s.readUntil("\"activePage\":\"settings\"", 60s));
  // An empty list means that nothing was picked, so each operation ends well with no files added.
  for (const Json& d : dialogs_->pending()) {
    auto res = client_->Post("/api/dialog/" + d["id"].get<std::string>(), auth_, R"({"value":[]})",
                             "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  for (auto& w : waiting) {
    auto res = w.get();
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body), (Json{{"ok", true}, {"result", {{"added", 0}}}}));
  }
}

TEST_F(BridgeTest, ANewEventStreamBeyondTheBoundEndsTheClientsOldest) {
  limits_.streamsPerClient = 2;
  TearDown();
  SetUp();
  const int port = bridge_->port();
  std::list<RawClient> mine;
  for (int i = 0; i < 3; ++i) {
    RawClient& s = mine.emplace_back(port);
    s.send(fixtures::rawGet("/api/events", port, bridge_->token()));
    // Waiting for each stream before opening the next settles which one is the oldest.
    ASSERT_TRUE(s.readUntil(": connected", 10s));
  }
  RawClient other(port, "127.0.0.2");
  other.send(fixtures::rawGet("/api/events", port, bridge_->token()));
  ASSERT_TRUE(other.readUntil(": connected", 10s));

  RawClient& oldest = mine.front();
  // The stream is told why before it is closed, so the reason has to be read first.
  EXPECT_TRUE(oldest.readUntil("too many event streams", 10s));
  EXPECT_FALSE(oldest.read(10s)) << "the oldest stream is closed";
  core_->events().publish("toast", {{"text", "still here"}});
  // Starts at the second stream, since the first has just been ended.
  for (auto it = std::next(mine.begin()); it != mine.end(); ++it) {
    EXPECT_TRUE(it->readUntil("still here", 10s));
  }
  EXPECT_TRUE(other.readUntil("still here", 10s));
}

TEST_F(BridgeTest, StopAnswersWaitingRequestsAsCancelled) {
  auto waiting = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", bridge_->port());
    return c.Post("/api/op", auth_, R"({"op":"import/browseFiles"})", "application/json");
  });
  // The operation must be waiting at its dialog before stop is called, or the test would not cover
  // a request cut short.
  ASSERT_TRUE(eventually([&] { return dialogs_->pending().size() == 1; }));
  RawClient stream(bridge_->port());
  stream.send(fixtures::rawGet("/api/events", bridge_->port(), bridge_->token()));
  ASSERT_TRUE(stream.readUntil(": connected", 10s));

  bridge_->stop();
  // The waiting client still gets a proper answer, not a dropped connection, so stop has to let
  // the reply out before the connection goes.
  auto res = waiting.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body),
            (Json{{"ok", false}, {"error", "Cancelled: Kesto is closing"}}));
  EXPECT_TRUE(dialogs_->pending().empty());
  EXPECT_FALSE(stream.read(10s)) << "the event stream ended";
  // The core's operation behind the dialog finished too (it picked nothing).
  EXPECT_EQ(core_->call([] { return Json(true); }), true);
}

TEST_F(BridgeTest, AnEventThatCannotBeWrittenEndsOnlyItsStream) {
  auto failed = std::make_shared<std::atomic<bool>>(false);
  // exchange returns the old value, so just one toast frame fails, whichever stream writes it
  // first. The flag is shared through a pointer because the function may be copied, and separate
  // flags would let each copy fail once.
  limits_.eventFrame = [failed](const Event& e) {
    if (e.type == "toast" && !failed->exchange(true)) throw std::runtime_error("cannot write");
    return eventStreamFrame(e);
  };
  TearDown();
  SetUp();
  const int port = bridge_->port();
  RawClient first(port);
  RawClient second(port);
  // Both streams must be connected before the first toast, or the failure could hit the only
  // stream present and the other would lack "one".
  for (RawClient* s : {&first, &second}) {
    s->send(fixtures::rawGet("/api/events", port, bridge_->token()));
    ASSERT_TRUE(s->readUntil(": connected", 10s));
  }
  core_->events().publish("toast", {{"text", "one"}});
  core_->events().publish("toast", {{"text", "two"}});
  // One stream ends; the other carries both events; the bridge keeps serving.
  RawClient* gone = nullptr;
  // Which stream fails is left to chance, so both are read in turn. The short waits of 25 ms limit
  // the search to about 20 seconds.
  for (int i = 0; i < 400 && !gone; ++i) {
    if (!first.read(25ms))
      gone = &first;
    else if (!second.read(25ms))
      gone = &second;
  }
  ASSERT_NE(gone, nullptr) << "one stream ends";
  RawClient& survivor = gone == &first ? second : first;
  // The broken stream has to end at the failed frame; going on to "two" would leave the page with
  // a gap it can't notice.
  EXPECT_EQ(gone->received().find("\"two\""), std::string::npos);
  EXPECT_TRUE(survivor.readUntil("\"two\"", 10s));
  EXPECT_NE(survivor.received().find("\"one\""), std::string::npos);
  auto res = op(R"({"op":"navigation/setActivePage","args":{"page":"import"}})");
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body)["ok"], true);
}

TEST(SafeFileName, KeepsOnlyAPlainName) {
  // Both kinds of slash separate directories, and only what follows the last one is kept. If no
  // usable name is left, as with ".." or an empty one, "file" stands in.
  EXPECT_EQ(safeFileName("../../x.pdf"), "x.pdf");
  EXPECT_EQ(safeFileName("a\\b\\c.pdf"), "c.pdf");
  EXPECT_EQ(safeFileName(".."), "file");
  EXPECT_EQ(safeFileName(""), "file");
  // The length 5 keeps the zero byte in the string; it and the line break are dropped, the letters
  // stay.
  EXPECT_EQ(safeFileName(std::string("a\nb\0c", 5)), "abc");
  EXPECT_EQ(safeFileName(percentDecode("Kontoauszug%20M%C3%A4rz.pdf")), "Kontoauszug März.pdf");
  // Decoding comes first: "%2F" turns into "/" and is then cut like any other directory. The other
  // way round, the slashes would come back after the check.
  EXPECT_EQ(safeFileName(percentDecode("..%2F..%2Fx.pdf")), "x.pdf");
  // A percent sign without two hex digits behind it is kept as it is.
  EXPECT_EQ(percentDecode("100%"), "100%");
}

}  // namespace
}  // namespace kesto
