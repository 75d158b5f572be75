/*
 * Exercises how a second start passes its files to the instance already running. The command line
 * is reduced to file paths, the running instance is found through a record in the data directory,
 * and the paths go to its bridge under a hand-over secret that is distinct from the page's token.
 * A hand-over can succeed only while a record names a live process, the bridge's port and that
 * secret, so tests either keep an InstanceRecord alive or write a record by hand with one part
 * wrong. Success shows in the allow list, the import state or the window's count.
 */
#include "src/instance_handoff.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/src/bridge_fixture.h"

namespace kesto {
namespace {

// Takes the strings by value so that the argv pointers refer to storage that lives until
// fileArguments returns. No null pointer closes the array, so the callee has to stop at argc.
std::vector<std::string> argumentsOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return fileArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(FileArguments, KeepsFilesMadeAbsoluteAndSkipsOptions) {
  const auto cwd = std::filesystem::current_path();
  // The program name, both options and the empty argument drop out. "dir/../s.PDF" becomes the
  // working directory plus "s.PDF": the path is made absolute and its ".." folded away, although
  // the test creates neither the directory nor the file.
  EXPECT_EQ(argumentsOf({"kesto", "--verbose", "/tmp/a b.pdf", "dir/../s.PDF", "-x", ""}),
            (std::vector<std::string>{"/tmp/a b.pdf", (cwd / "s.PDF").string()}));
  EXPECT_TRUE(argumentsOf({"kesto"}).empty());
}

TEST(InstanceRecordText, ReadsBackWhatItWroteAndNothingDamaged) {
  const RecordedInstance written{4242, 51000, "secret"};
  const auto read = parseInstanceRecord(instanceRecordText(written));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pid, 4242);
  EXPECT_EQ(read->port, 51000);
  EXPECT_EQ(read->handoffSecret, "secret");
  // Damaged input has to give an empty result and not an exception, as the caller can then start
  // normally. Besides broken JSON and missing keys this covers wrong types, an empty secret,
  // process id 0 and port 70000, which is above the 65535 a TCP port can hold.
  for (const char* text : {
           "",
           "{not json",
           "[1,2]",
           R"({"pid":1,"port":2})",
           R"({"pid":1,"port":2,"token":"page"})",  // an older record's page token: no secret
           R"({"pid":1,"port":2,"handoffSecret":""})",
           R"({"pid":1,"port":70000,"handoffSecret":"s"})",
           R"({"pid":0,"port":2,"handoffSecret":"s"})",
           R"({"pid":"1","port":2,"handoffSecret":"s"})",
           R"({"pid":1,"port":2,"handoffSecret":7})",
           "\xff\xfe{",
       }) {
    EXPECT_FALSE(parseInstanceRecord(text)) << text;
  }
}

TEST_F(BridgeTest, OpenFilesTakesOnlyTheHandOverSecret) {
  const std::string statement = (tmp_ / "March.pdf").string();
  std::ofstream(statement) << "%PDF-1.4";
  // The inner braces make a one-element array, which the route requires; a plain string under
  // "paths" is answered with 400.
  const std::string body = Json{{"paths", {statement}}}.dump();
  struct Case {
    const char* what;
    httplib::Headers headers;
  } refused[] = {
      {"no secret", {}},
      {"the page's token", {bearer_}},
      {"the page's token as a cookie", {{"Cookie", "kesto_token=" + bridge_->token()}}},
      {"the secret as a cookie", {{"Cookie", "kesto_token=" + bridge_->handoffSecret()}}},
  };
  // The same body is accepted further down, so these refusals can only come from the headers. The
  // allow list is checked as well as the status, because a 401 sent after the path was added would
  // still have opened the file to the page.
  for (const Case& c : refused) {
    auto res = client_->Post("/api/open-files", c.headers, body, "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 401) << c.what;
    EXPECT_FALSE(allow_->allows(statement)) << c.what;
  }
  auto taken =
      client_->Post("/api/open-files", {{"Authorization", "Bearer " + bridge_->handoffSecret()}},
                    body, "application/json");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 200);
  EXPECT_TRUE(allow_->allows(statement));
}

class InstanceHandoffTest : public BridgeTest {
 protected:
  std::filesystem::path dataDir() const { return tmp_ / "data"; }
  std::filesystem::path record() const { return dataDir() / kInstanceRecordName; }
  // Puts a record in place without an InstanceRecord object, so a test can choose a wrong process
  // id or secret. The data directory may not exist yet, hence the create call.
  void writeRecord(long pid, int port, const std::string& secret) {
    std::filesystem::create_directories(dataDir());
    std::ofstream(record()) << instanceRecordText({pid, port, secret});
  }
  std::string recordText() const {
    std::stringstream text;
    text << std::ifstream(record()).rdbuf();
    return text.str();
  }
};

TEST_F(InstanceHandoffTest, RunningInstanceTakesTheFilesAndShowsTheImportPage) {
  const std::string statement = (tmp_ / "elsewhere" / "March.pdf").string();
  std::filesystem::create_directories(tmp_ / "elsewhere");
  std::ofstream(statement) << "%PDF-1.4";
  {
    // The record lives as long as this object. The enclosing block ends its life before the last
    // check, which expects the file to be gone.
    InstanceRecord instance(dataDir(), bridge_->port(), bridge_->handoffSecret());
    struct stat info {};
    ASSERT_EQ(stat(record().c_str(), &info), 0);
    // The mask strips the file type bits from st_mode. Only the owner may read or write the
    // record, since it holds the secret in plain text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = recordText();
    EXPECT_NE(text.find(bridge_->handoffSecret()), std::string::npos);
    EXPECT_EQ(text.find(bridge_->token()), std::string::npos) << "the page's token stays out";

    EXPECT_FALSE(allow_->allows(statement));
    ASSERT_TRUE(handOffToRunningInstance(dataDir(), {statement}));
    EXPECT_TRUE(allow_->allows(statement));
    // The files are queued once a worker has read their sizes.
    Json state;
    // Polls for at most 500 times 10 ms, about five seconds. If nothing arrives the loop simply
    // ends and the size assertion below fails, so the test cannot hang.
    for (int i = 0; i < 500; ++i) {
      state = core_->call([this] { return core_->state().all(); });
      if (!state["import"]["files"].empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state["navigation"]["activePage"], "import");
    ASSERT_EQ(state["import"]["files"].size(), 1u);
    EXPECT_EQ(state["import"]["files"][0]["file"]["path"], statement);
  }
  EXPECT_FALSE(std::filesystem::exists(record())) << "the record goes with the instance";
}

// A window that only counts the requests to come to the front.
class CountingWindow final : public HostWindow {
 public:
  double scaleFactor() override { return 1; }
  LogicalSize innerSize() override { return {1200, 800}; }
  LogicalPosition outerPosition() override { return {}; }
  std::vector<Monitor> availableMonitors() override { return {{{}, {1920, 1080}}}; }
  void setSize(LogicalSize) override {}
  void setPosition(LogicalPosition) override {}
  void onMovedOrResized(std::function<void()>) override {}
  void present() override { ++presented; }
  // Atomic so that a present() call made on another thread can be counted and then read here
  // without a data race.
  std::atomic<int> presented{0};
};

class WindowedHandoffTest : public InstanceHandoffTest {
 protected:
  // GoogleTest runs the constructor before SetUp, so the pointer is already in place when the
  // fixture is set up.
  WindowedHandoffTest() { window_ = &window; }
  CountingWindow window;
};

// A second start without files only brings the running window forward.
TEST_F(WindowedHandoffTest, AStartWithoutFilesBringsTheRunningWindowForward) {
  InstanceRecord instance(dataDir(), bridge_->port(), bridge_->handoffSecret());
  // With files the active page changes to "import"; an empty list must leave the navigation
  // exactly as it was, so it is saved for comparison.
  const Json before = core_->call([this] { return core_->state().all()["navigation"]; });
  ASSERT_TRUE(handOffToRunningInstance(dataDir(), {}));
  // There is no wait here: the window must have been brought forward by the time the hand-over
  // returns.
  EXPECT_EQ(window.presented, 1);
  EXPECT_EQ(core_->call([this] { return core_->state().all()["navigation"]; }), before);
}

TEST_F(InstanceHandoffTest, StartsItselfWhenNoInstanceTakesTheFiles) {
  const std::vector<std::string> files = {"/tmp/statement.pdf"};
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "no record";

  std::filesystem::create_directories(dataDir());
  std::ofstream(record()) << "{not json";
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "unreadable record";

  // The process id and port are right in this record, so only the secret can cause the refusal.
  writeRecord(getpid(), bridge_->port(), std::string(64, '0'));
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "wrong secret";
  // Whoever holds the page's token cannot add files to the allow list with it.
  writeRecord(getpid(), bridge_->port(), bridge_->token());
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "the page's token";
  EXPECT_FALSE(allow_->allows(files[0]));

  // A process id that cannot be running (above the kernel's maximum).
  writeRecord(1L << 30, bridge_->port(), bridge_->handoffSecret());
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "stale record";
}

TEST_F(InstanceHandoffTest, OpenFilesRefusesMalformedBodies) {
  // The right secret gets each request past the 401 check, so the 400 is about the body: no
  // "paths" key, not an array, an element that is not a string, and text that is not JSON.
  const httplib::Headers handoff = {{"Authorization", "Bearer " + bridge_->handoffSecret()}};
  for (const char* body : {"{}", R"({"paths":"x"})", R"({"paths":[1]})", "nope"}) {
    auto res = client_->Post("/api/open-files", handoff, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
  }
}

}  // namespace
}  // namespace kesto
